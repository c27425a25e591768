#!/usr/bin/env bash
# --diff on real listings, gcc's and clang's, compiled here:
#   - functions/prog.cc at -O1 against -O2: every function whose
#     instructions differ is reported, with objdump's counts on each side
#     (functions/check_diff.py);
#   - one build made in two directories: the same, status 0, no output;
#   - a one-line patch to one function: that function alone, led by the
#     changed line (registers ignored: gcc allocates them anew);
#   - functions renamed, added and removed: each said so, with its size;
#   - a listing and the same listing with every label renumbered: the same.
# Then gcc against clang:
#   - functions that gcc 12 and clang 14 compile to the same instructions,
#     spelt apart (ret/retq, call/callq, jnb/jae, setnb/setae), at -O2: the
#     same with registers, immediates and labels ignored, status 0;
#   - a C++ file that uses a standard header: each header line is one line
#     on both sides (gcc's /usr/include/c++/12/... and clang's
#     /usr/bin/../lib/gcc/.../../../../include/c++/12/... are one file).
# Compilers that are missing are skipped, visibly.
#
#   diff_compilers_test.sh BINARY
. "$(dirname "$0")/common.sh" "$1"
needs as objdump nm python3
ran=0
for cxx in g++ clang++; do
  if ! command -v "$cxx" >/dev/null; then
    echo "SKIPPED for $cxx: not installed"
    continue
  fi
  ran=1
  w="$work/$cxx"
  # compile DIR OPT NAME: DIR/NAME.s and DIR/NAME.o from DIR/prog.cc
  compile() {
    # shellcheck disable=SC2086
    (cd "$1" && "$cxx" "$2" -g ${flags[$cxx]} -S -o "$3.s" prog.cc 2>/dev/null && "$cxx" -c -o "$3.o" "$3.s") ||
      say "$cxx: could not compile $1 $2"
  }
  for d in a b patched; do
    mkdir -p "$w/$d"
    cp "$here/functions/prog.cc" "$here/functions/table.h" "$w/$d/"
  done

  compile "$w/a" -O1 o1
  compile "$w/a" -O2 o2
  python3 "$here/functions/check_diff.py" "$bin" "$w/a/o1.s" "$w/a/o1.o" "$w/a/o2.s" "$w/a/o2.o" ||
    say "$cxx: -O1 against -O2"

  # The same build in another directory.
  compile "$w/b" -O2 o2
  out=$("$bin" --dwarf5 --diff "$w/a/o2.s" "$w/b/o2.s" 2>&1)
  status=$?
  [ "$status" = 0 ] && [ -z "$out" ] || say "$cxx: two build directories: status $status, output: $out"

  # One line of one function changed (the line count kept: nothing moves).
  # Registers are ignored: gcc allocates the loop's anew.
  sed -i 's/        s += v\[i\];/        s += v[i] ^ 1;/' "$w/patched/prog.cc"
  compile "$w/patched" -O1 o1
  out=$(cd "$w" && "$bin" --dwarf5 --diff --diff-ignore=registers --context=0 a/o1.s patched/o1.s)
  status=$?
  [ "$status" = 1 ] || say "$cxx: a patch: status $status"
  [ "$(grep -c '^@@ ' <<<"$out")" = 1 ] || say "$cxx: a patch: other functions reported: $(grep '^@@ ' <<<"$out")"
  [ "$(sed -n 1p <<<"$out" | cut -d@ -f3)" = " sum_all(int const*, int) " ] || say "$cxx: a patch: $(sed -n 1p <<<"$out")"
  [ "$(sed -n 2p <<<"$out")" = "prog.cc:34   s += v[i] ^ 1;" ] || say "$cxx: a patch is led by: $(sed -n 2p <<<"$out")"

  # Renamed, added and removed.
  mkdir -p "$w/names"
  printf 'int keep(int x) { return x + 1; }\nint old_name(int x) { return x * 3; }\nint gone(int x) { return x - 7; }\n' \
    > "$w/names/v1.cc"
  printf 'int keep(int x) { return x + 1; }\nint new_name(int x) { return x * 3; }\nint fresh(int x) { return x ^ 5; }\n' \
    > "$w/names/v2.cc"
  (cd "$w/names" && for v in v1 v2; do cp $v.cc prog.cc && "$cxx" -O1 -g -S -o $v.s prog.cc 2>/dev/null && "$cxx" -c -o $v.o $v.s; done) ||
    say "$cxx: could not compile the renamed functions"
  out=$("$bin" --dwarf5 --diff "$w/names/v1.s" "$w/names/v2.s")
  status=$?
  size() { nm -S "$w/names/$1.o" >/dev/null; objdump -d --no-show-raw-insn "--disassemble=$2" "$w/names/$1.o" | grep -c $'^ *[0-9a-f]*:\t'; }
  want="@@ new_name(int) @@  added, +$(size v2 _Z8new_namei) insns
@@ fresh(int) @@  added, +$(size v2 _Z5freshi) insns
@@ old_name(int) @@  removed, -$(size v1 _Z8old_namei) insns
@@ gone(int) @@  removed, -$(size v1 _Z4gonei) insns"
  [ "$status" = 1 ] && [ "$out" = "$want" ] || say "$cxx: renamed, added, removed: status $status, got:
