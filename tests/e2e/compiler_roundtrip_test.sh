#!/usr/bin/env bash
# Real compiler output: annotate gcc's listings of a small multi-file program
# and check that (1) the annotated listing assembles to the very object file
# the original does, and (2) every referenced-line row shows exactly the text
# of the source line its header names.
#
#   compiler_roundtrip_test.sh BINARY
. "$(dirname "$0")/common.sh" "$1"
if ! command -v gcc >/dev/null || ! command -v as >/dev/null; then
  echo "SKIPPED: gcc and as are needed for this test"
  exit 77
fi
cp "$here"/compiler/*.c "$here"/compiler/*.h "$work/"
cd "$work" || exit 1

# Prints a row whose text differs from the source line its header names.
check_rows() { LC_ALL=C awk -f "$here/check_rows.awk" "$1"; }

for opt in -O0 -O2; do
  for unit in main shapes; do
    s="$unit$opt.s"
    gcc -S -g "$opt" -o "$s" "$unit.c" || { echo "gcc failed"; exit 1; }
    "$bin" "$s" 2>"$s.err"
    status=$?
    [ "$status" = 0 ] || { echo "$s: status $status"; cat "$s.err"; fail=1; continue; }
    as -o "$unit$opt.s.o" "$s" && as -o "$unit$opt.sss.o" "${s%.s}.sss" || { echo "$s: as failed"; fail=1; continue; }
    cmp -s "$unit$opt.s.o" "$unit$opt.sss.o" || { echo "$s: objects differ"; fail=1; }
    check_rows "${s%.s}.sss" || fail=1
    # every input line is still there, in order, once the comments are gone
    grep -v '^#; ' "${s%.s}.sss" | cmp -s - <(cat "$s"; echo) || { echo "$s: input lines lost"; fail=1; }
  done
done

# The same listing with CR LF line ends and a line far over 2048 characters.
long=$(head -c 5000 /dev/zero | tr '\0' 'A')
{ cat shapes-O2.s; printf '\t.section .rodata\n\t.string "%s"\n' "$long"; } > long.s
sed 's/$/\r/' long.s > crlf.s
"$bin" crlf.s 2>crlf.err || { echo "crlf.s: failed"; cat crlf.err; fail=1; }
as -o long.o long.s && as -o crlf.o crlf.sss || { echo "crlf: as failed"; fail=1; }
cmp -s long.o crlf.o || { echo "crlf: objects differ"; fail=1; }
grep -q "$long" crlf.sss || { echo "crlf: long line cut"; fail=1; }
if grep -q $'\r' crlf.sss; then echo "crlf: carriage returns kept"; fail=1; fi
check_rows crlf.sss || fail=1

[ "$fail" = 0 ] && echo "compiler round trip: ok"
exit $fail
