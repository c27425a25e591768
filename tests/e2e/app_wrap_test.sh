#!/usr/bin/env bash
# A listing that begins with #NO_APP (gcc's for m68k and vax), whose source
# has comment starts, quotes, a character constant and a line starting with
# '|': annotated with --dwarf5, its blocks between #APP and #NO_APP, it
# assembles to the object the listing makes, byte for byte; with
# --app-wrap=never the assembler refuses it (what the wrapping is for).
# m68k/m.s is m68k-linux-gnu-gcc-12 -O1 -g -S m.c; where that compiler is
# installed, a listing made here is checked too, and --launch with it.
#
#   app_wrap_test.sh BINARY
. "$(dirname "$0")/common.sh" "$1"
as=m68k-linux-gnu-as
command -v "$as" >/dev/null || { echo "SKIPPED: $as is missing (Debian: binutils-m68k-linux-gnu)"; exit 77; }
cp "$here/m68k/m.c" "$here/m68k/m.s" "$work/"
cd "$work" || exit 1
listings=(m.s)
gcc_m68k=$(command -v m68k-linux-gnu-gcc || command -v m68k-linux-gnu-gcc-12 || true)
if [ -n "$gcc_m68k" ]; then
  "$gcc_m68k" -O2 -g -S -o here.s m.c || say "$gcc_m68k could not compile m.c"
  listings+=(here.s)
else
  echo "(no m68k gcc: only the listing kept in the tree)"
fi
for s in "${listings[@]}"; do
  b=${s%.s}
  [ "$(head -n 1 "$s")" = "#NO_APP" ] || say "$s: does not begin with #NO_APP"
  "$as" -o "$b.o" "$s" || say "$s does not assemble"
  "$bin" --dwarf5 "$s" || say "$s: annotation failed"
  grep -q '^#; .*/\*' "$b.sss" && grep -q "^#; .*'" "$b.sss" && grep -q '^#; .*| a line' "$b.sss" ||
    say "$b.sss: the blocks lack the text they are about"
  "$as" -o "$b-annotated.o" "$b.sss" 2>err.txt || say "$b.sss does not assemble: $(head -n 2 err.txt)"
  cmp -s "$b.o" "$b-annotated.o" || say "$b.sss assembles to another object"
  "$bin" --dwarf5 --app-wrap=never -o "$b-never.sss" "$s" || say "$s: annotation failed"
  "$as" -o "$b-never.o" "$b-never.sss" 2>/dev/null && say "$b-never.sss assembles: the test shows nothing"
done
if [ -n "$gcc_m68k" ]; then
  "$bin" --launch -- "$gcc_m68k" -O1 -g -c m.c -o launched.o || say "--launch: the compile failed"
  "$as" -o relaunched.o launched.sss 2>err.txt || say "launched.sss does not assemble: $(head -n 2 err.txt)"
  cmp -s launched.o relaunched.o || say "launched.sss assembles to another object"
fi
exit "$fail"
