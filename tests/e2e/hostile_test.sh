#!/usr/bin/env bash
# Hostile inputs, each with a time bound: the tool must end quickly, print
# only its own messages, and leave a listing that holds every input line.
#
#   hostile_test.sh BINARY
. "$(dirname "$0")/common.sh" "$1"
cd "$work" || exit 1

# Every input line is in the output, in order, once the tool's lines are
# removed and carriage returns dropped (the tool ends the last line).
keeps_every_line() {
  cmp -s <({ tr -d '\r' < "$1"; echo; } | grep -av '^#; ') <(grep -av '^#; ' "${1%.*}.sss")
}

# run SECONDS NAME: runs the tool on NAME with a time limit; sets status.
run() {
  timeout "$1" "$bin" "$2" >out.txt 2>err.txt
  status=$?
  [ "$status" = 124 ] && say "$2: did not end within $1 s"
}

# Random bytes, and random bytes that look like directives.
head -c 3000000 /dev/urandom > random.s
run 20 random.s
[ "$status" = 0 ] || say "random.s: status $status"
keeps_every_line random.s || say "random.s: lines lost"
{ printf '\t.file 1 "random.s"\n'
  head -c 2000000 /dev/urandom | od -An -tu4 -w8 | awk '{ printf "\t.loc %s %s\n\t.loc 1 %d\n", $1 % 4, $2, $2 % 70000 }'
} > locs.s
run 30 locs.s
[ "$status" = 0 ] || say "locs.s: status $status"
keeps_every_line locs.s || say "locs.s: lines lost"

# A 100 MB line without a line feed: copied whole, in bounded memory.
{ printf '\t.file 1 "huge.s"\n\t.loc 1 3\n'; head -c 100000000 /dev/zero | tr '\0' 'a'; } > huge.s
/usr/bin/time -f '%M' -o rss.txt timeout 60 "$bin" huge.s >/dev/null 2>err.txt
status=$?
[ "$status" = 0 ] || say "huge.s: status $status"
[ "$(stat -c %s huge.sss)" -gt 100000000 ] || say "huge.s: the long line was cut"
keeps_every_line huge.s || say "huge.s: lines lost"
rss=$(tail -n 1 rss.txt)
# (A sanitizer build's shadow memory says nothing about the tool's own.)
if ! grep -aq -e __asan_init -e __tsan_init "$bin"; then
  [ "$rss" -lt 40000 ] || say "huge.s: peak RSS $rss KiB for a 100 MB line"
fi

# 200,000 .file lines naming one file, under a low limit on open files: every
# one of them is a readable file, so each is accepted and nothing fails.
printf 'int x;\n' > same.c
awk 'BEGIN { for (i = 1; i <= 200000; i++) printf "\t.file %d \"same.c\"\n", i;
             for (i = 1; i <= 200000; i += 997) printf "\t.loc %d 1\n", i }' > many.s
(ulimit -n 256 && timeout 60 "$bin" many.s >out.txt 2>err.txt)
status=$?
[ "$status" = 0 ] || say "many.s: status $status"
[ -s err.txt ] && say "many.s: messages: $(head -n 2 err.txt)"
[ "$(grep -c '^#;  0; int x;$' many.sss)" = 201 ] || say "many.s: not every block shows its line"

# More distinct source files than the process may hold open: all annotated.
mkdir -p src
awk 'BEGIN { for (i = 1; i <= 3000; i++) { f = "src/f" i ".c"; print "int f" i ";" > f; close(f) } }'
awk 'BEGIN { for (i = 1; i <= 3000; i++) printf "\t.file %d \"src/f%d.c\"\n", i, i;
             for (r = 0; r < 2; r++) for (i = 1; i <= 3000; i++) printf "\t.loc %d 1\n", i }' > distinct.s
