# Shared by the scripted end-to-end tests, sourced with the binary as its
# argument:  . "$(dirname "$0")/common.sh" "$1"
# Sets bin (the binary, a whole path), here (this folder), work (a scratch
# directory, removed at exit) and fail (0); say prints a failure and sets it;
# needs TOOL... skips the test, visibly, when one is missing; flags[CXX] are
# the options that keep each compiler's code unaligned, so that sizes compare.
set -u
bin=$(readlink -f "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
say() { echo "$*"; fail=1; }
needs() {
  for tool; do
    command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is needed for this test"; exit 77; }
  done
}
# gcc has a switch for each kind of alignment; clang ignores those but for
# functions, and takes a loop alignment of 1 byte.
declare -A flags=(
  [g++]="-fno-align-functions -fno-align-jumps -fno-align-loops -fno-align-labels"
  [clang++]="-fno-align-functions -falign-loops=1"
)
