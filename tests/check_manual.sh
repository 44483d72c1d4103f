#!/bin/sh
# The manual page must format without a single groff warning.
set -eu
page=$1
if ! command -v groff > /dev/null 2>&1; then
    echo "groff is not installed: not checked"
    exit 0
fi
warnings=$(groff -man -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
    echo "FAIL: groff warns about $page:"
    echo "$warnings"
    exit 1
fi
echo "$page formats without warnings"
