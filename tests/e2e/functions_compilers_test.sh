#!/usr/bin/env bash
# The function views on real listings: gcc's and clang's of a small C++
# program (functions/prog.cc: a static function, an inlined header
# function, a template made twice, a lambda, a function in a section of its
# own, data a function names), compiled without alignment padding inside
# functions, so that the object's instructions are the listing's. The
# checks (functions/check.py) compare the function list with the source and
# with objdump's instructions within each symbol's size, and the JSON map,
# the summary, a selection and the view with the listing and each other.
# Then a source changed after compiling: the map says so where the listing
# records its MD5. Compilers that are missing are skipped, visibly.
#
#   functions_compilers_test.sh BINARY
. "$(dirname "$0")/common.sh" "$1"
needs as objdump nm c++filt python3
ran=0
for cxx in g++ clang++; do
  if ! command -v "$cxx" >/dev/null; then
    echo "SKIPPED for $cxx: not installed"
    continue
  fi
  dir="$work/$cxx"
  mkdir -p "$dir"
  cp "$here/functions/prog.cc" "$here/functions/table.h" "$dir/"
  # shellcheck disable=SC2086
  (cd "$dir" && "$cxx" -O1 -g ${flags[$cxx]} -S -o prog.s prog.cc && "$cxx" -c -o prog.o prog.s) ||
    { say "$cxx: could not compile the program"; continue; }
  ran=1
  python3 "$here/functions/check.py" "$bin" "$dir/prog.s" "$dir/prog.o" || say "$cxx: the checks failed"

  # A source changed since: stale where an MD5 is recorded, found either way.
  echo "// changed" >> "$dir/prog.cc"
  (cd "$dir" && "$bin" --dwarf5 --json=map.json prog.s 2>/dev/null) || say "$cxx: --json after a change failed"
  check_schema "$dir/map.json" || say "$cxx: the map does not fit its schema"
  python3 - "$dir/map.json" "$dir/prog.s" <<'PY' || say "$cxx: the map after a change"
import json, sys
files = json.load(open(sys.argv[1]))["files"]
has_md5 = "md5 0x" in open(sys.argv[2]).read()
prog = [f for f in files if f["name"].endswith("prog.cc")]
ok = prog and all(f["found"] and f["stale"] == (f["md5"] is not None) for f in prog)
ok = ok and any(f["md5"] is not None for f in prog) == has_md5
sys.exit(0 if ok else 1)
PY
done

# UTF-8 identifiers: gcc writes them as they are, clang in quotes. Every
# function is in the list (as many as nm's), one can be chosen by name, and
# two builds that differ only inside one differ.
printf 'int caf\xc3\xa9(int x) { return x * 2; }\nstatic int \xc3\xbcber(int x) { return x + caf\xc3\xa9(x); }\nint main(void) { return \xc3\xbcber(3); }\n' > "$work/u.c"
cp "$work/u.c" "$work/u.cc"
for cc in gcc g++ clang clang++; do
  command -v "$cc" >/dev/null || { echo "SKIPPED UTF-8 names for $cc: not installed"; continue; }
  for src in u.c u.cc; do
    case "$cc:$src" in gcc:u.cc | clang:u.cc | g++:u.c | clang++:u.c) continue ;; esac
    dir="$work/utf8-$cc"
    mkdir -p "$dir"
    cp "$work/$src" "$dir/"
    sed 's/x \* 2/x * 3 + 1/' "$work/$src" > "$dir/b.$src"
    (cd "$dir" && "$cc" -O0 -g -S -o a.s "$src" && "$cc" -O0 -g -S -o b.s "b.$src" && "$cc" -c -o a.o a.s) ||
      { say "$cc: could not compile $src"; continue; }
    ran=1
    want=$(nm "$dir/a.o" | grep -c ' [Tt] ')
    got=$(cd "$dir" && "$bin" --dwarf5 --list-functions a.s | wc -l)
    [ "$got" = "$want" ] || say "$cc $src: $got functions listed, nm has $want"
    (cd "$dir" && "$bin" --dwarf5 --list-functions a.s | grep -q "caf$(printf '\xc3\xa9')") || say "$cc $src: café is not listed"
    (cd "$dir" && "$bin" --dwarf5 --view --function="$(printf '\xc3\xbc')ber" -o - a.s | grep -q 'call') ||
      say "$cc $src: --function does not choose über"
    (cd "$dir" && "$bin" --dwarf5 --diff-stat a.s b.s >diff.txt 2>&1)
    [ $? = 1 ] && grep -q "caf$(printf '\xc3\xa9')" "$dir/diff.txt" ||
      say "$cc $src: a change inside café is not a difference: $(cat "$dir/diff.txt")"
  done
done
[ "$ran" = 1 ] || { echo "SKIPPED: neither g++ nor clang++ is installed"; exit 77; }
exit "$fail"
