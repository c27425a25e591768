#!/usr/bin/env bash
# A hostile environment: closed standard descriptors, few descriptors, a
# file-size limit, a FIFO among the sources, an output that is the file
# behind standard input, links planted by another user in a sticky
# directory, no /proc. After each the run either succeeds with the whole
# output, or fails with one error line and changes nothing: it never
# reports success for a wrong or missing output.
#
#   environment_test.sh BINARY
. "$(dirname "$0")/common.sh" "$1"
cd "$work" || exit 1
chmod 755 "$work"

# A listing with a diagnostic, and its reference output.
printf 'int a;\nint b;\nint c;\n' > a.c
{ printf '\t.file 1 "a.c"\n'; for i in $(seq 1 2000); do printf '\t.loc 1 %d 0\n\t.loc 7 1\n\tnop\n' $((i % 3 + 1)); done; } > x.s
"$bin" x.s 2>ref.err || { echo "the reference run failed"; exit 1; }
mv x.sss ref.sss
[ "$(wc -l < ref.err)" = 2000 ] || { echo "the reference run gave $(wc -l < ref.err) messages, not 2000"; exit 1; }
# And one without diagnostics, where an error line must be the only message.
{ printf '\t.file 1 "a.c"\n'; for i in $(seq 1 3000); do printf '\t.loc 1 %d 0\n\tnop\n' $((i % 3 + 1)); done; } > y.s

# Closed standard descriptors: nothing the run opens takes their place.
"$bin" x.s <&- 2>&-
status=$?
[ "$status" = 0 ] || say "x.s <&- 2>&-: status $status"
cmp -s x.sss ref.sss || say "x.s <&- 2>&-: the output is not the reference (diagnostics in it?)"
rm -f x.sss
"$bin" - <&- >out.txt 2>err.txt
status=$?
[ "$status" = 1 ] || say "- <&-: status $status"
[ "$(head -c 8 err.txt)" = "error: -" ] || say "- <&-: [$(head -c 200 err.txt)]"
[ -s out.txt ] && say "- <&-: wrote [$(head -c 100 out.txt)]"
"$bin" - < y.s >&- 2>err.txt
status=$?
[ "$status" = 1 ] || say "- < y.s >&-: status $status (the output went nowhere)"
[ "$(cat err.txt)" = "error: -" ] || say "- < y.s >&-: [$(head -c 200 err.txt)]"
for args in --help --version; do
  "$bin" $args >/dev/full; status=$?
  [ "$status" = 1 ] || say "$args > /dev/full: status $status"
  "$bin" $args >&-; status=$?
  [ "$status" = 1 ] || say "$args >&-: status $status"
done

# With standard input as the listing, an output that is the file behind it
# is refused, and the listing stays.
cp x.s keep.s
ln -s x.s other.s
for out in x.s other.s; do
  "$bin" --dwarf5 -o "$out" - < x.s >/dev/null 2>err.txt
  status=$?
  [ "$status" = 1 ] || say "-o $out - < x.s: status $status"
  [ "$(cat err.txt)" = "error: $out: is the listing" ] || say "-o $out - < x.s: [$(head -c 200 err.txt)]"
  cmp -s x.s keep.s || say "-o $out - < x.s: the listing changed"
done
rm -f keep.s other.s

# Few descriptors: a run either writes the reference output or fails with
# one error line naming a source and writes nothing. A source that cannot be
# opened for want of descriptors is never "open file name", nor an empty
# window.
mkdir -p many
awk 'BEGIN { for (i = 1; i <= 600; i++) { f = "many/f" i ".c"; print "int f" i ";" > f; close(f) } }'
awk 'BEGIN { for (i = 1; i <= 600; i++) printf "\t.file %d \"many/f%d.c\"\n", i, i;
             for (r = 0; r < 3; r++) for (i = 1; i <= 600; i++) printf "\t.loc %d 1\n\tnop\n", i }' > m.s
"$bin" m.s 2>/dev/null && mv m.sss m.ref
# (A sanitizer's runtime needs descriptors of its own: a pipe to probe
# memory, files to symbolize. Only the higher limits say anything there.)
limits="4 5 6 7 8 9 10 12 16 32"
sanitized=0
if grep -aq -e __asan_init -e __tsan_init -e __ubsan_handle "$bin"; then
  sanitized=1
  limits="32 64"
  echo "environment: ulimit -n below 32 skipped (a sanitizer build)"
fi
succeeded=0
for n in $limits; do
  for listing in x m; do
    what="ulimit -n $n, $listing.s"
    rm -f "$listing.sss"
    (ulimit -n "$n" && exec "$bin" "$listing.s") >/dev/null 2>err.txt
    status=$?
    ref=$([ "$listing" = x ] && echo ref.sss || echo m.ref)
    if [ "$status" = 0 ]; then
      succeeded=$((succeeded + 1))
      cmp -s "$listing.sss" "$ref" || say "$what: status 0, but the output is not the reference"
      if [ "$listing" = m ]; then [ -s err.txt ] && say "$what: messages: $(head -n 2 err.txt)"; fi
    elif [ "$n" -ge 10 ]; then
      # Sources beyond the descriptors kept are opened again one at a time:
      # a few free descriptors are enough.
      say "$what: status $status with [$(tail -n 1 err.txt)], though a few descriptors are free"
    elif [ "$status" = 127 ] && [ ! -e "$listing.sss" ]; then
      :  # too few descriptors to start a program at all (the loader's own)
    elif [ "$status" = 1 ]; then
      [ "$(grep -c '^error: ' err.txt)" = 1 ] || say "$what: status 1 with [$(tail -n 2 err.txt)]"
      grep -q "open file name" err.txt && say "$what: a source is said to be missing"
      [ -e "$listing.sss" ] && say "$what: an output was written"
    else
      say "$what: status $status"
    fi
  done
