#!/usr/bin/env bash
# Times weavasm against the I/O floor, in one run, side by side.
#
#   bench/run.sh [--quick] [--build DIR] [--work DIR] [--sizes "N ..."] [--families "F ..."] [--runs K]
#                [--compare BINARY] [--cpus LIST] [--keep] [--no-startup] [--no-units]
#
# For every family and size N (megabytes of listing) it makes the workload at
# N and 2N and reports, as medians of K runs with a warm page cache:
#   - weavasm's wall time and peak RSS,
#   - the floor: reading the listing twice and writing a file as large as the
#     output, with cat,
#   - the ratio of the two, and time(2N) / time(N),
#   - for the realistic family also the reports and views against the default
#     run (--list-functions, --summary, --json, --view, and --function of one
#     function name, one copy of it in each copy of the unit), --diff and
#     --diff-stat of the listing against another build of it (labels
#     renumbered, one function in 64 changed; with the peak RSS), awk '{print}'
#     over the listing, and, on the compiled unit itself, objdump -S -l,
#     llvm-objdump --source and gcc's own assembler listing (-Wa,-adhln),
#     where those tools are installed.
# Families: realistic (gcc -S -g -O2 output of a generated program, repeated
# with renumbered files), jumps, many-files, distinct-files, long-lines,
# file-ends.
# Each workload is removed once it is measured (the large ones take gigabytes
# of disk with their outputs); --keep leaves them for the next run.
# --compare BINARY: also times another build of weavasm on the same inputs,
# in the same run, and gives the ratio of the two (this build / that one).
# --cpus LIST: runs every timed command (tool and floor) under taskset -c LIST,
# as on a machine of that many cores.
# Then, unless turned off:
#   - start-up: 1000 runs of the tool on examples/hello.s, against 1000 runs
#     of cat hello.s > out, in one loop each;
#   - units: 400 small real listings (gcc -S -g -O2 of generated programs),
#     one process each, against their floor (each read twice and its output
#     written, with cat).
# And then bench/remarks.sh: reading a clang record of about 100 MB (and
# gcc's records of the same program) against the default run on its
# listing; and bench/editor.sh: -p on an unchanged file, the first request,
# and --at on a 64 MB listing.
# --quick: small sizes, one run, 20 start-up runs and 10 units, no
# comparisons: checks that the bench works (CI runs it so); it never judges a
# time.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build="$root/build"
work="$root/bench/out"
sizes="8 64 256"
families="realistic jumps many-files distinct-files long-lines file-ends"
compare=""
keep=0
runs=5
quick=0
funcs=450  # about 10 MB of listing per compiled unit
cpus=""
startup_runs=1000
units=400
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1; sizes="2"; runs=1; funcs=30; startup_runs=20; units=10 ;;
    --cpus) cpus="$2"; shift ;;
    --no-startup) startup_runs=0 ;;
    --no-units) units=0 ;;
    --build) build=$(cd "$2" && pwd); shift ;;
    --work) work="$2"; shift ;;
    --sizes) sizes="$2"; shift ;;
    --families) families="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    --compare) compare=$(readlink -f "$2"); shift ;;
    --keep) keep=1 ;;
    *) echo "bench/run.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done

tool="$build/weavasm"
gen="$build/weavasm_workload"
[ -x "$tool" ] && [ -x "$gen" ] || { echo "bench/run.sh: build first (cmake --build $build)" >&2; exit 2; }
mkdir -p "$work"
work=$(cd "$work" && pwd)

have() { command -v "$1" >/dev/null 2>&1; }

# The timed commands, on the CPUs asked for.
pin=""
threads=$(nproc)
if [ -n "$cpus" ]; then
  pin="taskset -c $cpus"
  threads=$($pin nproc)
fi