$out
want:
$want"

  # Only the labels' numbers differ.
  python3 -c '
import re, sys
text = open(sys.argv[1]).read()
open(sys.argv[2], "w").write(re.sub(r"(?<![\w/])\.L(\w*?)(\d+)\b", lambda m: ".L" + m[1] + str(int(m[2]) + 1000), text))
' "$w/a/o2.s" "$w/a/renumbered.s"
  grep -q '\.L[A-Za-z_]*[0-9]\{4\}' "$w/a/renumbered.s" || say "$cxx: nothing was renumbered"
  out=$("$bin" --dwarf5 --diff "$w/a/o2.s" "$w/a/renumbered.s" 2>&1)
  status=$?
  [ "$status" = 0 ] && [ -z "$out" ] || say "$cxx: renumbered labels: status $status, output: $(head -5 <<<"$out")"
done

# gcc against clang.
if command -v gcc-12 >/dev/null && command -v clang-14 >/dev/null; then
  ran=1
  mkdir -p "$work/gc"
  cat > "$work/gc/same.c" <<'EOF'
#include <stdint.h>
#include <string.h>
extern void g(int);
void encode_fixed32(char* dst, uint32_t value) { memcpy(dst, &value, sizeof value); }
uint32_t decode_fixed32(const char* p) { uint32_t v; memcpy(&v, p, sizeof v); return v; }
int below(unsigned a, unsigned b) { return a >= b; }
void twice_g(int x) { g(x); g(x); }
void when_not_below(unsigned a, unsigned b) { if (a >= b) g(0); }
int nonzero(int a) { return a != 0; }
EOF
  (cd "$work/gc" && gcc-12 -O2 -g -S -o gcc.s same.c && clang-14 -O2 -g -S -o clang.s same.c) ||
    say "gcc-12 or clang-14 could not compile same.c"
  # They are spelt apart, or the test would show nothing.
  for pair in 'ret retq' 'call callq' 'jnb jae' 'setnb setae'; do
    read -r of_gcc of_clang <<<"$pair"
    grep -qP "^\t$of_gcc(\t|$)" "$work/gc/gcc.s" && grep -qP "^\t$of_clang(\t|$)" "$work/gc/clang.s" ||
      say "gcc against clang: gcc's $of_gcc and clang's $of_clang are not both there"
  done
  out=$("$bin" --dwarf5 --diff --diff-ignore=registers,immediates,labels "$work/gc/gcc.s" "$work/gc/clang.s" 2>&1)
  status=$?
  [ "$status" = 0 ] && [ -z "$out" ] || say "gcc against clang, the same instructions: status $status, output:
$(head -20 <<<"$out")"
else
  echo "SKIPPED gcc against clang, the same instructions: gcc-12 and clang-14 are needed"
fi
if command -v g++ >/dev/null && command -v clang++ >/dev/null; then
  ran=1
  mkdir -p "$work/gcxx"
  cat > "$work/gcxx/header.cc" <<'EOF'
#include <string>
#include <vector>
std::size_t total(const std::vector<std::string>& v) { std::size_t n = 0; for (const auto& s : v) n += s.size(); return n; }
bool starts(const std::string& s) { return !s.empty() && s[0] == 'a'; }
EOF
  (cd "$work/gcxx" && g++ -O2 -g -S -o gcc.s header.cc && clang++ -O2 -g -S -o clang.s header.cc) ||
    say "g++ or clang++ could not compile header.cc"
  grep -q '/\.\./.*include/c++/' "$work/gcxx/clang.s" || say "gcc against clang: clang names no header through .."
  "$bin" --dwarf5 --diff --json="$work/gcxx/diff.json" "$work/gcxx/gcc.s" "$work/gcxx/clang.s" >/dev/null
  status=$?
  [ "$status" = 1 ] || say "gcc against clang, a C++ file: status $status"
  check_schema "$work/gcxx/diff.json" || say "gcc against clang, a C++ file: the JSON does not fit its schema"
  # Every source line under one name; some header line has code on both
  # sides.
  python3 - "$work/gcxx/diff.json" <<'EOF' || say "gcc against clang, a C++ file: a header's two spellings"
import json, re, sys
rows = [l for f in json.load(open(sys.argv[1]))["functions"] for l in f["lines"] if l["file"]]
bad = sorted({l["file"] for l in rows if re.search(r"(^|/)\.\.?(/|$)|//", l["file"])})
both = [l for l in rows if "/include/c++/" in l["file"] and l["old"] and l["new"]]
if bad: print("names not lexically normal:", bad)
if not both: print("no header line with code on both sides")
sys.exit(1 if bad or not both else 0)
EOF
  "$bin" --dwarf5 --diff-stat "$work/gcxx/gcc.s" "$work/gcxx/clang.s" > "$work/gcxx/stat.txt"
  ! grep -q '/\.\./' "$work/gcxx/stat.txt" ||
    say "gcc against clang, a C++ file: rows by clang's spelling: $(grep '/\.\./' "$work/gcxx/stat.txt" | head -3)"
else
  echo "SKIPPED gcc against clang, a C++ file: g++ and clang++ are needed"
fi
[ "$ran" = 1 ] || { echo "SKIPPED: neither g++ nor clang++ is installed"; exit 77; }
exit "$fail"
