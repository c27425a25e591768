#!/usr/bin/env bash
# The bundled example: annotating examples/hello.s gives examples/hello.sss
# byte for byte, with the one diagnostic the README shows (gcc's `.file 0`
# line names a directory).
#
#   example_test.sh BINARY
set -u
bin=$(readlink -f "$1")
examples=$(cd "$(dirname "$0")/../../examples" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$examples/hello.c" "$examples/hello.s" "$work/"
cd "$work" || exit 1
"$bin" hello.s 2>err.txt
status=$?
fail=0
[ "$status" = 0 ] || { echo "status $status"; fail=1; }
printf '004: '"'"'.file'"'"': invalid format: open file name: "\t.file 0 "." "hello.c""\n' > want-err.txt
cmp -s want-err.txt err.txt || { echo "stderr differs:"; cat err.txt; fail=1; }
cmp -s "$examples/hello.sss" hello.sss || { echo "hello.sss differs from examples/hello.sss:"; diff "$examples/hello.sss" hello.sss | head -20; fail=1; }
[ "$fail" = 0 ] && echo "example: ok"
exit $fail
