#!/usr/bin/env bash
# weavasm --launch in front of gcc, as a build runs it:
#   - a compile: the same object, dependency file and messages as gcc alone,
#     and OBJECT.sss, which assembles to the object's code; -g1 where no -g;
#   - the compiler's failure: its status and its messages, no listing;
#   - what is no compile of one source passes through untouched;
#   - --out-dir keeps the object's relative path;
#   - a failing listing compile or annotation: one warning, the build goes on;
#   - a compiler ended by a signal ends weavasm by it; one not found: 127;
#   - a Makefile project built with CC="weavasm --launch -- gcc", and a
#     Meson one where Meson is installed.
#
#   launch_test.sh BINARY
. "$(dirname "$0")/common.sh" "$1"
needs gcc as objcopy make
cd "$work" || exit 1
mkdir -p src obj tmp
# The scratch directories go here, to be seen gone.
export TMPDIR="$work/tmp"

cat > src/a.c <<'EOF'
#include "a.h"
int twice(int x) {
    int unused;
    return x * 2;
}
EOF
echo 'int twice(int x);' > src/a.h

# text OBJECT: the object's code, to compare
text() { objcopy -O binary --only-section=.text "$1" "$1.text" && cat "$1.text"; }

# A compile, next to gcc's own.
gcc -g -O2 -Wall -MD -MF direct.d -c src/a.c -o direct.o 2>direct.err
"$bin" --launch -- gcc -g -O2 -Wall -MD -MF obj/a.d -c src/a.c -o obj/a.o 2>launched.err
status=$?
[ "$status" = 0 ] || say "compile: status $status"
cmp -s direct.o obj/a.o || say "compile: the object differs from gcc's"
[ "$(sed 's/obj\/a.o/direct.o/' obj/a.d)" = "$(cat direct.d)" ] || say "compile: the dependency file differs from gcc's"
grep -q unused direct.err || say "compile: gcc gave no warning to compare"
sed 's/obj\/a.o/direct.o/' launched.err | cmp -s - direct.err || say "compile: the messages differ from gcc's: $(head -n 3 launched.err)"
[ -f obj/a.sss ] || say "compile: no obj/a.sss"
grep -q '^#;  0;     return x \* 2;$' obj/a.sss || say "compile: obj/a.sss does not show line 4"
as -o reassembled.o obj/a.sss || say "compile: obj/a.sss does not assemble"
[ "$(text reassembled.o | od -An -tx1)" = "$(text obj/a.o | od -An -tx1)" ] || say "compile: obj/a.sss assembles to other code"
[ -z "$(ls tmp)" ] || say "compile: left in the scratch place: $(ls tmp)"

# No -g: the listing has lines all the same, the object none.
"$bin" --launch -- gcc -O1 -c src/a.c -o nog.o || say "no -g: status $?"
grep -q '^#;  0;     return x \* 2;$' nog.sss || say "no -g: nog.sss has no blocks"
gcc -O1 -c src/a.c -o nog-direct.o && cmp -s nog.o nog-direct.o || say "no -g: the object differs from gcc's"

# The compiler fails: its status and messages, nothing written.
printf 'int broken( {\n' > src/bad.c
gcc -c src/bad.c -o bad.o 2>direct.err
want=$?
"$bin" --launch -- gcc -c src/bad.c -o bad.o 2>launched.err
got=$?
[ "$got" = "$want" ] && [ "$got" != 0 ] || say "failing compile: status $got, gcc's $want"
cmp -s direct.err launched.err || say "failing compile: the messages differ from gcc's"
[ -e bad.sss ] && say "failing compile: bad.sss written"

