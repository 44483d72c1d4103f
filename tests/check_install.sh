#!/bin/sh
# Install the build into a fresh prefix: the program and its manual page.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
test -x "$prefix/bin/zorbel" || { echo "FAIL: no $prefix/bin/zorbel"; exit 1; }
test -f "$prefix/share/man/man1/zorbel.1" || { echo "FAIL: no manual page"; exit 1; }
"$prefix/bin/zorbel" /? | grep -q "usage: ZORBEL filename1 filename2" || { echo "FAIL: installed program"; exit 1; }
if command -v man > /dev/null 2>&1; then
    MANPATH="$prefix/share/man" man -w zorbel | grep -q "$prefix/share/man/man1/zorbel.1" ||
        { echo "FAIL: man does not find the page"; exit 1; }
fi
echo "installed into a fresh prefix: bin/zorbel and share/man/man1/zorbel.1"
