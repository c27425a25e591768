#!/bin/sh
# Installs what building weavasm needs, as far as it is missing, on a system
# with apt (Debian, Ubuntu): cmake, g++, make and libmd-dev; with --tests
# also GoogleTest, binutils, time and python3 for the test suite. Elsewhere it only
# says what to install.
#
#   ./setup.sh [--tests]
set -eu
need="cmake g++ make libmd-dev"
if [ "${1:-}" = --tests ]; then
  need="$need libgtest-dev binutils gcc time python3"
fi
if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-query >/dev/null 2>&1; then
  echo "setup.sh: no apt here; install these (or your system's equivalents) yourself: $need"
  exit 0
fi
missing=""
for p in $need; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -n "$missing" ] || exit 0
if [ "$(id -u)" = 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root=sudo
else
  echo "setup.sh: installing$missing needs root, or sudo" >&2
  exit 1
fi
echo "setup.sh: installing$missing"
$as_root apt-get update -qq
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
