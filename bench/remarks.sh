#!/usr/bin/env bash
# Times the reading of optimisation records against the default run on the
# listing compiled with them, in one run, side by side.
#
#   bench/remarks.sh [--quick] [--build DIR] [--work DIR] [--funcs N] [--launch-funcs M] [--runs K] [--keep]
#
# The workload generator's program of N functions (1450: a clang record of
# about 100 MB) is compiled once with clang -O2 -g -S
# -fsave-optimization-record (a YAML record) and once with gcc -O3 -g -S
# -fsave-optimization-record -fopt-info-all=FILE (gcc's gzipped JSON and
# its text). For each record it reports, as medians of K runs with a warm
# page cache, the wall time and peak RSS of reading it
# (weavasm_remarks_bench: the process set up as the tool's, a pool of a
# thread per processor, read_record) and of `weavasm --dwarf5` on the
# listing, and their ratio. The target for clang's record: a ratio of at
# most 1.0 (the row says whether it holds); gcc's have none. Then a program
# of M functions (200) compiled to an object under --launch and --launch
# --remarks (clang -O2 -g, gcc -O3, gcc -O3 -g), medians of K runs: the
# target is at most 1.1 times --launch.
# --quick: 30 functions, one run; checks that the bench works (it never
# judges a time). A compiler that is missing skips its rows.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build="$root/build"
work="$root/bench/out"
funcs=1450
launch_funcs=200
runs=5
keep=0
quick=0
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) funcs=30; launch_funcs=30; runs=1; quick=1 ;;
    --build) build=$(cd "$2" && pwd); shift ;;
    --work) work="$2"; shift ;;
    --funcs) funcs="$2"; shift ;;
    --launch-funcs) launch_funcs="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    --keep) keep=1 ;;
    *) echo "bench/remarks.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done

tool="$build/weavasm"
gen="$build/weavasm_workload"
reader="$build/weavasm_remarks_bench"
pin=""
. "$here/lib.sh"
need_built bench/remarks.sh "$tool" "$gen" "$reader"
mkdir -p "$work"
work=$(cd "$work" && pwd)
dir="$work/remarks-$funcs"

mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1e6 }'; }

if [ ! -f "$dir/done" ]; then
  rm -rf "$dir"
  "$gen" program "$dir" 1 "$funcs" >/dev/null
  if have clang; then
    (cd "$dir" && clang -O2 -g -S -fsave-optimization-record unit.c -o clang.s)
  fi
  if have gcc; then
    (cd "$dir" && gcc -O3 -g -S -fsave-optimization-record -fopt-info-all=gcc.optinfo unit.c -o gcc.s)
  fi
  touch "$dir/done"
fi

echo
echo "Optimisation records of the generated program of $funcs functions, medians of $runs:"
echo
printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' record MB "read ms" "read peak KiB" listing "default run ms" \
  "default peak KiB" "ratio (target)"
printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' --- --- --- --- --- --- --- ---
row() {
  local record=$1 listing=$2 target=$3
  [ -f "$dir/$record" ] && [ -f "$dir/$listing" ] || return 0
  "$reader" "$dir/$record" >/dev/null  # it must read, before it is timed
  local rt rk lt lk ratio verdict
  rt=$(median_ms "'$reader' '$dir/$record'")
  rk=$(peak_kb "$dir" "'$reader' '$dir/$record'")
  lt=$(median_ms "cd '$dir' && '$tool' --dwarf5 '$listing'")
  lk=$(peak_kb "$dir" "'$tool' --dwarf5 '$listing'")
  ratio=$(ratio "$rt" "$lt")
  verdict=none
  if [ "$target" != none ]; then
    verdict="at most $target"
    target "reading $record / the default run on its listing" "$ratio" "$target"
  fi
  printf '| %s | %s | %s | %s | %s (%s MB) | %s | %s | %s (%s) |\n' "$record" "$(mb "$dir/$record")" "$rt" "$rk" \
    "$listing" "$(mb "$dir/$listing")" "$lt" "$lk" "$ratio" "$verdict"
}
row clang.opt.yaml clang.s 1.0
row gcc.c.opt-record.json.gz gcc.s none
row gcc.optinfo gcc.s none

# The launcher with and without --remarks, on the same program's compile
# to an object: the listing compile then writes the record and the
# annotation reads it. Target: at most 1.1 times --launch.
# A smaller program of its own: each row compiles it 3 times a run, and
# the record's program takes a minute a compile.
ldir="$work/remarks-launch-$launch_funcs"
if [ ! -f "$ldir/unit.c" ]; then
  rm -rf "$ldir"
  "$gen" program "$ldir" 1 "$launch_funcs" >/dev/null
fi
record_dir=$dir
dir=$ldir
echo
echo "--launch --remarks against --launch, the same compile of $launch_funcs functions, medians of $runs:"
echo
printf '| %s | %s | %s | %s | %s |\n' compile "plain compile ms" "--launch ms" "--launch --remarks ms" "ratio"
printf '| %s | %s | %s | %s | %s |\n' --- --- --- --- ---
launch_row() {
  local cc=$1 flags=$2 note=$3 judged=$4
  have "$cc" || return 0
  local compile="$cc $flags -c unit.c -o unit.o"
  (cd "$dir" && $tool --launch --remarks -- $compile && [ -f unit.sss ] && grep -q '^#; remark: ' unit.sss) ||
    { echo "bench/remarks.sh: --launch --remarks wrote no remarks for $compile" >&2; return 1; }
  local pt lt rt r
  pt=$(median_ms "cd '$dir' && $compile")
  lt=$(median_ms "cd '$dir' && '$tool' --launch -- $compile")
  rt=$(median_ms "cd '$dir' && '$tool' --launch --remarks -- $compile")
  r=$(ratio "$rt" "$lt")
  [ "$judged" = 1 ] && target "--launch --remarks / --launch, $compile" "$r" 1.1
  printf '| `%s`%s | %s | %s | %s | %s |\n' "$compile" "$note" "$pt" "$lt" "$rt" "$r"
}
launch_row clang "-O2 -g" "" 1
launch_row gcc "-O3" "" 1
# gcc with -g is one compile under --launch; with --remarks two, as gcc
# writes the remarks' option into the object. (gcc's listing compile writes
# its -fopt-info text: its JSON record made the compile a third slower.)
launch_row gcc "-O3 -g" " (one compile without --remarks)" 0
print_targets
[ "$keep" = 1 ] || rm -rf "$record_dir" "$ldir"
