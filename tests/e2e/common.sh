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
# check_schema FILE...: each a --json output that fits doc/weavasm.schema.json.
# The python3 on PATH may lack jsonschema (a pyenv one): Debian's then.
# Without it anywhere, says so and returns 0 (the check is skipped, visibly).
check_schema() {
  local py
  for py in python3 /usr/bin/python3; do
    if command -v "$py" >/dev/null && "$py" -c 'import jsonschema' 2>/dev/null; then
      "$py" "$here/check_schema.py" "$here/../../doc/weavasm.schema.json" "$@"
      return
    fi
  done
  echo "SKIPPED: no python3 with jsonschema (python3-jsonschema): the JSON was not checked against its schema"
  return 0
}