done
[ "$succeeded" -gt 0 ] || say "ulimit -n: no run succeeded at all"
rm -f m.sss

# A file-size limit, with SIGXFSZ as the shell leaves it: an error line,
# never death by the signal.
rm -f y.sss
(ulimit -f 8 && exec "$bin" y.s) >/dev/null 2>err.txt
status=$?
[ "$status" = 1 ] || say "ulimit -f: status $status"
[ "$(cat err.txt)" = "error: y.sss" ] || say "ulimit -f: [$(cat err.txt)]"
[ -e y.sss ] && say "ulimit -f: an output was left"

# A source name that is a FIFO is never opened: its writer stays blocked.
mkfifo pipe.c
(exec 3>pipe.c; sleep 30) &
writer=$!
printf '\t.file 1 "pipe.c"\n\t.loc 1 1\n' > p.s
timeout 10 "$bin" p.s >/dev/null 2>err.txt
status=$?
[ "$status" = 0 ] || say "a FIFO source: status $status"
[ "$(head -n 1 err.txt)" = "001: '.file': invalid format: open file name: \"	.file 1 \"pipe.c\"\"" ] ||
  say "a FIFO source: [$(cat err.txt)]"
kill -0 "$writer" 2>/dev/null || say "a FIFO source: it was opened (its writer went on)"
kill "$writer" 2>/dev/null
wait "$writer" 2>/dev/null
rm -f pipe.c p.s p.sss

# What only root can set up: another user, and a system without /proc.
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
  echo "environment: links planted by another user and a system without /proc: skipped (needs root and setpriv)"
  [ "$fail" = 0 ] && echo "environment: ok"
  exit $fail
fi
victim=1        # daemon: the user who runs the tool
attacker=65534  # nobody: the user who plants links
as_victim() { setpriv --reuid="$victim" --regid="$victim" --clear-groups "$@"; }

# As an unprivileged user, the plain run.
mkdir -p mine
cp a.c x.s mine/
chown -R "$victim:$victim" mine
(cd mine && as_victim "$bin" x.s 2>/dev/null)
status=$?
[ "$status" = 0 ] || say "as an unprivileged user: status $status"
cmp -s mine/x.sss ref.sss || say "as an unprivileged user: the output is not the reference"

# A sticky directory anyone may write, as /tmp is. The kernel would refuse
# to follow another user's link there; so does the tool.
mkdir -p sticky home
chmod 1777 sticky
chown "$victim:$victim" home
printf 'important\n' > home/important
chown "$victim:$victim" home/important
chmod 600 home/important
cp a.c x.s sticky/
chown "$victim:$victim" sticky/a.c sticky/x.s
plant() {  # plant OWNER TARGET: sticky/x.sss -> TARGET, owned by OWNER
  rm -f sticky/x.sss
  ln -s "$2" sticky/x.sss
  chown -h "$1" sticky/x.sss
}
for owner in "$attacker" 0 "$victim"; do
  for target in "$work/home/important" "$work/home/created"; do
    what="a link of user $owner to $(basename "$target")"
    rm -f home/created
    printf 'important\n' > home/important
    chown "$victim:$victim" home/important
    chmod 600 home/important
    plant "$owner" "$target"
    (cd sticky && as_victim "$bin" --dwarf5 x.s 2>../err.txt >/dev/null)
    status=$?
    if [ "$owner" = "$attacker" ]; then
      # Refused: the target is neither replaced nor made.
      [ "$status" = 1 ] || say "$what: status $status"
      [ "$(cat err.txt)" = "error: x.sss: Permission denied" ] || say "$what: [$(cat err.txt)]"
      [ "$(cat home/important)" = important ] || say "$what: the target was replaced"
      [ "$(stat -c %a home/important)" = 600 ] || say "$what: the target's mode changed"
      [ -e home/created ] && say "$what: the dangling target was made"
    else
      # The caller's own link, or the directory owner's: followed.
      [ "$status" = 0 ] || say "$what: status $status [$(cat err.txt)]"
      cmp -s "$target" ref.sss || say "$what: the target is not the output"
    fi
    [ -L sticky/x.sss ] || say "$what: the link is gone"
  done
done

# Without /proc (minimal containers and chroots): the output is still
# written as an unnamed file, linked in with AT_EMPTY_PATH, so a killed run
# leaves nothing behind.
if [ "$sanitized" = 1 ]; then
  echo "environment: a system without /proc: skipped (a sanitizer build needs /proc)"
elif unshare -m true 2>/dev/null; then
  awk 'BEGIN { print "\t.file 1 \"a.c\""; for (i = 0; i < 600000; i++) printf "\t.loc 1 %d 0\n\tnop\n", i % 3 + 1 }' > big.s
  "$bin" big.s && mv big.sss big.ref
  unshare -m sh -c "mount -t tmpfs none /proc && exec '$bin' big.s"
  status=$?
  [ "$status" = 0 ] || say "without /proc: status $status"
  cmp -s big.sss big.ref || say "without /proc: the output is not the reference"
  rm -f big.sss
  unshare -m sh -c "mount -t tmpfs none /proc && exec '$bin' big.s" 2>/dev/null &
  pid=$!
  sleep 0.05
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  leftovers=$(ls -A | grep '\.tmp$')
  [ -z "$leftovers" ] || say "without /proc, killed: left [$leftovers]"
else
  echo "environment: a system without /proc: skipped (no mount namespaces here)"
fi

[ "$fail" = 0 ] && echo "environment: ok"
exit $fail
