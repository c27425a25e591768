#!/usr/bin/env bash
# Times weavasm against its floors, in one run, side by side.
#
#   bench/run.sh [--quick] [--build DIR] [--work DIR] [--sizes "N ..."] [--families "F ..."] [--runs K]
#                [--compare BINARY] [--cpus LIST] [--keep] [--no-startup] [--no-units] [--no-launch]
#
# For every family and size N (megabytes of listing) it reports, as medians
# of K runs with a warm page cache (bench/README.md says why each floor is
# what it is):
#   - the default run writing a new output, against the plain floor: the
#     listing read twice and a file of the output's size written, with cat;
#   - the default run replacing an output, against the atomic floor: the
#     same, written to a new file then renamed over one of the same size;
#   - its peak RSS against the allowance (16 MiB, 1 MiB per worker, 24 B
#     per .loc, 8 B per source line, 1 KiB per .file), and its CPU time per
#     thousand .loc lines;
#   - t(largest) / t(smallest) of the fresh runs, and of the CPU per mark;
#   - for the realistic family the reports and views against the default
#     run, --diff of the listing against another build of it (labels
#     renumbered, one function in 64 changed) and against an unrelated build
#     (another program of the same size: every function differs), their
#     peak RSS, and the views and --diff on two CPUs against all of them;
#     awk '{print}' over the listing for scale.
# Families: realistic (gcc -S -g -O2 output of a generated program, repeated
# with renumbered files), jumps, many-files, distinct-files, long-lines,
# file-ends.
# Each workload is removed once it is measured (the large ones take gigabytes
# of disk with their outputs); --keep leaves them for the next run.
# --compare BINARY: also times another build of weavasm's default run on the
# same inputs, in the same run, and gives the ratio (this build / that one).
# --cpus LIST: runs every timed command (tool and floor) under taskset -c
# LIST, as on a machine of that many cores; the targets are those for that
# many.
# Then, unless turned off:
#   - start-up: 1000 runs of the tool on examples/hello.s, against 1000 runs
#     of cat hello.s > out, in one loop each;
#   - units: 400 small real listings, one process each, against their floor;
#   - the launcher: a CMake project of generated sources built from scratch
#     with CMAKE_BUILD_TYPE=RelWithDebInfo, with weavasm --launch as its C
#     compiler launcher and without;
#   - on the compiled unit itself, objdump -S -l, llvm-objdump --source and
#     gcc's own assembler listing (-Wa,-adhln), where those are installed;
#   - bench/remarks.sh, and bench/editor.sh: -p on an unchanged file, the
#     first request, and --at on a 64 MB listing.
# At the end, the table of targets: each row's value, its target and whether
# it holds.
# --quick: small sizes, one run, 20 start-up runs, 10 units and a small
# project: checks that the bench works (CI runs it so); it judges no time.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build="$root/build"
work="$root/bench/out"
sizes="64 256"
families="realistic jumps many-files distinct-files long-lines file-ends"
compare=""
keep=0
runs=5
quick=0
funcs=450  # about 10 MB of listing per compiled unit
cpus=""
startup_runs=1000
units=400
project=24  # sources in the launcher's project
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1; sizes="1 4"; runs=1; funcs=30; startup_runs=20; units=10; project=3 ;;
    --cpus) cpus="$2"; shift ;;
    --no-startup) startup_runs=0 ;;
    --no-units) units=0 ;;
    --no-launch) project=0 ;;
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
# The timed commands, on the CPUs asked for.
pin=""
threads=$(nproc)
if [ -n "$cpus" ]; then
  pin="taskset -c $cpus"
  threads=$($pin nproc)
