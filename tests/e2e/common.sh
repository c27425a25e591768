# Shared by the scripted end-to-end tests, sourced with the binary as its
# argument:  . "$(dirname "$0")/common.sh" "$1"
# Sets bin (the binary, a whole path), here (this folder), work (a scratch
# directory, removed at exit) and fail (0); say prints a failure and sets it.
set -u
bin=$(readlink -f "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
say() { echo "$*"; fail=1; }