# median_ms "COMMAND" [PREPARE]: median wall time in milliseconds.
median_ms() {
  # Every run starts with no dirty pages: writeback of earlier runs' output
  # would otherwise land in later timed runs, more in the larger ones.
  local cmd=$1 prep="${2:-true}; sync"
  if have hyperfine && [ "$runs" -gt 1 ]; then
    # Through the shell (the commands use cd and redirections); hyperfine
    # subtracts the shell's own start-up time.
    hyperfine -w 1 -r "$runs" --prepare "$prep" --export-csv "$work/hf.csv" "$cmd" >/dev/null 2>&1 ||
      { echo "bench/run.sh: failed: $cmd" >&2; return 1; }
    awk -F, 'NR == 2 { printf "%.1f", $(NF - 4) * 1000 }' "$work/hf.csv"  # the command may hold commas
  else
    local times=() i t0 t1
    for ((i = 0; i < runs; i++)); do
      sh -c "$prep"
      t0=$(date +%s%N)
      sh -c "$cmd" >/dev/null 2>&1
      t1=$(date +%s%N)
      times+=($(( (t1 - t0) / 1000 )))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] / 1000 }'
  fi
}

# The memory allowed: 16 MiB + 24 bytes per .loc line + 8 per source line
# + the bytes of the sources (at most all of those in the workload) + the
# chunks in flight (two per thread, each scanned, then read and emitted: 256
# KiB of listing, and as much output as 256 KiB of this listing makes), in
# KiB.
rss_budget_kb() {
  local dir=$1 locs lines bytes in_size out_size
  locs=$(grep -c '^[[:space:]]*\.loc' "$dir/big.s" || true)
  lines=$(find "$dir" -type f \( -name '*.c' -o -name '*.h' \) -exec cat {} + 2>/dev/null | wc -l)
  bytes=$(find "$dir" -type f \( -name '*.c' -o -name '*.h' \) -exec cat {} + 2>/dev/null | wc -c)
  in_size=$(stat -c %s "$dir/big.s")
  out_size=$(stat -c %s "$dir/ref.sss")
  local flight=$(( 2 * threads * (256 + 256 * out_size / (in_size + 1) + 256) ))
  echo $(( 16384 + (24 * locs + 8 * lines + bytes) / 1024 + flight ))
}

peak_rss_kb() {
  if [ -x /usr/bin/time ]; then
    (cd "$1" && /usr/bin/time -f '%M' $pin "$tool" big.s 2>&1 >/dev/null | tail -n 1)
  else
    echo "-"
  fi
}

