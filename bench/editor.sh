#!/usr/bin/env bash
# Times what an editor asks of weavasm, in one run, side by side:
#
#   bench/editor.sh [--quick] [--build DIR] [--work DIR] [--funcs N] [--mb M] [--runs K] [--keep]
#
# - -p on an unchanged file: the workload generator's program of N
#   functions (400: a unit of some 30,000 lines with its headers) behind a
#   compile database, its listing in the cache; the view of one function
#   through -p (--at LINE --view --json=-, as the editors ask) against the
#   same view of the cached listing read directly. Target: the difference
#   under 30 ms.
# - The first request (--cache=off, so every run compiles) against the
#   listing compile alone (the same gcc command, -S -g1). Target: at most
#   1.10 times it.
# - --at on a listing of M megabytes (64: copies of the compiled unit)
#   against the default run on it. Target: at most 1.0 times it.
#
# Medians of K runs (5), page cache warm. --quick: 40 functions, 8 MB, one
# run; it checks that the bench works and judges no time.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build="$root/build"
work="$root/bench/out"
funcs=400
mb=64
runs=5
keep=0
quick=0
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) funcs=40; mb=8; runs=1; quick=1 ;;
    --build) build=$(cd "$2" && pwd); shift ;;
    --work) work="$2"; shift ;;
    --funcs) funcs="$2"; shift ;;
    --mb) mb="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    --keep) keep=1 ;;
    *) echo "bench/editor.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
tool="$build/weavasm"
gen="$build/weavasm_workload"
pin=""
. "$here/lib.sh"
need_built bench/editor.sh "$tool" "$gen"
command -v gcc >/dev/null || { echo "bench/editor.sh: no gcc: nothing to time"; exit 0; }
mkdir -p "$work"
work=$(cd "$work" && pwd)
dir="$work/editor-$funcs"
rm -rf "$dir"
"$gen" program "$dir" 1 "$funcs" >/dev/null
cat > "$dir/compile_commands.json" <<JSON
[{"directory": "$dir", "command": "gcc -O2 -o unit.o -c $dir/unit.c", "file": "$dir/unit.c"}]
JSON
export XDG_CACHE_HOME="$dir/cache"
# Files stamped in the tick a compile begins may have changed during it: the
# cache keeps no listing of those (its headers were just written).
sleep 0.1

# A line in the middle of the unit with code: the first line of its middle
# function, as the map gives it.
"$tool" -p "$dir" "$dir/unit.c" --json="$dir/map.json"
line=$(python3 -c 'import json,sys
m = json.load(open(sys.argv[1])); f = [f for f in m["functions"] if f["source"]]
print(f[len(f) // 2]["source"]["line"])' "$dir/map.json")
ask="--at $dir/unit.c:$line --view --json=-"
cached=$(ls "$dir"/cache/weavasm/*.s)

echo
echo "What an editor asks, on the generated program of $funcs functions ($(wc -l < "$dir/unit.c") lines), medians of $runs:"
echo
printf '| %s | %s | %s | %s | %s |\n' "request" "ms" "against" "ms" "difference or ratio (target)"
printf '| %s | %s | %s | %s | %s |\n' --- --- --- --- ---
p=$(median_ms "'$tool' -p '$dir' '$dir/unit.c' $ask")
direct=$(median_ms "'$tool' --dwarf5 $ask '$cached'")
diff=$(awk -v a="$p" -v b="$direct" 'BEGIN { printf "%.1f", a - b }')
printf '| %s | %s | %s | %s | %s ms (under 30) |\n' "-p, unchanged file, a function's view" "$p" \
  "the view of the cached listing" "$direct" "$diff"
target "-p, unchanged file: ms beyond the cached listing's view" "$diff" 30
first=$(median_ms "'$tool' -p '$dir' --cache=off '$dir/unit.c' $ask")
compile=$(median_ms "cd '$dir' && gcc -O2 -g1 -S -o '$dir/alone.s' '$dir/unit.c'")
ratio=$(ratio "$first" "$compile")
printf '| %s | %s | %s | %s | %s (at most 1.10) |\n' "-p, first request (--cache=off)" "$first" "the listing compile alone" \
  "$compile" "$ratio"
target "-p, first request (--cache=off) / the listing compile" "$ratio" 1.10
# With the cache on: the compile, and the listing kept.
fresh=$(median_ms "rm -rf '$dir/cache' && '$tool' -p '$dir' '$dir/unit.c' $ask")
ratio=$(ratio "$fresh" "$compile")
printf '| %s | %s | %s | %s | %s (at most 1.10) |\n' "-p, first request, kept in the cache" "$fresh" \
  "the listing compile alone" "$compile" "$ratio"
target "-p, first request, kept / the listing compile" "$ratio" 1.10

# --at on a large listing.
(cd "$dir" && gcc -O2 -g -S -o unit.s unit.c)
"$gen" replicate "$dir" unit.s "$mb" >/dev/null
size=$(awk -v b="$(stat -c %s "$dir/big.s")" 'BEGIN { printf "%.0f", b / 1e6 }')
# The copies' sources are c0/, c1/, ...: the line asked is the first copy's,
# and the listing line one of its instructions.
asm=$(cd "$dir" && "$tool" --dwarf5 --at "c0/unit.c:$line" --json=- big.s |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["lines"][0]["asm"])')
for q in "--at c0/unit.c:$line --json=-" "--at c0/unit.c:$line --view --json=-" "--at c0/unit.c:$line" "--at-asm $asm"; do
  at=$(median_ms "cd '$dir' && '$tool' --dwarf5 $q big.s")
  plain=$(median_ms "cd '$dir' && '$tool' --dwarf5 big.s")
  ratio=$(ratio "$at" "$plain")
  printf '| %s | %s | %s | %s | %s (at most 1.0) |\n' "$q, $size MB" "$at" "the default run" "$plain" "$ratio"
  target "$q, $size MB / the default run" "$ratio" 1.0
done
print_targets
[ "$keep" = 1 ] || rm -rf "$dir"
