#!/usr/bin/env bash
# The view's rules on small listings written by hand in each target's
# syntax (view_rules/TARGET/NAME.s): `weavasm --dwarf5 --view` must print
# NAME.view (NAME.args: more arguments, one a line), and --list-functions
# NAME.functions where there is one, with nothing on standard error. Each
# listing is checked with its target's assembler where that is installed
# (Debian's cross binutils; clang for Mach-O), so that the fixtures stay
# what the assemblers accept; a missing assembler is skipped, visibly.
#
#   view_rules_test.sh BINARY
. "$(dirname "$0")/common.sh" "$1"
declare -A assembler=(
  [x86]="as" [aarch64]="aarch64-linux-gnu-as" [arm]="arm-linux-gnueabihf-as"
  [riscv]="riscv64-linux-gnu-as" [mips]="mips-linux-gnu-as" [macho]="clang --target=x86_64-apple-macos11 -c"
)
for dir in "$here"/view_rules/*/; do
  target=$(basename "$dir")
  rm -rf "$work/$target" && cp -r "$dir" "$work/$target"
  cd "$work/$target" || exit 1
  tool=${assembler[$target]:-}
  if [ -n "$tool" ] && ! command -v "${tool%% *}" >/dev/null; then
    echo "SKIPPED for $target: ${tool%% *} is not installed, the listings are not assembled"
    tool=""
  fi
  for listing in *.s; do
    name=${listing%.s}
    args=()
    [ -f "$name.args" ] && mapfile -t args < "$name.args"
    if [ -n "$tool" ]; then
      # shellcheck disable=SC2086
      $tool -o "$name.o" "$listing" 2>as.txt || say "$target/$listing: the assembler refuses it: $(head -n 3 as.txt)"
    fi
    "$bin" --dwarf5 "${args[@]}" --view -o - "$listing" >out.txt 2>err.txt
    status=$?
    [ "$status" = 0 ] || say "$target/$listing: status $status"
    [ -s err.txt ] && say "$target/$listing: $(head -n 3 err.txt)"
    cmp -s out.txt "$name.view" || { say "$target/$listing: the view differs (want, got):"; diff "$name.view" out.txt | head -20; }
    if [ -f "$name.functions" ]; then
      "$bin" --dwarf5 --list-functions "$listing" >out.txt 2>err.txt
      cmp -s out.txt "$name.functions" ||
        { say "$target/$listing: the function list differs (want, got):"; diff "$name.functions" out.txt | head -20; }
    fi
  done
done
exit "$fail"