# make_workload FAMILY MB DIR
make_workload() {
  local family=$1 mb=$2 dir=$3
  [ -f "$dir/big.s" ] && return 0
  rm -rf "$dir"
  mkdir -p "$dir"
  case "$family" in
    realistic)
      local unit="$work/unit-$funcs"
      if [ ! -f "$unit/unit.s" ]; then
        "$gen" program "$unit" 1 "$funcs"
        (cd "$unit" && gcc -S -g -O2 unit.c -o unit.s)
      fi
      cp "$unit"/*.c "$unit"/*.h "$unit/unit.s" "$dir/"
      "$gen" replicate "$dir" unit.s "$mb"
      ;;
    *) "$gen" "$family" "$dir" "$mb" ;;
  esac
}

if [ -n "$compare" ]; then
  row() { printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$@"; }
else
  row() { printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$@"; }
fi

echo "weavasm bench: $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores${cpus:+, run on CPUs $cpus ($threads)}, runs=$runs"
echo
if [ -n "$compare" ]; then
  row family MB "weavasm ms" "floor ms" ratio "peak RSS / allowed KiB" "t(2N)/t(N)" "compared ms" "this / compared"
  row --- --- --- --- --- --- --- --- ---
else
  row family MB "weavasm ms" "floor ms" ratio "peak RSS / allowed KiB" "t(2N)/t(N)"
  row --- --- --- --- --- --- ---
fi
for family in $families; do
  for n in $sizes; do
    declare -A t=()
    for mb in "$n" $((2 * n)); do
      dir="$work/$family-$mb"
      make_workload "$family" "$mb" "$dir"
      (cd "$dir" && "$tool" big.s 2>/dev/null) || { echo "weavasm failed on $dir" >&2; exit 1; }
      cp "$dir/big.sss" "$dir/ref.sss"
      # The page cache may drop cold files between runs (proactive reclaim):
      # every timed run reads them first, untimed, so all start warm.
      warm="cat '$dir/big.s' '$dir/ref.sss' > /dev/null; find '$dir' -name '*.[ch]' -exec cat {} + > /dev/null"
      t[$mb]=$(median_ms "cd '$dir' && $pin '$tool' big.s 2>/dev/null" "rm -f '$dir/big.sss'; $warm")
      floor=$(median_ms "$pin sh -c \"cat '$dir/big.s' '$dir/big.s' > /dev/null; cat '$dir/ref.sss' > '$dir/floor.out'\"" "rm -f '$dir/floor.out'; $warm")
      rss="$(peak_rss_kb "$dir") / $(rss_budget_kb "$dir")"
      ratio=$(awk -v a="${t[$mb]}" -v b="$floor" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
      scale="-"
      [ "$mb" != "$n" ] && scale=$(awk -v a="${t[$mb]}" -v b="${t[$n]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
      actual=$(( $(stat -c %s "$dir/big.s") / 1000000 ))
      if [ -n "$compare" ]; then
        other=$(median_ms "cd '$dir' && $pin '$compare' big.s 2>/dev/null" "rm -f '$dir/big.sss'; $warm")
        row "$family" "$actual" "${t[$mb]}" "$floor" "$ratio" "$rss" "$scale" "$other" \
          "$(awk -v a="${t[$mb]}" -v b="$other" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
      else
        row "$family" "$actual" "${t[$mb]}" "$floor" "$ratio" "$rss" "$scale"
      fi
      if [ "$family" = realistic ]; then
        for mode in "--list-functions" "--summary" "--function==work17 -o sel.s" "--json=map.json" "--view -o view.s"; do
          m_ms=$(median_ms "cd '$dir' && $pin '$tool' $mode big.s > /dev/null 2>&1" "rm -f '$dir/sel.s' '$dir/map.json' '$dir/view.s'; $warm")
          row "  weavasm $mode" "$actual" "$m_ms" "${t[$mb]}" \
            "$(awk -v a="$m_ms" -v b="${t[$mb]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }') of the default run" "" ""
        done
        rm -f "$dir/sel.s" "$dir/map.json" "$dir/view.s"
        # Two builds compared: the listing against itself as another build
        # numbers its labels, with a change in one function of 64.
        "$gen" perturb "$dir" big.s other.s
        warm2="$warm; cat '$dir/other.s' > /dev/null"
        d_ms=$(median_ms "cd '$dir' && $pin '$tool' --diff big.s other.s > /dev/null 2>&1; true" "$warm2")
        ds_ms=$(median_ms "cd '$dir' && $pin '$tool' --diff-stat big.s other.s > /dev/null 2>&1; true" "$warm2")
        d_rss="-"
        [ -x /usr/bin/time ] && d_rss=$( (cd "$dir" && /usr/bin/time -f '%M' $pin "$tool" --diff big.s other.s 2>&1 >/dev/null | tail -n 1) || true)
        row "  weavasm --diff big.s other.s" "$actual" "$d_ms" "${t[$mb]}" \
          "$(awk -v a="$d_ms" -v b="${t[$mb]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }') of the default run" "$d_rss" ""
        row "  weavasm --diff-stat big.s other.s" "$actual" "$ds_ms" "${t[$mb]}" \
          "$(awk -v a="$ds_ms" -v b="${t[$mb]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }') of the default run" "" ""
        rm -f "$dir/other.s"
      fi
      if [ "$family" = realistic ] && [ "$quick" = 0 ]; then
        awk_ms=$(median_ms "awk '{print}' '$dir/big.s' > '$dir/awk.out'" "rm -f '$dir/awk.out'; $warm")
        row "  awk '{print}'" "$actual" "$awk_ms" "$floor" "$(awk -v a="$awk_ms" -v b="$floor" 'BEGIN { printf "%.2f", a / b }')" "" ""
      fi
      rm -f "$dir/floor.out" "$dir/awk.out" "$dir/big.sss" "$dir/ref.sss"
    done
    unset t
    [ "$keep" = 1 ] || rm -rf "$work/$family-$n" "$work/$family-$((2 * n))"
  done
done

# Start-up: a small listing, a process each time, in one loop.
if [ "$startup_runs" -gt 0 ]; then
  sdir="$work/startup"
  rm -rf "$sdir" && mkdir -p "$sdir"
  cp "$root/examples/hello.c" "$root/examples/hello.s" "$sdir/"
  loop() { echo "cd '$sdir' && for i in \$(seq $startup_runs); do $1; done"; }
  st=$(median_ms "$(loop "$pin '$tool' hello.s 2>/dev/null")")
  sf=$(median_ms "$(loop "$pin cat hello.s > out")")
  echo
  echo "Start-up, $startup_runs runs on examples/hello.s: weavasm $st ms, cat hello.s > out $sf ms," \
    "ratio $(awk -v a="$st" -v b="$sf" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
  if [ -n "$compare" ]; then
    sc=$(median_ms "$(loop "$pin '$compare' hello.s 2>/dev/null")")
    echo "  compared: $sc ms"
  fi
fi

# Many small real listings, one process each, as a build annotates them.
if [ "$units" -gt 0 ] && have gcc; then
  udir="$work/units-$units"
  if [ ! -f "$udir/done" ]; then
    rm -rf "$udir" && mkdir -p "$udir"
    for ((u = 1; u <= units; u++)); do
      "$gen" program "$udir/u$u" "$u" $((4 + u % 17)) >/dev/null
      (cd "$udir/u$u" && gcc -S -g -O2 unit.c -o unit.s)
    done
    touch "$udir/done"
  fi
  for ((u = 1; u <= units; u++)); do (cd "$udir/u$u" && "$tool" --dwarf5 unit.s && cp unit.sss ref.sss); done
  listing_kb=$(( $(cat "$udir"/u*/unit.s | wc -c) / 1024 ))
  ut=$(median_ms "for d in '$udir'/u*; do (cd \"\$d\" && $pin '$tool' --dwarf5 unit.s); done")
  uf=$(median_ms "for d in '$udir'/u*; do $pin sh -c \"cat '\$d/unit.s' '\$d/unit.s' > /dev/null; cat '\$d/ref.sss' > '\$d/floor.out'\"; done")
  echo
  echo "$units small listings ($listing_kb KiB in all), one process each: weavasm $ut ms, floor $uf ms," \
    "ratio $(awk -v a="$ut" -v b="$uf" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
  if [ -n "$compare" ]; then
    uc=$(median_ms "for d in '$udir'/u*; do (cd \"\$d\" && $pin '$compare' --dwarf5 unit.s); done")
    echo "  compared: $uc ms"
  fi
  [ "$keep" = 1 ] || rm -rf "$udir"