(ulimit -n 128 && timeout 60 "$bin" distinct.s >out.txt 2>err.txt)
status=$?
[ "$status" = 0 ] || say "distinct.s: status $status"
[ -s err.txt ] && say "distinct.s: messages: $(head -n 2 err.txt)"
[ "$(grep -c '^#;  0; int f[0-9]*;$' distinct.sss)" = 6000 ] || say "distinct.s: not every block shows its line"
grep -A6 '^	.loc 2999 1$' distinct.sss | grep -q '^#;  0; int f2999;$' || say "distinct.s: a block shows another file"

# A sparse source of 5 GiB, referenced near its end: lines past the 32-bit
# offsets are found, and the file costs only the heads of its lines.
if truncate -s 5G big.c 2>/dev/null; then
  printf '\npast the 5 GiB mark\n' >> big.c  # line 2 begins past 2^32
  printf '\t.file 1 "big.c"\n\t.loc 1 2\n' > far.s
  /usr/bin/time -f '%M' -o rss.txt timeout 120 "$bin" far.s >out.txt 2>err.txt
  status=$?
  [ "$status" = 0 ] || say "far.s: status $status"
  grep -q '^#;  0; past the 5 GiB mark$' far.sss || say "far.s: the line past 4 GiB is not shown"
  if ! grep -aq -e __asan_init -e __tsan_init "$bin"; then
    rss=$(tail -n 1 rss.txt)
    [ "$rss" -lt 40000 ] || say "far.s: peak RSS $rss KiB for a 5 GiB source"
  fi
  rm -f big.c
fi

# Memory grows with distinct file numbers, not with .file lines: two
# million lines naming file 1 (a 30 MB listing).
awk 'BEGIN { for (i = 0; i < 2000000; i++) print "\t.file 1 \"same.c\""; print "\t.loc 1 1" }' > files.s
/usr/bin/time -f '%M %e' -o rss.txt timeout 60 "$bin" --dwarf5 files.s >out.txt 2>err.txt
status=$?
[ "$status" = 0 ] || say "files.s: status $status"
[ -s err.txt ] && say "files.s: messages: $(head -n 2 err.txt)"
grep -q '^#;  0; int x;$' files.sss || say "files.s: the block is missing"
read -r rss secs < <(tail -n 1 rss.txt)
if ! grep -aq -e __asan_init -e __tsan_init "$bin"; then
  [ "$rss" -lt 32768 ] || say "files.s: peak RSS $rss KiB for 2,000,000 .file lines of one number"
  awk -v s="$secs" 'BEGIN { exit !(s < 3) }' || say "files.s: $secs s for 2,000,000 .file lines"
fi
rm -f files.s files.sss

# A 100 MB directive line, read whole in dwarf5 mode: in bounded memory and
# in time linear in its length; its message holds the whole line.
{ printf '\t.file 1 "'; head -c 100000000 /dev/zero | tr '\0' 'n'; printf '"\n\t.file 2 "same.c"'
  head -c 20000000 /dev/zero | tr '\0' ' '; printf ' md5 0x1\n\t.loc 2 1\n'; } > longdir.s
/usr/bin/time -f '%M %e' -o rss.txt timeout 60 "$bin" --dwarf5 longdir.s >out.txt 2>err.txt
status=$?
[ "$status" = 0 ] || say "longdir.s: status $status"
[ "$(wc -l < err.txt)" = 2 ] || say "longdir.s: $(wc -l < err.txt) messages"
[ "$(head -c 58 err.txt)" = "001: '.file': invalid format: open file name: \"	.file 1 \"n" ] || say "longdir.s: [$(head -c 80 err.txt)]"
[ "$(head -n 1 err.txt | wc -c)" = 100000060 ] || say "longdir.s: the message does not hold the whole line"
[ "$(head -n 1 err.txt | tail -c 4)" = 'n""' ] || say "longdir.s: the message ends in [$(head -n 1 err.txt | tail -c 20)]"
[ "$(tail -n 1 err.txt)" = 'file name "same.c": differs from the compiled source (md5)' ] ||
  say "longdir.s: [$(tail -n 1 err.txt | head -c 80)]"
