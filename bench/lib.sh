# Shared by the bench scripts (sourced): timing, peak memory, ratios, and
# the table of targets that each script's rows add to and run.sh prints at
# its end. Needs $runs (how many timed runs), $pin (a taskset prefix, or
# empty) and $work (a scratch directory).

have() { command -v "$1" >/dev/null 2>&1; }

# need_built SCRIPT FILE...: each FILE an executable of the build, else a
# message naming SCRIPT, and status 2.
need_built() {
  local script=$1 b
  shift
  for b in "$@"; do
    [ -x "$b" ] || { echo "$script: build first (cmake --build $(dirname "$b")): no $b" >&2; exit 2; }
  done
}

# median_ms COMMAND [PREPARE]: the median wall time of $runs runs, in
# milliseconds, each after PREPARE (untimed) and with no dirty pages left:
# writeback of earlier runs' output would otherwise land in later timed
# runs, more in the larger ones. hyperfine where it is installed (it takes
# its shell's start-up off), else date around sh -c.
median_ms() {
  local cmd=$1 prep="${2:-true}; sync"
  if have hyperfine && [ "$runs" -gt 1 ]; then
    hyperfine -w 1 -r "$runs" --prepare "$prep" --export-csv "$work/hf.csv" "$cmd" >/dev/null 2>&1 ||
      { echo "bench: failed: $cmd" >&2; return 1; }
    awk -F, 'NR == 2 { printf "%.1f", $(NF - 4) * 1000 }' "$work/hf.csv"  # the command may hold commas
  else
    local times=() i t0 t1
    for ((i = 0; i < runs; i++)); do
      sh -c "$prep"
      t0=$(date +%s%N)
      sh -c "$cmd" >/dev/null 2>&1 || { echo "bench: failed: $cmd" >&2; return 1; }
      t1=$(date +%s%N)
      times+=($(( (t1 - t0) / 1000 )))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] / 1000 }'
  fi
}

# peak_kb DIR COMMAND: the peak RSS of COMMAND run in DIR, in KiB ("-"
# without /usr/bin/time); a status of 1 (a comparison that found changes)
# is not a failure.
peak_kb() {
  if [ -x /usr/bin/time ]; then
    (cd "$1" && /usr/bin/time -f '%M' $pin sh -c "exec $2" 2>&1 >/dev/null | tail -n 1) || true
  else
    echo "-"
  fi
}

# ratio A B: A / B with two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# The targets: each a row of the final table, "name | value | target |
# holds or MISSED". target NAME VALUE LIMIT: VALUE must be at most LIMIT.
targets=()
target() {
  local verdict
  if [ "${quick:-0}" = 1 ]; then
    verdict="not judged at this size"
  else
    verdict=$(awk -v v="$2" -v t="$3" 'BEGIN { print (v + 0 <= t + 0 ? "holds" : "MISSED") }')
  fi
  targets+=("| $1 | $2 | at most $3 | $verdict |")
}

print_targets() {
  [ ${#targets[@]} -gt 0 ] || return 0
  echo
  echo "Targets:"
  echo
  echo "| row | value | target | |"
  echo "| --- | --- | --- | --- |"
  printf '%s\n' "${targets[@]}"
}
