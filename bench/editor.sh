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
for b in "$tool" "$gen"; do
  [ -x "$b" ] || { echo "bench/editor.sh: build first (cmake --build $build): no $b" >&2; exit 2; }
done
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

# median_ms COMMAND: the median wall time of K runs, in milliseconds.
median_ms() {
  local times=() i t0 t1
  for ((i = 0; i < runs; i++)); do
    t0=$(date +%s%N)
    sh -c "$1" >/dev/null 2>&1 || { echo "bench/editor.sh: failed: $1" >&2; return 1; }
    t1=$(date +%s%N)
    times+=($(( (t1 - t0) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] / 1000 }'
}
verdict() {  # verdict VALUE TARGET WORD: whether VALUE is at most TARGET
  if [ "$quick" = 1 ]; then echo "not judged at this size"; return; fi
  awk -v v="$1" -v t="$2" -v w="$3" 'BEGIN { print (v <= t ? w " " t ": holds" : w " " t ": MISSED") }'
}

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
printf '| %s | %s | %s | %s | %s ms (%s) |\n' "-p, unchanged file, a function's view" "$p" "the view of the cached listing" \
  "$direct" "$diff" "$(verdict "$diff" 30 "under")"
first=$(median_ms "'$tool' -p '$dir' --cache=off '$dir/unit.c' $ask")
compile=$(median_ms "cd '$dir' && gcc -O2 -g1 -S -o '$dir/alone.s' '$dir/unit.c'")
ratio=$(awk -v a="$first" -v b="$compile" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
printf '| %s | %s | %s | %s | %s (%s) |\n' "-p, first request (--cache=off)" "$first" "the listing compile alone" \
  "$compile" "$ratio" "$(verdict "$ratio" 1.10 "at most")"
# With the cache on: the compile, and the listing kept.
fresh=$(median_ms "rm -rf '$dir/cache' && '$tool' -p '$dir' '$dir/unit.c' $ask")
ratio=$(awk -v a="$fresh" -v b="$compile" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
printf '| %s | %s | %s | %s | %s (%s) |\n' "-p, first request, kept in the cache" "$fresh" "the listing compile alone" \
  "$compile" "$ratio" "$(verdict "$ratio" 1.10 "at most")"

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
  ratio=$(awk -v a="$at" -v b="$plain" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  printf '| %s | %s | %s | %s | %s (%s) |\n' "$q, $size MB" "$at" "the default run" "$plain" "$ratio" \
    "$(verdict "$ratio" 1.0 "at most")"
done
[ "$keep" = 1 ] || rm -rf "$dir"