grep -q '^#;  0; int x;$' longdir.sss || say "longdir.s: the block of file 2 is missing"
read -r rss secs < <(tail -n 1 rss.txt)
if ! grep -aq -e __asan_init -e __tsan_init "$bin"; then
  [ "$rss" -lt 65536 ] || say "longdir.s: peak RSS $rss KiB for a 100 MB directive line"
  awk -v s="$secs" 'BEGIN { exit !(s < 3) }' || say "longdir.s: $secs s for a 100 MB directive line"
fi
rm -f longdir.s longdir.sss err.txt

# The model of a listing's functions takes at most 16 bytes a listing line
# and 64 a function, whatever the view: 300,000 small functions (2.1 M
# lines), against each view of a listing of one. On one processor, so that
# no worker's chunks in flight are counted (they are the run's, not the
# model's). And a 100 MB instruction line costs its length once more.
sanitized=0
grep -aq -e __asan_init -e __tsan_init "$bin" && sanitized=1
awk 'BEGIN { print "\t.file 1 \"m.c\""
  for (i = 0; i < 300000; i++)
    printf "\t.globl\tf%d\n\t.type\tf%d, @function\nf%d:\n\t.loc 1 %d 0\n\tmovl\t$1, %%eax\n\tret\n\t.size\tf%d, .-f%d\n", i, i, i, i % 50 + 1, i, i }' > model.s
head -n 8 model.s > model1.s
awk 'BEGIN { for (i = 1; i <= 60; i++) print "int x" i ";" }' > m.c
lines=$(( $(wc -l < model.s) + 1 ))
{ printf '\t.file 1 "m.c"\n\t.type f, @function\nf:\n\t.loc 1 1 0\n\tmovl $1, %%eax # '
  head -c 100000000 /dev/zero | tr '\0' 'x'; printf '\n\tret\n\t.size f, .-f\n'; } > longinsn.s
for view in --list-functions --summary --json=map.json --view --html=page.html --function=/^f0?$/; do
  peak() { taskset -c 0 /usr/bin/time -f '%M' -o rss.txt timeout 60 "$bin" --dwarf5 "$view" -o out.txt "$1" >/dev/null 2>err.txt
    case "$view" in --json=* | --html=*) taskset -c 0 /usr/bin/time -f '%M' -o rss.txt timeout 60 "$bin" --dwarf5 "$view" "$1" >/dev/null 2>err.txt ;; esac
    echo "$(tail -n 1 rss.txt)"; }
  base=$(peak model1.s)
  [ -s err.txt ] && say "model1.s $view: $(head -n 1 err.txt)"
  # The schema checked on the small one's map: checking 300,000 functions'
  # takes python a minute and shows nothing more.
  case "$view" in --json=*) check_schema map.json || say "model1.s $view: the map does not fit its schema" ;; esac
  rss=$(peak model.s)
  [ -s err.txt ] && say "model.s $view: $(head -n 1 err.txt)"
  bound=$(( base + (lines * 16 + 300000 * 64) / 1024 ))
  [ "$sanitized" = 1 ] || [ "$rss" -le "$bound" ] || say "model.s $view: peak RSS $rss KiB, over $bound (base $base)"
  case "$view" in --list-functions | --summary | --json=*) continue ;; esac
  rss=$(peak longinsn.s)
  [ -s err.txt ] && say "longinsn.s $view: $(head -n 1 err.txt)"
  bound=$(( base + 100000000 / 1024 + 8192 ))
  [ "$sanitized" = 1 ] || [ "$rss" -le "$bound" ] || say "longinsn.s $view: peak RSS $rss KiB, over $bound"
done
rm -f model.s model1.s longinsn.s out.txt map.json page.html

# A listing whose .file names its own output: it ends, nothing crashes.
{ printf '\t.file 1 "self.sss"\n'; for i in $(seq 1 3000); do printf '\t.loc 1 %d\n\tnop\n' "$i"; done; } > self.s
run 30 self.s
[ "$status" = 0 ] || say "self.s: status $status"
keeps_every_line self.s || say "self.s: lines lost"

[ "$fail" = 0 ] && echo "hostile inputs: ok"
exit $fail
