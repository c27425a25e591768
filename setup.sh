#!/bin/sh
# Installs what building weavasm needs, as far as it is missing, on a system
# with apt (Debian, Ubuntu): cmake, g++, make, pkg-config, libmd-dev,
# libre2-dev, rapidjson-dev (the compile database and gcc's optimisation
# records), and for the optimisation records libyaml-dev and zlib1g-dev;
# with --tests also GoogleTest, binutils, time, python3 with jsonschema,
# Neovim, Emacs, Chromium, Node.js, ccache, distcc, Ninja, Meson, the m68k
# assembler and the AArch64, Arm, RISC-V and MIPS cross compilers (C and
# C++) for the test suite, and the browser tests' npm packages
# (tests/browser, from its lock file). Elsewhere it only says what to
# install.
#
#   ./setup.sh [--tests]
set -eu
cd "$(dirname "$0")"
tests=0
[ "${1:-}" = --tests ] && tests=1
need="cmake g++ make pkg-config libmd-dev libyaml-dev zlib1g-dev libre2-dev rapidjson-dev"
if [ "$tests" = 1 ]; then
  need="$need libgtest-dev binutils gcc time python3 chromium ccache distcc ninja-build meson binutils-m68k-linux-gnu"
  # Other targets' listings: Debian's cross compilers and their binutils.
  need="$need gcc-aarch64-linux-gnu gcc-arm-linux-gnueabihf gcc-riscv64-linux-gnu gcc-mips-linux-gnu"
  need="$need g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-riscv64-linux-gnu g++-mips-linux-gnu"
  # The editor plugins in the real editors, and the JSON outputs' schema.
  need="$need neovim emacs-nox python3-jsonschema"
  # Node.js may come from elsewhere than Debian: asked for only when missing.
  command -v node >/dev/null 2>&1 || need="$need nodejs"
  command -v npm >/dev/null 2>&1 || need="$need npm"
fi
if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-query >/dev/null 2>&1; then
  echo "setup.sh: no apt here; install these (or your system's equivalents) yourself: $need"
  [ "$tests" = 1 ] && echo "setup.sh: then run: npm ci --prefix tests/browser"
  exit 0
fi
missing=""
for p in $need; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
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
fi
if [ "$tests" = 1 ] && [ ! -d tests/browser/node_modules/puppeteer-core ]; then
  echo "setup.sh: installing the browser tests' npm packages"
  npm ci --prefix tests/browser --no-audit --no-fund
fi
