#!/usr/bin/env bash
# The output is replaced only by a complete one: runs killed part way, two
# runs at once, memory and file-size limits, and outputs that must not be
# written to. After each, the old output is byte for byte what it was (or
# the new one is whole), and nothing else is left in the directory.
#
#   output_safety_test.sh BINARY
. "$(dirname "$0")/common.sh" "$1"
cd "$work" || exit 1

# The directory holds exactly these names.
only() {
  local want got
  want=$(printf '%s\n' "$@" | LC_ALL=C sort)
  got=$(ls -A | LC_ALL=C sort)
  [ "$want" = "$got" ] || say "$what: the directory holds [$(echo $got)], not [$(echo $want)]"
}

awk 'BEGIN { for (i = 1; i <= 40; i++) print "int line" i " = " i ";" }' > a.c
awk 'BEGIN { print "\t.file 1 \"a.c\""
             for (i = 0; i < 700000; i++) printf "\t.loc 1 %d 0\n\tmovl\t$%d, %%eax\n\taddl\t$1, %%eax\n", i % 37 + 1, i }' > big.s
"$bin" big.s || { echo "the reference run failed"; exit 1; }
mv big.sss ref.sss
echo "the old output" > old.sss

# Killed at several points: the old output stays whole, or the run had
# finished and the new one is whole. Unnamed temporary files vanish with the
# process; named ones are removed by the handler (SIGTERM).
for sig in TERM KILL; do
  landed=0
  for delay in 0.01 0.03 0.06 0.1 0.15; do
    what="kill -$sig after $delay s"
    cp old.sss big.sss
    "$bin" big.s 2>/dev/null &
    pid=$!
    sleep "$delay"
    kill -s "$sig" "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    status=$?
    if [ "$status" = 0 ]; then
      cmp -s big.sss ref.sss || say "$what: finished, but the output is not whole"
    else
      want=$([ "$sig" = TERM ] && echo 143 || echo 137)
      [ "$status" = "$want" ] || say "$what: status $status, not $want"
      # Killed before the new output took its place, or (just) after.
      if cmp -s big.sss old.sss; then
        landed=$((landed + 1))
      else
        cmp -s big.sss ref.sss || say "$what: the output is neither the old one nor the whole new one"
      fi
    fi
    if [ "$sig" = TERM ]; then only a.c big.s big.sss ref.sss old.sss; fi
  done
  [ "$landed" -gt 0 ] || say "kill -$sig: no run was stopped before it finished; the listing is too small"
done
# After SIGKILL an unnamed temporary file is gone with the process: nothing
# at all is left (where the system has them), but for the one window the
# README names: killed between linking the whole new output in under its
# scratch name and renaming it, that complete file stays.
what="after SIGKILL"
for left in .big.sss.*.tmp; do
  [ -e "$left" ] || continue
  cmp -s "$left" ref.sss || say "$what: $left is left, and it is not the whole new output"
  rm -f "$left"
done
if [ "$(uname -s)" = Linux ]; then only a.c big.s big.sss ref.sss old.sss; fi

# Two runs at once, as make -j may start them: both succeed, the output is
# whole, and nothing is left behind.
what="two runs at once"
cp old.sss big.sss
"$bin" big.s & p1=$!
"$bin" big.s & p2=$!
wait "$p1"; s1=$?
wait "$p2"; s2=$?
[ "$s1" = 0 ] && [ "$s2" = 0 ] || say "$what: status $s1 and $s2"
cmp -s big.sss ref.sss || say "$what: the output is not whole"
only a.c big.s big.sss ref.sss old.sss

# Memory limits: a run either writes the whole output or fails with one
# error line and leaves the old output; it never aborts. (Below about 6 MB
# the system cannot even start a program.)
awk 'BEGIN { print "\t.file 1 \"a.c\""; for (i = 0; i < 1500000; i++) print "\t.loc 1 1 0" }' > marks.s
"$bin" marks.s && mv marks.sss marks.ref
limits="8 12 16 24 32 48 64 100 200"
# A sanitizer build reserves terabytes of address space: no limit fits it.
if (ulimit -v 204800 && exec "$bin" marks.s) 2>&1 >/dev/null | grep -q Sanitizer; then
  echo "memory limits: skipped (a sanitizer build cannot run under ulimit -v)"
  limits=""