# What passes through untouched.
gcc --version > direct.out
"$bin" --launch -- gcc --version > launched.out || say "--version: status $?"
cmp -s direct.out launched.out || say "--version: the output differs"
[ "$("$bin" --launch -- gcc -dumpmachine)" = "$(gcc -dumpmachine)" ] || say "-dumpmachine: the output differs"
"$bin" --launch -- gcc -E src/a.c > launched.i && gcc -E src/a.c > direct.i && cmp -s direct.i launched.i || say "-E: differs"
echo 'int main(void) { return 0; }' > src/main.c
gcc -c src/main.c -o main.o
"$bin" --launch -- gcc obj/a.o main.o -o prog && ./prog || say "link: failed"
ls ./*.sss obj/*.sss > listed.txt
"$bin" --launch -- gcc -c src/a.c src/main.c || say "two sources: status $?"
[ "$(ls ./*.sss obj/*.sss)" = "$(cat listed.txt)" ] || say "two sources: a listing was written"

# --out-dir: the object's path under the directory, made as needed.
mkdir -p obj/deep
"$bin" --launch --out-dir=listings -- gcc -c src/a.c -o obj/deep/a3.o || say "--out-dir: status $?"
[ -f listings/obj/deep/a3.sss ] || say "--out-dir: no listings/obj/deep/a3.sss"
"$bin" --launch --out-dir=listings -- gcc -c src/a.c -o "$work/obj/abs.o" || say "--out-dir, absolute object: status $?"
[ -f listings/obj/abs.sss ] || say "--out-dir: no listings/obj/abs.sss for an absolute object path"

# The listing compile fails (a compiler that refuses -S), or the annotation
# cannot be written: one warning each, and the build's status.
cat > nos.sh <<'EOF'
#!/bin/sh
for a in "$@"; do [ "$a" = -S ] && { echo "no listings here" >&2; exit 3; }; done
exec gcc "$@"
EOF
chmod +x nos.sh
"$bin" --launch -- ./nos.sh -c src/a.c -o nos.o 2>warn.txt || say "failing listing compile: status $?"
[ -f nos.o ] || say "failing listing compile: no object"
[ "$(cat warn.txt)" = "weavasm: warning: no annotated listing nos.sss: the listing compile failed (status 3)" ] ||
  say "failing listing compile: said $(cat warn.txt)"
touch blocked
"$bin" --launch --out-dir=blocked -- gcc -c src/a.c -o nodir.o 2>warn.txt || say "failing annotation: status $?"
[ "$(wc -l < warn.txt)" = 1 ] && grep -q '^weavasm: warning: no annotated listing blocked/nodir.sss: ' warn.txt ||
  say "failing annotation: said $(cat warn.txt)"

# Objects no listing can stand beside: one named like its own listing, one
# that is not a regular file. One warning each, the object as gcc made it.
gcc -c src/a.c -o direct.o
"$bin" --launch -- gcc -c src/a.c -o self.sss 2>warn.txt || say "-o self.sss: status $?"
cmp -s self.sss direct.o || say "-o self.sss: the object was replaced"
[ "$(cat warn.txt)" = "weavasm: warning: no annotated listing self.sss: it would replace the object self.sss" ] ||
  say "-o self.sss: said [$(cat warn.txt)]"
"$bin" --launch --out-dir=. -- gcc -c src/a.c -o obj/self2.sss 2>warn.txt || say "--out-dir=. -o obj/self2.sss: status $?"
cmp -s obj/self2.sss direct.o || say "--out-dir=. -o obj/self2.sss: the object was replaced"
[ "$(cat warn.txt)" = "weavasm: warning: no annotated listing ./obj/self2.sss: it would replace the object obj/self2.sss" ] ||
  say "--out-dir=. -o obj/self2.sss: said [$(cat warn.txt)]"
if [ -e /dev/null.sss ]; then
  echo "SKIPPED for -o /dev/null: /dev/null.sss is there already"
else
  "$bin" --launch -- gcc -c src/a.c -o /dev/null 2>warn.txt || say "-o /dev/null: status $?"
  [ -e /dev/null.sss ] && { rm -f /dev/null.sss; say "-o /dev/null: made /dev/null.sss"; }
  [ -c /dev/null ] || say "-o /dev/null: /dev/null is no device any more"
  [ "$(cat warn.txt)" = "weavasm: warning: no annotated listing /dev/null.sss: /dev/null is not a regular file" ] ||
    say "-o /dev/null: said [$(cat warn.txt)]"
fi

# Response files are read as gcc reads them, nested ones too: dependency
# options and -save-temps inside them never reach the listing compile, a
# response file with nothing to change stays one word, and the build's own
# compile gets its words unchanged.
mkdir -p rsp/obj "rsp/deps dir"
printf -- '-DUNUSED=1\n' > rsp/flags
printf -- '-g -O2 @rsp/inner\n-MD\n' > rsp/outer
printf -- '-MF "rsp/deps dir/a.d"\n-save-temps\n' > rsp/inner
cat > logged.sh <<EOF
#!/bin/sh
printf '%s\n' "\$*" >> "$work/logged.txt"
exec gcc "\$@"
EOF
chmod +x logged.sh
gcc @rsp/flags @rsp/outer -c src/a.c -o rsp/obj/plain.o || say "response files: gcc failed"
sed 's|rsp/obj/plain.o|rsp/obj/a.o|' "rsp/deps dir/a.d" > rsp/plain.d
rm -f "rsp/deps dir/a.d" logged.txt ./plain.*
"$bin" --launch -- ./logged.sh @rsp/flags @rsp/outer -c src/a.c -o rsp/obj/a.o 2>warn.txt || say "response files: status $?"
[ -s warn.txt ] && say "response files: said [$(cat warn.txt)]"
[ -f rsp/obj/a.sss ] || say "response files: no listing"
[ "$(sed -n 1p logged.txt)" = "@rsp/flags @rsp/outer -c src/a.c -o rsp/obj/a.o" ] ||
  say "response files: the build's compile got [$(sed -n 1p logged.txt)]"
sed -n 2p logged.txt | grep -q "^@rsp/flags -g -O2 -S src/a.c -o $work/tmp/weavasm-[^/]*/listing.s\$" ||
  say "response files: the listing compile got [$(sed -n 2p logged.txt)]"
