#!/usr/bin/env bash
# The bundled example: annotating examples/hello.s as the quick start does
# (--dwarf5) gives examples/hello.sss byte for byte and no message; the run
# without options gives the same bytes and the one diagnostic the README
# shows (gcc's `.file 0` line names a directory, which only --dwarf5 reads).
#
#   example_test.sh BINARY
. "$(dirname "$0")/common.sh" "$1"
examples=$(cd "$here/../../examples" && pwd)
cp "$examples/hello.c" "$examples/hello.s" "$work/"
cd "$work" || exit 1
"$bin" --dwarf5 hello.s 2>err.txt
status=$?
[ "$status" = 0 ] || say "--dwarf5: status $status"
[ -s err.txt ] && say "--dwarf5: messages: $(cat err.txt)"
cmp -s "$examples/hello.sss" hello.sss || say "--dwarf5: hello.sss differs from examples/hello.sss: $(diff "$examples/hello.sss" hello.sss | head -20)"
rm -f hello.sss
"$bin" hello.s 2>err.txt
status=$?
[ "$status" = 0 ] || say "status $status"
printf '004: '"'"'.file'"'"': invalid format: open file name: "\t.file 0 "." "hello.c""\n' > want-err.txt
cmp -s want-err.txt err.txt || say "stderr differs: $(cat err.txt)"
cmp -s "$examples/hello.sss" hello.sss || say "hello.sss differs from examples/hello.sss: $(diff "$examples/hello.sss" hello.sss | head -20)"
[ "$fail" = 0 ] && echo "example: ok"
exit $fail
