#!/usr/bin/env bash
# weavasm --launch in front of distcc, with a distccd of the test's own on
# 127.0.0.1: both compiles (the object's and the listing's) are sent to it,
# as its log shows; the listing is written, with its blocks; and the object
# is the one a plain gcc makes. Local fallback is off, so a compile that was
# not sent fails the build.
#
#   distcc_test.sh BINARY
. "$(dirname "$0")/common.sh" "$1"
needs gcc distcc distccd
cd "$work" || exit 1
# distccd run by root becomes an unprivileged user, which writes the log.
chmod 755 "$work"
: > distccd.log
chmod 666 distccd.log

dpid=""
trap '[ -n "$dpid" ] && kill "$dpid" 2>/dev/null; wait; rm -rf "$work"' EXIT
for attempt in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 40000))
  distccd --daemon --no-detach --listen 127.0.0.1 --port "$port" --allow 127.0.0.1 --jobs 2 \
    --log-file="$work/distccd.log" --log-level=info &
  dpid=$!
  for _ in $(seq 50); do
    grep -q "listening on 127.0.0.1:$port" distccd.log && break
    kill -0 "$dpid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "listening on 127.0.0.1:$port" distccd.log && break
  kill "$dpid" 2>/dev/null
  wait "$dpid" 2>/dev/null
  dpid=""
done
[ -n "$dpid" ] || { echo "distccd did not start: $(tail -n 5 distccd.log)"; exit 1; }
mkdir distcc-state
export DISTCC_HOSTS="127.0.0.1:$port" DISTCC_DIR="$work/distcc-state" DISTCC_FALLBACK=0

mkdir src
printf 'int twice(int x);\n' > src/a.h
cat > src/a.c <<'EOF'
#include "a.h"
int twice(int x) {
    return x * 2;
}
EOF
gcc -O2 -c src/a.c -o plain.o || exit 1
"$bin" --launch -- distcc gcc -O2 -c src/a.c -o a.o 2>err.txt
status=$?
[ "$status" = 0 ] || say "distcc: status $status [$(cat err.txt)]"
[ -s err.txt ] && say "distcc: said [$(cat err.txt)]"
cmp -s a.o plain.o || say "distcc: the object is not the one gcc makes"
grep -q '^#;  0;     return x \* 2;$' a.sss || say "distcc: a.sss does not show line 3"
# distccd's word on each: the object's compile and the listing's.
for out in a.o listing.s; do
  grep -q "compile from a.c to $out\$" distccd.log || say "distcc: no compile to $out was sent: $(grep 'compile from' distccd.log)"
done
[ "$(grep -c 'COMPILE_OK' distccd.log)" = 2 ] || say "distcc: distccd compiled $(grep -c COMPILE_OK distccd.log) times, not 2"
exit "$fail"
