#!/usr/bin/env bash
# Makes doc/nvim.png and doc/emacs.png: each editor in a terminal (tmux, 120
# by 32), on the small CMake project the editors' test uses, the view shown
# for line 7 of src/sq.c; the screen rendered by render_screen.py.
#
#   doc/shots/make_shots.sh [BUILD]   (BUILD: the build directory, build/)
# Needs tmux, nvim, emacs, cmake, gcc and python3-pil.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$(readlink -f "${1:-$root/build}/weavasm")
work=$(mktemp -d /tmp/w.XXXX)
trap 'tmux -L weavasm-shots kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/demo/src" "$work/bin"
ln -s "$bin" "$work/bin/weavasm"
cat > "$work/demo/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.16)
project(demo C)
add_executable(demo src/main.c src/sq.c)
target_compile_options(demo PRIVATE -O1)
CM
printf 'static inline int square(int x) { return x * x; }\nint sum_squares(int n);\n' > "$work/demo/src/sq.h"
printf '#include "sq.h"\n\nint sum_squares(int n)\n{\n    int s = 0;\n    for (int i = 0; i < n; ++i)\n        s += square(i);\n    return s;\n}\n' > "$work/demo/src/sq.c"
printf '#include <stdio.h>\n#include "sq.h"\n\nint main(void)\n{\n    printf("%%d\\n", sum_squares(10));\n    return 0;\n}\n' > "$work/demo/src/main.c"
(cd "$work/demo" && cmake -S . -B build -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null)
export PATH="$work/bin:$PATH" XDG_CACHE_HOME="$work/cache"
tm() { tmux -L weavasm-shots "$@"; }
shot() {  # shot NAME COMMAND KEYS...: runs COMMAND in a terminal, types KEYS, saves doc/NAME.png
  local name=$1 command=$2
  shift 2
  tm kill-server 2>/dev/null || true
  tm -f /dev/null new-session -d -x 120 -y 32 -c "$work/demo" "TERM=xterm-256color $command"
  tm set -g default-terminal xterm-256color
  sleep 1.5
  for keys; do
    tm send-keys "$keys"
    sleep 1.5
  done
  tm capture-pane -e -p > "$work/$name.txt"
  /usr/bin/python3 "$here/render_screen.py" "$work/$name.txt" "$root/doc/$name.png" 120 32
  tm kill-server
}
shot nvim "nvim -u NONE -i NONE -n --cmd 'set rtp^=$root/editors/nvim' -c 'runtime plugin/weavasm.lua' -c 'syntax on' -c 'set number' src/sq.c" \
  "6G" ":WeavasmShow" "Enter"
shot emacs "emacs -nw -Q -L $root/editors/emacs -l weavasm --eval '(progn (setq frame-background-mode (quote dark) suggest-key-bindings nil) (mapc (quote frame-set-background-mode) (frame-list)) (global-display-line-numbers-mode))' src/sq.c" \
  "M-g" "g" "6" "Enter" "M-x" "weavasm-show" "Enter"
echo "doc/nvim.png doc/emacs.png"