fi
rm -f marks.sss
for mb in $limits; do
  what="ulimit -v ${mb} MB"
  cp old.sss marks.sss
  (ulimit -v $((mb * 1024)) && exec "$bin" marks.s) >/dev/null 2>err.txt
  status=$?
  if [ "$status" = 0 ]; then
    cmp -s marks.sss marks.ref || say "$what: status 0, but the output is not whole"
  elif [ "$status" = 1 ]; then
    [ "$(wc -l < err.txt)" = 1 ] && grep -q '^error: ' err.txt || say "$what: status 1 with [$(head -c 200 err.txt)]"
    cmp -s marks.sss old.sss || say "$what: the old output changed"
  else
    say "$what: status $status [$(head -c 200 err.txt)]"
  fi
  rm -f err.txt
  only a.c big.s big.sss ref.sss old.sss marks.s marks.sss marks.ref
done
rm -f marks.s marks.sss marks.ref

# Success under a memory limit grows with the limit: once a run succeeds at
# some limit, it succeeds at every higher one (the threads' memory does not
# grow with the limit). A 150 MB listing, from 100 to 400 MB.
if [ -n "$limits" ]; then
  awk 'BEGIN { print "\t.file 1 \"a.c\""; for (i = 0; i < 4500000; i++) printf "\t.loc 1 %d 0\n\tmovl\t$%d, %%eax\n", i % 37 + 1, i }' > v.s
  "$bin" v.s && mv v.sss v.ref
  succeeded_at=""
  for mb in 100 125 150 175 200 225 250 275 300 325 350 375 400; do
    what="ulimit -v ${mb} MB on a 150 MB listing"
    rm -f v.sss
    (ulimit -v $((mb * 1024)) && exec "$bin" v.s) >/dev/null 2>err.txt
    status=$?
    if [ "$status" = 0 ]; then
      cmp -s v.sss v.ref || say "$what: status 0, but the output is not whole"
      [ -n "$succeeded_at" ] || succeeded_at=$mb
    else
      [ "$status" = 1 ] && [ "$(cat err.txt)" = "error: unknown" ] || say "$what: status $status [$(head -c 200 err.txt)]"
      [ -n "$succeeded_at" ] && say "$what: failed, though it succeeded at $succeeded_at MB"
    fi
  done
  [ -n "$succeeded_at" ] || say "a 150 MB listing: no run succeeded under 400 MB"
  rm -f v.s v.sss v.ref err.txt
fi

# A full disk (here a limit on the size of a file): one error line with the
# output's name, and the old output stays.
what="a write that fails"
cp old.sss big.sss
(trap '' XFSZ; ulimit -f 4096 && exec "$bin" big.s) >/dev/null 2>err.txt
status=$?
[ "$status" = 1 ] || say "$what: status $status"
[ "$(cat err.txt)" = "error: big.sss" ] || say "$what: [$(cat err.txt)]"
cmp -s big.sss old.sss || say "$what: the old output changed"
rm -f err.txt
only a.c big.s big.sss ref.sss old.sss

# Outputs that must not be written: a link to a source the listing names,
# to the listing itself, a FIFO (no hang), a directory. Each is refused with
# the output's name before anything changes.
printf '\t.file 1 "a.c"\n\t.loc 1 1\n' > s.s
cp a.c a.orig
cp s.s s.orig
for kind in source listing fifo directory; do
  what="an output that is a $kind"
  rm -rf s.sss
  case $kind in
    source) ln -s a.c s.sss ;;
    listing) ln -s s.s s.sss ;;
    fifo) mkfifo s.sss ;;
    directory) mkdir s.sss ;;
  esac
  timeout 10 "$bin" s.s >/dev/null 2>err.txt
  status=$?
  [ "$status" = 1 ] || say "$what: status $status"
  [ "$(cat err.txt)" = "error: s.sss" ] || say "$what: [$(cat err.txt)]"
  cmp -s a.c a.orig || say "$what: a.c changed"
  cmp -s s.s s.orig || say "$what: the listing changed"
done
rm -rf s.s s.sss a.orig s.orig err.txt

[ "$fail" = 0 ] && echo "output safety: ok"
exit $fail