fi
. "$here/lib.sh"
need_built bench/run.sh "$tool" "$gen"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# The default run's target against its floor, by the processors it has; on
# fewer than eight only at 64 MB and below.
if [ "$threads" -ge 8 ]; then floor_limit=1.3; elif [ "$threads" -ge 2 ]; then floor_limit=1.6; else floor_limit=2.0; fi
judged_size() { [ "$threads" -ge 8 ] || [ "$1" -le 64 ]; }
first_size=${sizes%% *}
last_size=${sizes##* }

# allowance_kb DIR: the memory the default run may take on DIR/big.s.
allowance_kb() {
  local dir=$1 locs files lines workers=$((threads > 1 ? threads - 1 : 0))
  locs=$(grep -c '^[[:space:]]*\.loc[[:space:]]' "$dir/big.s" || true)
  files=$(grep -c '^[[:space:]]*\.file[[:space:]]' "$dir/big.s" || true)
  lines=$(find "$dir" -type f \( -name '*.c' -o -name '*.h' \) -exec cat {} + 2>/dev/null | wc -l)
  echo $(( 16384 + 1024 * workers + (24 * locs + 8 * lines) / 1024 + files ))
}

# make_workload FAMILY MB DIR [SEED]
make_workload() {
  local family=$1 mb=$2 dir=$3 seed=${4:-1}
  [ -f "$dir/big.s" ] && return 0
  rm -rf "$dir"
  mkdir -p "$dir"
  case "$family" in
    realistic)
      local unit="$work/unit-$funcs-$seed"
      if [ ! -f "$unit/unit.s" ]; then
        "$gen" program "$unit" "$seed" "$funcs"
        (cd "$unit" && gcc -S -g -O2 unit.c -o unit.s)
      fi
      cp "$unit"/*.c "$unit"/*.h "$unit/unit.s" "$dir/"
      "$gen" replicate "$dir" unit.s "$mb"
      ;;
    *) "$gen" "$family" "$dir" "$mb" ;;
  esac
}

if [ -n "$compare" ]; then
  row() { printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$@"; }
  header() { row family MB "fresh ms" "plain floor ms" ratio "replacing ms" "atomic floor ms" ratio \
    "peak RSS / allowed KiB" "CPU ms per 1000 marks" "compared fresh ms" "this / compared"; }
else
  row() { printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$@"; }
  header() { row family MB "fresh ms" "plain floor ms" ratio "replacing ms" "atomic floor ms" ratio \
    "peak RSS / allowed KiB" "CPU ms per 1000 marks"; }
fi
mode_row() { printf '| %s | %s | %s | %s | %s |\n' "$@"; }

echo "weavasm bench: $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores${cpus:+, run on CPUs $cpus ($threads)}, runs=$runs"
echo
header
row $(printf -- '--- %.0s' $(seq $([ -n "$compare" ] && echo 12 || echo 10)))

declare -A fresh=() cpu_per_mark=() modes=()
for family in $families; do
  for mb in $sizes; do
    dir="$work/$family-$mb"
    make_workload "$family" "$mb" "$dir"
    (cd "$dir" && "$tool" big.s 2>/dev/null) || { echo "weavasm failed on $dir" >&2; exit 1; }
    cp "$dir/big.sss" "$dir/ref.sss"
    actual=$(( $(stat -c %s "$dir/big.s") / 1000000 ))
    # The page cache may drop cold files between runs (proactive reclaim):
    # every timed run reads them first, untimed, so all start warm.
    warm="cat '$dir/big.s' '$dir/ref.sss' > /dev/null; find '$dir' -name '*.[ch]' -exec cat {} + > /dev/null"
    run="cd '$dir' && $pin '$tool' big.s 2>/dev/null"
    f=$(median_ms "$run" "rm -f '$dir/big.sss'; $warm")
    pf=$(median_ms "$pin sh -c \"cat '$dir/big.s' '$dir/big.s' > /dev/null; cat '$dir/ref.sss' > '$dir/floor.out'\"" \
      "rm -f '$dir/floor.out'; $warm")
    r=$(median_ms "$run" "cp '$dir/ref.sss' '$dir/big.sss'; $warm")
    af=$(median_ms "$pin sh -c \"cat '$dir/big.s' '$dir/big.s' > /dev/null; cat '$dir/ref.sss' > '$dir/floor.tmp'; mv '$dir/floor.tmp' '$dir/floor.out'\"" \
      "cp '$dir/ref.sss' '$dir/floor.out'; $warm")
    rm -f "$dir/floor.out" "$dir/floor.tmp"
    # Peak RSS and CPU time of fresh runs: the highest peak, and the median
    # CPU time of three (one run's moves by a tenth or more on a shared
    # machine, as much as the row's margin).
    peak="-" cpm="-"
    if [ -x /usr/bin/time ]; then
      local_peak=0 cpu_times=()
      for _ in 1 2 3; do
        rm -f "$dir/big.sss"
        sh -c "$warm; sync"
        read -r kb user sys < <(cd "$dir" && /usr/bin/time -f '%M %U %S' $pin "$tool" big.s 2>&1 >/dev/null | tail -n 1)
        [ "$kb" -gt "$local_peak" ] && local_peak=$kb
        cpu_times+=("$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')")
      done
      peak=$local_peak
      cpu=$(printf '%s\n' "${cpu_times[@]}" | sort -g | sed -n 2p)
      locs=$(grep -c '^[[:space:]]*\.loc[[:space:]]' "$dir/big.s" || true)
      cpm=$(awk -v c="$cpu" -v n="$locs" 'BEGIN { printf "%.3f", (n > 0 ? c * 1e6 / n : 0) }')
    fi
    allowed=$(allowance_kb "$dir")
    fresh[$family-$mb]=$f
    cpu_per_mark[$family-$mb]=$cpm
    cells=("$family" "$actual" "$f" "$pf" "$(ratio "$f" "$pf")" "$r" "$af" "$(ratio "$r" "$af")" "$peak / $allowed" "$cpm")
    if [ -n "$compare" ]; then
      other=$(median_ms "cd '$dir' && $pin '$compare' big.s 2>/dev/null" "rm -f '$dir/big.sss'; $warm")
      cells+=("$other" "$(ratio "$f" "$other")")
    fi
    row "${cells[@]}"
    if judged_size "$mb"; then
      target "$family $mb MB, fresh / plain floor" "$(ratio "$f" "$pf")" "$floor_limit"
      target "$family $mb MB, replacing / atomic floor" "$(ratio "$r" "$af")" "$floor_limit"
    fi
    [ "$peak" != "-" ] && target "$family $mb MB, peak RSS / allowance" "$(ratio "$peak" "$allowed")" 1.0

    if [ "$family" = realistic ]; then
      # Reports and views against the default run.
      other_dir="$work/realistic-other-$mb"
      make_workload realistic "$mb" "$other_dir" 2
      "$gen" perturb "$dir" big.s renumbered.s
      warm2="$warm; cat '$dir/renumbered.s' '$other_dir/big.s' > /dev/null; find '$other_dir' -name '*.[ch]' -exec cat {} + > /dev/null"
      clean="rm -f '$dir/sel.s' '$dir/map.json' '$dir/view.s' '$dir/page.html'"
      while IFS='|' read -r name args limit; do
        cmd="cd '$dir' && @PIN@ '$tool' $args > /dev/null 2>&1; [ \$? -le 1 ]"
        m=$(median_ms "${cmd//@PIN@/$pin}" "$clean; $warm2")
        kb=$(peak_kb "$dir" "'$tool' $args")
        modes[$name-$mb]=$kb
        mode_row "  $name" "$actual" "$m ms" "$(ratio "$m" "$f") of the default run" "peak $kb KiB"
        [ "$limit" != - ] && target "$name, $mb MB / default run" "$(ratio "$m" "$f")" "$limit"
        # The parallel jobs: all the processors against two of them.
        if [ "$limit" != - ] && [ -z "$cpus" ] && [ "$threads" -gt 2 ]; then
          m2=$(median_ms "${cmd//@PIN@/taskset -c 0,1}" "$clean; $warm2")
          mode_row "  $name on 2 CPUs" "$actual" "$m2 ms" "$(ratio "$m" "$m2") all CPUs / 2" ""
          target "$name, $mb MB, all CPUs / 2 CPUs" "$(ratio "$m" "$m2")" 1.0
        fi
      done <<EOF
--list-functions|--list-functions big.s|-
--summary|--summary big.s|-
--function|--function==work17 -o sel.s big.s|-
--json|--json=map.json big.s|-
--view|--view -o view.s big.s|1.3
--html|--html=page.html big.s|2.0
--diff, another build|--diff big.s renumbered.s|-
--diff-stat, another build|--diff-stat big.s renumbered.s|-
--diff, an unrelated build|--diff big.s '$other_dir/big.s'|2.0
--diff-stat, an unrelated build|--diff-stat big.s '$other_dir/big.s'|-
EOF
      eval "$clean"
      for build_kind in "another build" "an unrelated build"; do
        d=${modes[--diff, $build_kind-$mb]} s=${modes[--diff-stat, $build_kind-$mb]}
        [ "$d" != - ] && [ "$s" != - ] && target "--diff-stat, $build_kind, $mb MB, peak RSS / --diff's" "$(ratio "$s" "$d")" 1.5
      done
      if [ "$quick" = 0 ]; then
        awk_ms=$(median_ms "awk '{print}' '$dir/big.s' > '$dir/awk.out'" "rm -f '$dir/awk.out'; $warm")
        mode_row "  awk '{print}'" "$actual" "$awk_ms ms" "$(ratio "$awk_ms" "$pf") of the plain floor" ""
      fi
      rm -f "$dir/renumbered.s" "$dir/awk.out"
      [ "$keep" = 1 ] || rm -rf "$other_dir"
    fi
    rm -f "$dir/big.sss" "$dir/ref.sss"
    [ "$keep" = 1 ] || rm -rf "$dir"
  done
  # How the fresh run grows with the listing: by no more than its input,
  # with a tenth for the noise; its CPU per mark stays flat.
  if [ "$first_size" != "$last_size" ]; then
    grow=$(ratio "$last_size" "$first_size")
    t_ratio=$(ratio "${fresh[$family-$last_size]}" "${fresh[$family-$first_size]}")
    echo "|   $family: t($last_size MB) / t($first_size MB) = $t_ratio, CPU per mark ×$(ratio "${cpu_per_mark[$family-$last_size]}" "${cpu_per_mark[$family-$first_size]}") |"
    target "$family, t($last_size MB) / t($first_size MB)" "$t_ratio" "$(awk -v g="$grow" 'BEGIN { printf "%.2f", g * 1.1 }')"
    [ "${cpu_per_mark[$family-$first_size]}" != - ] &&
      target "$family, CPU per mark at $last_size MB / at $first_size MB" \
        "$(ratio "${cpu_per_mark[$family-$last_size]}" "${cpu_per_mark[$family-$first_size]}")" 1.1
  fi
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
  echo "Start-up, $startup_runs runs on examples/hello.s: weavasm $st ms, cat hello.s > out $sf ms, ratio $(ratio "$st" "$sf")"
  if [ -n "$compare" ]; then
    echo "  compared: $(median_ms "$(loop "$pin '$compare' hello.s 2>/dev/null")") ms"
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
  echo "$units small listings ($listing_kb KiB in all), one process each: weavasm $ut ms, floor $uf ms, ratio $(ratio "$ut" "$uf")"
  if [ -n "$compare" ]; then
    echo "  compared: $(median_ms "for d in '$udir'/u*; do (cd \"\$d\" && $pin '$compare' --dwarf5 unit.s); done") ms"
  fi
  [ "$keep" = 1 ] || rm -rf "$udir"
fi

# The launcher in a build: a CMake project built from scratch with and
# without it, on the same processors, as many jobs as there are.
if [ "$project" -gt 0 ] && have cmake && have gcc; then
  pdir="$work/project-$project"
  rm -rf "$pdir" && mkdir -p "$pdir/src"
  {
    echo "cmake_minimum_required(VERSION 3.16)"
    echo "project(bench C)"
    printf 'add_library(parts STATIC'
    for ((p = 1; p <= project; p++)); do
      "$gen" program "$pdir/gen$p" "$p" $((40 + p % 23)) >/dev/null
      sed "s/\bwork\([0-9]\)/p${p}_work\1/g; s/\btable\b/table$p/g" "$pdir/gen$p/unit.c" > "$pdir/src/part$p.c"
      cp "$pdir/gen$p"/*.h "$pdir/src/"
      printf ' src/part%d.c' "$p"
    done
    echo ")"
  } > "$pdir/CMakeLists.txt"
  configure() { echo "rm -rf '$pdir/b'; cmake -S '$pdir' -B '$pdir/b' -DCMAKE_BUILD_TYPE=RelWithDebInfo $1 > /dev/null"; }
  compile="$pin cmake --build '$pdir/b' -j $threads > /dev/null"
  plain=$(median_ms "$compile" "$(configure "")")
  launched=$(median_ms "$compile" "$(configure "-DCMAKE_C_COMPILER_LAUNCHER='$tool;--launch;--'")")
  [ "$(find "$pdir/b" -name '*.sss' | wc -l)" = "$project" ] ||
    { echo "bench/run.sh: the launched build wrote no listing for some objects" >&2; exit 1; }
  echo
  echo "A CMake project of $project sources (RelWithDebInfo, -j $threads): plain $plain ms, with weavasm --launch $launched ms," \
    "ratio $(ratio "$launched" "$plain")"
  target "the launcher's build / the plain build" "$(ratio "$launched" "$plain")" 1.15
  [ "$keep" = 1 ] || rm -rf "$pdir"
fi

# The tools a user would otherwise reach for, on one compiled unit.
if [ "$quick" = 0 ] && [[ " $families " == *" realistic "* ]]; then
  unit="$work/unit-$funcs-1"
  echo
  echo "On one translation unit ($(( $(stat -c %s "$unit/unit.s") / 1000000 )) MB of listing):"
  echo
  printf '| %s | %s |\n' tool ms --- ---
  (cd "$unit" && gcc -c -g -O2 unit.c -o unit.o)
  printf '| %s | %s |\n' "weavasm unit.s" "$(median_ms "cd '$unit' && '$tool' unit.s 2>/dev/null" "rm -f '$unit/unit.sss'")"
  if have objdump; then
    printf '| %s | %s |\n' "objdump -S -l unit.o" "$(median_ms "cd '$unit' && objdump -S -l unit.o > objdump.out")"
  fi
  if have llvm-objdump; then
    printf '| %s | %s |\n' "llvm-objdump --source unit.o" "$(median_ms "cd '$unit' && llvm-objdump --source unit.o > llvm.out")"
  fi
  printf '| %s | %s |\n' "gcc -c -g -O2 -Wa,-adhln" "$(median_ms "cd '$unit' && gcc -c -g -O2 -Wa,-adhln=adhln.out unit.c -o adhln.o")"
  printf '| %s | %s |\n' "gcc -c -g -O2 (for scale)" "$(median_ms "cd '$unit' && gcc -c -g -O2 unit.c -o plain.o")"
fi

print_targets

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
