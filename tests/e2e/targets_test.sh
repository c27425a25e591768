#!/usr/bin/env bash
# The function views on other targets' listings (targets/check_target.py):
# AArch64, 32-bit Arm, RISC-V and MIPS, from Debian's cross compilers, each
# with its own comment syntax, and x86-64 by the same checks. A C program
# (targets/t.c) with each gcc, a C++ one (targets/t.cc) with each g++. A
# compiler that is missing is skipped, visibly; none at all skips the test.
#
#   targets_test.sh BINARY
. "$(dirname "$0")/common.sh" "$1"
needs python3
ran=0
for target in "aarch64-linux-gnu //" "arm-linux-gnueabihf @" "riscv64-linux-gnu #" "mips-linux-gnu #" "x86_64-linux-gnu #"; do
  set -- $target
  prefix=$1 comment=$2
  if ! command -v "$prefix-gcc" >/dev/null || ! command -v "$prefix-objdump" >/dev/null; then
    echo "SKIPPED for $prefix: $prefix-gcc is not installed"
    continue
  fi
  dir="$work/$prefix"
  mkdir -p "$dir"
  cp "$here/targets/t.c" "$here/targets/t.cc" "$dir/"
  ran=1
  python3 "$here/targets/check_target.py" "$bin" "$prefix" "$comment" "$dir" || say "$prefix: the checks failed"
done
[ "$ran" = 1 ] || { echo "SKIPPED: no cross compiler is installed"; exit 77; }
exit "$fail"