fi

# The tools a user would otherwise reach for, on one compiled unit.
if [ "$quick" = 0 ] && [[ " $families " == *" realistic "* ]]; then
  unit="$work/unit-$funcs"
  echo
  echo "On one translation unit ($(( $(stat -c %s "$unit/unit.s") / 1000000 )) MB of listing):"
  echo
  tool_row() { printf '| %s | %s |\n' "$@"; }
  tool_row tool ms
  tool_row --- ---
  (cd "$unit" && gcc -c -g -O2 unit.c -o unit.o)
  tool_row "weavasm unit.s" "$(median_ms "cd '$unit' && '$tool' unit.s 2>/dev/null" "rm -f '$unit/unit.sss'")"
  if have objdump; then
    tool_row "objdump -S -l unit.o" "$(median_ms "cd '$unit' && objdump -S -l unit.o > objdump.out")"
  fi
  if have llvm-objdump; then
    tool_row "llvm-objdump --source unit.o" "$(median_ms "cd '$unit' && llvm-objdump --source unit.o > llvm.out")"
  fi
  tool_row "gcc -c -g -O2 -Wa,-adhln" "$(median_ms "cd '$unit' && gcc -c -g -O2 -Wa,-adhln=adhln.out unit.c -o adhln.o")"
  tool_row "gcc -c -g -O2 (for scale)" "$(median_ms "cd '$unit' && gcc -c -g -O2 unit.c -o plain.o")"
fi

# The optimisation records against the default run on their listings.
remarks_args=(--build "$build" --work "$work" --runs "$runs")
[ "$quick" = 1 ] && remarks_args+=(--quick)
[ "$keep" = 1 ] && remarks_args+=(--keep)
"$here/remarks.sh" "${remarks_args[@]}"

# What an editor asks: -p on an unchanged file, the first request, --at on
# a large listing.
editor_args=(--build "$build" --work "$work" --runs "$runs")
[ "$quick" = 1 ] && editor_args+=(--quick)
[ "$keep" = 1 ] && editor_args+=(--keep)
"$here/editor.sh" "${editor_args[@]}"