cmp -s "rsp/deps dir/a.d" rsp/plain.d || say "response files: the dependency file is not the build's: $(head -n 1 "rsp/deps dir/a.d")"
ls ./listing.* 2>/dev/null && say "response files: the listing compile's temporaries are here"
[ -z "$(ls tmp)" ] || say "response files: left in the scratch place: $(ls tmp)"
rm -f a.i a.s

# --out-dir keeps every listing inside it, whatever the object's path: a
# path that climbs out of the current directory is placed by its whole
# path.
mkdir -p deep/down
(cd deep/down && "$bin" --launch --out-dir=L -- gcc -c ../../src/a.c -o ../../up.o) || say "--out-dir, ../../up.o: status $?"
[ -f "deep/down/L$work/up.sss" ] || say "--out-dir, ../../up.o: not at deep/down/L$work/up.sss: $(find . -name 'up.sss')"
(cd deep/down && "$bin" --launch --out-dir=L -- gcc -c ../../src/a.c -o L/../../../up2.o) || say "--out-dir, L/../../../up2.o: status $?"
[ -f "deep/down/L$work/up2.sss" ] || say "--out-dir, L/../../../up2.o: not at deep/down/L$work/up2.sss: $(find . -name 'up2.sss')"
[ "$(find . -name 'up*.sss' | wc -l)" = 2 ] || say "--out-dir: listings outside it: $(find . -name 'up*.sss')"

