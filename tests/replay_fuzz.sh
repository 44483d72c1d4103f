#!/bin/sh
# Replay the fuzzing seeds and every input that ever crashed or hung the
# program: each run must end with status 0 or 1, within ten seconds,
# without a sanitizer report.
set -u
zorbel=$1
fuzz=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
replayed=0

# replay FILE ARGS...: run zorbel with ARGS in the scratch directory.
replay() {
    file=$1
    shift
    replayed=$((replayed + 1))
    (cd "$work" && timeout 10 "$zorbel" "$@" > out 2> err < /dev/null)
    status=$?
    if [ "$status" -gt 1 ] || grep -q -e Sanitizer -e 'runtime error' "$work/err"; then
        echo "FAIL: status $status on $file"
        cat "$work/err"
        failed=1
    fi
}

for file in "$fuzz"/table-seeds/* "$fuzz"/crashes/table/*; do
    [ -f "$file" ] || continue
    replay "$file" "$file" /dev/null /C /A
    replay "$file" "$file" out.hex /S1024
done
for file in "$fuzz"/chip-seeds/* "$fuzz"/crashes/chip/*; do
    [ -f "$file" ] || continue
    replay "$file" "$fuzz/verify.dat" "$file" /V /S08 /F00 /C
    replay "$file" "$fuzz/verify.dat" "$file" /V /S08 /B
done
for file in "$fuzz"/chip-seeds/* "$fuzz"/crashes/decompile*/*; do
    [ -f "$file" ] || continue
    replay "$file" "$file" /dev/null /D /S08 /FFF
    replay "$file" "$file" /dev/null /D /S08 /B
done
for file in "$fuzz"/srec-seeds/* "$fuzz"/crashes/chip-srec/*; do
    [ -f "$file" ] || continue
    replay "$file" "$fuzz/verify.dat" "$file" /V /S08 /R /F00 /C
    replay "$file" "$file" /dev/null /D /S08 /R
done
for file in "$fuzz"/wiring-seeds/* "$fuzz"/crashes/wiring/*; do
    [ -f "$file" ] || continue
    replay "$file" "$fuzz/verify.dat" /dev/null /S08 "/W$file"
    replay "$file" "$fuzz/verify.dat" out#.hex /S08 /LA /B "/W$file"
done
# A PLA file read as the table, in one lane and in as many as its outputs
# take.
for file in "$fuzz"/pla-seeds/* "$fuzz"/crashes/pla/*; do
    [ -f "$file" ] || continue
    replay "$file" "$file" /dev/null /S08
    replay "$file" "$file" 'out#.hex' /S08 /LA /B
done
# The logic view of a chip dump, as a binary image and as Intel HEX.
for file in "$fuzz"/logic-seeds/* "$fuzz"/crashes/logic/*; do
    [ -f "$file" ] || continue
    replay "$file" "$file" /dev/null /D /P /S08 /B
    replay "$file" "$file" /dev/null /D /P /S08
done
# Lane 0 of two under /D /LA, lane 1 fixed.
mkdir "$work/lanes"
cp "$fuzz/lane1.hex" "$work/lanes/chip1.hex"
for file in "$fuzz"/chip-seeds/* "$fuzz"/crashes/decompile-lanes/*; do
    [ -f "$file" ] || continue
    cp "$file" "$work/lanes/chip0.hex"
    replay "$file" 'lanes/chip#.hex' /dev/null /D /LA /S08 /FFF
done
echo "replayed $replayed runs"
exit $failed
