#!/usr/bin/env bash
# The editor plugins in the real editors, headless, on a small CMake project
# compiled here: Neovim (editors/nvim, driven by editors/nvim_test.lua) and
# Emacs (editors/emacs, its ERT tests). Each opens a source, shows the view,
# checks the split's lines against `weavasm -p build FILE --function=F
# --view`, moves the cursor to three lines and checks the highlighted lines
# against --at's, presses Enter on an instruction, then edits, saves and
# shows again. An editor that is missing is a visible skip (status 77),
# which CI counts as a failure.
. "$(dirname "$0")/common.sh" "$1"
root=$(cd "$here/../.." && pwd)
needs cmake cc python3

proj=$work/proj
mkdir -p "$proj/src"
cat > "$proj/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.16)
project(demo C)
add_executable(demo src/main.c src/sq.c)
target_compile_options(demo PRIVATE -O1)
CM
cat > "$proj/src/sq.h" <<'C'
static inline int square(int x) { return x * x; }
int sum_squares(int n);
C
cat > "$proj/src/sq.c" <<'C'
#include "sq.h"

int sum_squares(int n)
{
    int s = 0;
    for (int i = 0; i < n; ++i)
        s += square(i);
    return s;
}
C
cat > "$proj/src/main.c" <<'C'
#include <stdio.h>
#include "sq.h"

int main(void)
{
    printf("%d\n", sum_squares(10));
    return 0;
}
C
(cd "$proj" && cmake -S . -B build -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null) || { echo "cmake failed"; exit 1; }
export XDG_CACHE_HOME=$work/cache

# What the tool itself says, for the editors' tests to compare with.
src=$proj/src/sq.c
exp=$work/expected
mkdir -p "$exp"
# The editors name the file by its whole path, as the view's title does.
(cd "$proj" && "$bin" -p build "$src" --function==sum_squares --view >"$exp/view.txt") || say "the view failed"
(cd "$proj" && "$bin" -p build "$src" --function==sum_squares --at "$src:7" --view --json="$exp/view.json") ||
  say "the view as JSON failed"
follow="5 6 7"
for line in $follow; do
  (cd "$proj" && "$bin" -p build "$src" --at "src/sq.c:$line" --json="$exp/at$line.json") || say "--at $line failed"
done
check_schema "$exp"/*.json || say "the JSON outputs do not fit the schema"
jump_line=8
jump_row=$(python3 -c 'import json,sys
v = json.load(open(sys.argv[1]))["view"]
print(next(i + 1 for i, l in enumerate(v) if l["asm"] is not None and l["line"] == int(sys.argv[2])))' "$exp/view.json" $jump_line) ||
  say "no instruction of line $jump_line in the view"
[ "$fail" = 0 ] || exit 1

export WEAVASM=$bin SOURCE=$src SHOW_LINE=7 VIEW=$exp/view.txt VIEW_JSON=$exp/view.json AT_PREFIX=$exp/at
export FOLLOW_LINES=$follow JUMP_ROW=$jump_row JUMP_LINE=$jump_line
export EDIT_LINE=8 EDIT_TEXT='    return s * 3;' EDIT_SEEN='return s * 3;'

# What ran, beside the binary, for CI to see that nothing was skipped.
ran_file=$(dirname "$bin")/editors-test.ran
rm -f "$ran_file"
ran=()
skipped=()
if command -v nvim >/dev/null; then
  cp "$src" "$work/sq.c.orig"
  export RESULT=$work/nvim.result
  rm -f "$RESULT"
  timeout 120 nvim --headless -u NONE -i NONE -n --cmd "set rtp^=$root/editors/nvim" \
    -c "luafile $here/editors/nvim_test.lua" >"$work/nvim.out" 2>&1
  if [ "$(cat "$RESULT" 2>/dev/null)" = ok ]; then
    echo "nvim: ok"
    ran+=(nvim)
  else
    say "nvim: $(cat "$RESULT" 2>/dev/null || echo "no result"; tr -d '\000' <"$work/nvim.out")"
  fi
  cp "$work/sq.c.orig" "$src"
else
  skipped+=(nvim)
fi
if command -v emacs >/dev/null; then
  export WEAVASM_TEST_PROJECT=$proj
  if timeout 120 emacs --batch -Q -L "$root/editors/emacs" -l ert -l "$root/editors/emacs/weavasm.el" \
    -l "$root/editors/emacs/weavasm-test.el" -f ert-run-tests-batch-and-exit >"$work/emacs.out" 2>&1; then
    grep -q 'weavasm-test-in-the-editor' "$work/emacs.out" && ! grep -q 'SKIPPED' "$work/emacs.out" ||
      say "emacs: the test in the editor did not run: $(tr -d '\000' <"$work/emacs.out")"
    echo "emacs: ok ($(grep -c '^   passed' "$work/emacs.out") tests)"
    ran+=(emacs)
  else
    say "emacs: $(tr -d '\000' <"$work/emacs.out")"
  fi
  cp "$work/sq.c.orig" "$src" 2>/dev/null
else
  skipped+=(emacs)
fi
[ "$fail" = 0 ] || exit 1
echo "${ran[*]}" > "$ran_file"
if [ ${#skipped[@]} -gt 0 ]; then
  echo "SKIPPED: ${skipped[*]} not installed: the plugins for them were not tried"
  exit 77
fi
exit 0
