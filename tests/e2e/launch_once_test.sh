#!/usr/bin/env bash
# The launcher's one compile: gcc's object of a compile with line
# information is the listing it writes, assembled; so such a compile runs
# once, to the listing, and the listing is assembled to the object. For
# each of gcc's and g++'s flags below, on real sources: the object is the
# plain compile's byte for byte, the source was compiled once, the
# dependency file is the plain one's, a warning is said once, and a failing
# compile fails as it does alone. clang's compiles are made twice.
#
#   launch_once_test.sh BINARY
. "$(dirname "$0")/common.sh" "$1"
needs gcc g++
cd "$work" || exit 1
cp "$here/targets/t.c" "$here/functions/prog.cc" "$here/functions/table.h" .
printf 'int f(int x) { int unused; return x; }\n' > warn.c
printf 'int f(int x) { return x }\n' > broken.c

# The compilers behind a name that says which, logging every call.
mkdir bin
for c in gcc g++ clang; do
  command -v "$c" >/dev/null || continue
  printf '#!/bin/sh\necho "$*" >> %s/calls.log\nexec %s "$@"\n' "$work" "$(command -v "$c")" > "bin/test-$c"
  chmod +x "bin/test-$c"
done
# cc and c++ as Debian has them: links that lead to gcc and g++ (or to clang).
ln -s test-gcc bin/test-cc
ln -s test-g++ bin/test-c++
[ -x bin/test-clang ] && ln -s test-clang bin/test-cc-clang
export PATH="$work/bin:$PATH"

# calls SOURCE: how many calls compiled SOURCE (to an object or a listing).
calls() { grep -c -- " $1\( \|$\)" calls.log || true; }

while read -r cc src flags; do
  what="$cc $flags $src"
  rm -f calls.log a.o a.d plain.o plain.d a.sss
  # shellcheck disable=SC2086
  "test-$cc" $flags -MD -MF plain.d -c "$src" -o plain.o || { say "$what: the plain compile failed"; continue; }
  sed -i 's/^plain\.o:/a.o:/' plain.d
  rm -f calls.log
  # shellcheck disable=SC2086
  "$bin" --launch -- "test-$cc" $flags -MD -c "$src" -o a.o 2>err.txt || say "$what: status $?"
  [ -s err.txt ] && say "$what: messages: $(head -n 2 err.txt)"
  cmp -s a.o plain.o || say "$what: the object is not the plain compile's"
  cmp -s a.d plain.d || say "$what: the dependency file is not the plain compile's: $(head -c 200 a.d)"
  [ "$(calls "$src")" = 1 ] || say "$what: $(calls "$src") compiles of $src, not 1"
  grep -q '^#;  0; ' a.sss 2>/dev/null || say "$what: no annotated listing"
done <<'EOF'
gcc t.c -O0 -g
gcc t.c -O2 -g
gcc t.c -O3 -g
gcc t.c -O2 -g1
gcc t.c -O2 -g3
gcc t.c -O2 -g -fPIC
gcc t.c -O2 -g -ffunction-sections
g++ prog.cc -O0 -g
g++ prog.cc -O2 -g
g++ prog.cc -O3 -g -fPIC
g++ prog.cc -O2 -g1 -ffunction-sections
cc t.c -O2 -g
c++ prog.cc -O2 -g
EOF

# Without line information of its own, and for clang: two compiles, the
# build's as it was given.
while read -r cc src flags; do
  command -v "test-$cc" >/dev/null || { echo "SKIPPED for $cc: not installed"; continue; }
  what="$cc $flags $src"
  rm -f calls.log a.o plain.o
  # shellcheck disable=SC2086
  "test-$cc" $flags -c "$src" -o plain.o && rm -f calls.log
  # shellcheck disable=SC2086
  "$bin" --launch -- "test-$cc" $flags -c "$src" -o a.o 2>err.txt || say "$what: status $?"
  cmp -s a.o plain.o || say "$what: the object is not the plain compile's"
  [ "$(calls "$src")" = 2 ] || say "$what: $(calls "$src") compiles of $src, not 2"
done <<'EOF'
gcc t.c -O2
clang t.c -O2 -g
cc-clang t.c -O2 -g
EOF

# Without -o: the object in its default place, and no listing left there.
rm -f t.o t.s t.sss calls.log
"$bin" --launch -- test-gcc -O2 -g -c t.c 2>err.txt || say "t.c without -o: status $?"
test-gcc -O2 -g -c t.c -o plain.o
cmp -s t.o plain.o || say "t.c without -o: the object is not the plain compile's"
[ -e t.s ] && say "t.c without -o: the listing was left beside the source"
[ -f t.sss ] || say "t.c without -o: no annotated listing"

# A warning is said once, by the one compile; a failing compile fails.
rm -f calls.log
"$bin" --launch -- test-gcc -Wall -g -c warn.c -o w.o 2>err.txt || say "warn.c: status $?"
[ "$(grep -c "unused variable" err.txt)" = 1 ] || say "warn.c: the warning $(grep -c "unused variable" err.txt) times"
"$bin" --launch -- test-gcc -g -c broken.c -o b.o 2>err.txt
status=$?
[ "$status" = 1 ] || say "broken.c: status $status, not 1"
[ -e b.o ] && say "broken.c: an object was made"
grep -q "error" err.txt || say "broken.c: the compiler's error was not shown"
[ "$fail" = 0 ] && echo "one compile: ok"
exit "$fail"