# The compiler's status is the build's whatever becomes of a warning: written
# to a pipe nobody reads (no SIGPIPE), or to a full disk.
if command -v python3 >/dev/null; then
  status=$(python3 -c '
import os, subprocess, sys
r, w = os.pipe()
os.close(r)  # nobody reads it
print(subprocess.run(sys.argv[1:], stderr=w).returncode)' "$bin" --launch -- ./nos.sh -c src/a.c -o nos.o)
  [ "$status" = 0 ] || say "a warning to a closed pipe: status $status, not 0"
else
  echo "SKIPPED for a warning to a closed pipe: python3 is needed"
fi
"$bin" --launch -- ./nos.sh -c src/a.c -o nos.o 2>/dev/full || say "a warning to a full disk: status $?, not 0"

# SIGINT, SIGTERM and SIGHUP while a compile runs (the build's, or the
# listing's): passed to the compiler and waited for; weavasm ends as the
# compiler did (by the signal, or with the status it chose), the scratch
# directory is gone and no listing is written. (Job control on: a job
# started with & would ignore SIGINT otherwise; the shell's word on each
# job's end goes nowhere.)
cat > waits.sh <<'EOF'
#!/bin/sh
# waits.sh: gcc, but in the compile named by $PHASE (build, or listing for
# the one with -S) it first waits, noting each signal it gets in $LOG, then
# ends by that signal, or with status $STATUS when that is set.
phase=build
for a in "$@"; do [ "$a" = -S ] && phase=listing; done
if [ "$phase" = "$PHASE" ]; then
  on() {
    echo "$1" >> "$LOG"
    kill "$sleeper" 2>/dev/null
    [ -n "$STATUS" ] && exit "$STATUS"
    trap - "$1"
    kill -s "$1" $$
  }
  trap 'on INT' INT
  trap 'on TERM' TERM
  trap 'on HUP' HUP
  sleep 30 &
  sleeper=$!
  : > "$MARK"
  wait "$sleeper"
fi
exec gcc "$@"
EOF
chmod +x waits.sh
set -m
while read -r phase sig code want; do
  [ "$code" = - ] && code=""
  what="SIG$sig during the $phase compile${code:+, the compiler exiting $code}"
  rm -rf sig.o sig.sss sig.log sig.mark tmp/*
  PHASE=$phase LOG=sig.log MARK=sig.mark STATUS=$code "$bin" --launch -- ./waits.sh -c src/a.c -o sig.o 2>/dev/null &
  pid=$!
  for _ in $(seq 100); do [ -e sig.mark ] && break; sleep 0.05; done
  [ -e sig.mark ] || say "$what: the compile never began"
  kill -s "$sig" "$pid"
  wait "$pid"
  status=$?
  [ "$status" = "$want" ] || say "$what: status $status, not $want"
  [ "$(cat sig.log 2>/dev/null)" = "$sig" ] || say "$what: the compiler got [$(cat sig.log 2>/dev/null)], not $sig"
  [ -z "$(ls tmp)" ] || say "$what: left in the scratch place: $(ls tmp)"
  [ -e sig.sss ] && say "$what: a listing was written"
done 2>/dev/null <<'EOF'
build INT - 130
build TERM - 143
build HUP - 129
listing INT - 130
listing TERM - 143
listing HUP - 129
build TERM 3 3
listing INT 5 5
EOF
set +m

# A compiler ended by a signal, and one that is not there.
printf '#!/bin/sh\nkill -TERM $$\n' > killed.sh
chmod +x killed.sh
# (In a subshell: the shell's word on the signal goes nowhere.)
("$bin" --launch -- ./killed.sh -c src/a.c) 2>/dev/null
status=$?
[ "$status" = 143 ] || say "a compiler ended by SIGTERM: status $status, not 143"
"$bin" --launch -- ./no-such-cc -c src/a.c 2>err.txt
status=$?
[ "$status" = 127 ] || say "a missing compiler: status $status"
[ "$(cat err.txt)" = "weavasm: ./no-such-cc: No such file or directory" ] || say "a missing compiler: said $(cat err.txt)"

# The command line.
"$bin" --launch gcc -c src/a.c 2>err.txt && say "--launch without --: accepted"
grep -q '^weavasm: --launch needs "--" and the compiler.s command after it$' err.txt || say "--launch without --: said $(head -n 1 err.txt)"
"$bin" --launch gcc -- -c src/a.c 2>err.txt && say "--launch with an operand: accepted"
grep -q "^weavasm: --launch takes no operand before \"--\": 'gcc'$" err.txt || say "--launch with an operand: said $(head -n 1 err.txt)"
"$bin" --launch -o x -- gcc -c src/a.c 2>/dev/null && say "--launch -o: accepted"
"$bin" --out-dir=d x.s 2>/dev/null && say "--out-dir without --launch: accepted"

# A Makefile project, CC as a build system takes it.
mkdir mk && cp src/a.c src/a.h src/main.c mk/
cat > mk/Makefile <<'EOF'
CFLAGS = -O2 -g
prog: a.o main.o
	$(CC) -o $@ a.o main.o
EOF
(cd mk && make -s CC="$bin --launch -- gcc" >make.out 2>&1) || say "make: failed: $(cat mk/make.out)"
for o in a main; do
  [ -f "mk/$o.sss" ] || say "make: no $o.sss"
done
[ -x mk/prog ] || say "make: no program"

# A configure script that compares $CXX with a name (as leveldb's
# build_detect_platform does with g++): CXX="weavasm --launch -- g++" takes
# its other branch, so the README's form keeps CXX=g++ and puts wrappers
# named as the compilers first on PATH. That build's objects are a plain
# build's, with their listings.
if command -v g++ >/dev/null; then
  mkdir -p named/src
  cat > named/detect.sh <<'EOF'
#!/bin/sh
# As build_detect_platform: flags by the compiler's name.
flags="-O2"
if [ "$CXX" = "g++" ]; then
  flags="$flags -DBY_NAME=1"
fi
echo "FLAGS = $flags" > flags.mk
EOF
  cat > named/Makefile <<'EOF'
flags.mk:
	CXX="$(CXX)" sh ./detect.sh
include flags.mk
v.o: v.cc
	$(CXX) $(FLAGS) -c v.cc -o v.o
EOF
  cat > named/v.cc <<'EOF'
int which() {
#ifdef BY_NAME
    return 1;
#else
    return 2;
#endif
}
EOF
  (cd named && make -s CXX=g++ v.o >/dev/null && mv v.o plain.o && rm -f flags.mk) || say "by name: the plain build failed"
  # The form the README shows.
  mkdir -p wrappers
  for cc in gcc g++ cc c++; do
    printf '#!/bin/sh\nexec "%s" --launch -- "%s" "$@"\n' "$bin" "$(command -v "$cc")" > "wrappers/$cc"
  done
  chmod +x wrappers/*
  (cd named && PATH="$work/wrappers:$PATH" make -s CXX=g++ v.o >/dev/null 2>&1) || say "by name: the wrapped build failed"
  cmp -s named/v.o named/plain.o || say "by name: wrappers on PATH give another object than the plain build"
  [ -f named/v.sss ] || say "by name: wrappers on PATH wrote no listing"
  grep -q "$(printf '^\tmovl\t[$]1, %%eax$')" named/v.sss || say "by name: the listing is not of the plain build's code"
  # And the form it warns of, to show that the script does tell them apart.
  rm -f named/v.o named/v.sss named/flags.mk
  (cd named && make -s CXX="$bin --launch -- g++" v.o >/dev/null 2>&1) || say "by name: the launcher as CXX failed"
  cmp -s named/v.o named/plain.o && say "by name: the launcher as CXX gave the plain object; the check shows nothing"
else
  echo "SKIPPED for a configure script that compares \$CXX: g++ is not installed"
fi

# Meson takes CC the same way.
if command -v meson >/dev/null && command -v ninja >/dev/null; then
  mkdir ms && cp src/a.c src/a.h src/main.c ms/
  printf "project('m', 'c')\nexecutable('prog', 'main.c', 'a.c')\n" > ms/meson.build
  (cd ms && CC="$bin --launch -- gcc" meson setup b >setup.log 2>&1 && ninja -C b >build.log 2>&1) ||
    say "meson: failed: $(tail -n 5 ms/setup.log ms/b/meson-logs/meson-log.txt 2>/dev/null)"
  objects=$(find ms/b -name '*.o' | sort)
  [ -n "$objects" ] || say "meson: no objects"
  for o in $objects; do
    [ -f "${o%.o}.sss" ] || say "meson: no listing for $o"
  done
else
  echo "SKIPPED for Meson: meson or ninja is not installed"
fi
exit "$fail"
