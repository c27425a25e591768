#!/usr/bin/env bash
# Runs one end-to-end case against the built binary.
#
#   run_case.sh BINARY CASE_DIR
#
# A case folder holds:
#   before/   the files in the scratch directory before the run (optional)
#   setup.sh  run in the scratch directory before the run (optional)
#   args      the arguments, one per line (absent or empty: none)
#   stdin     what the run reads on its standard input (absent: nothing)
#   after/    files the run must create or change (optional)
#   stdout, stderr, status   what the run must print and return
#                            (absent: nothing, nothing, 0)
# The scratch directory after the run must hold exactly before/ + after/.
set -u
bin=$(readlink -f "$1")
case_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/run" "$work/want"
[ -d "$case_dir/before" ] && cp -a "$case_dir/before/." "$work/run/"
if [ -f "$case_dir/setup.sh" ]; then
  (cd "$work/run" && bash "$case_dir/setup.sh") || { echo "setup failed"; exit 1; }
fi
cp -a "$work/run/." "$work/want/"
[ -d "$case_dir/after" ] && cp -a "$case_dir/after/." "$work/want/"

args=()
if [ -f "$case_dir/args" ]; then
  mapfile -t args < "$case_dir/args"
fi
input=/dev/null
[ -f "$case_dir/stdin" ] && input="$case_dir/stdin"
(cd "$work/run" && timeout 30 "$bin" "${args[@]}" <"$input" >"$work/stdout" 2>"$work/stderr")
status=$?

fail=0
# A JSON output on standard output fits the contract (tests/e2e/common.sh).
if grep -qx -e '--json=-' "$case_dir/args" 2>/dev/null; then
  checked=
  for py in python3 /usr/bin/python3; do
    if command -v "$py" >/dev/null && "$py" -c 'import jsonschema' 2>/dev/null; then
      "$py" "$(dirname "$0")/check_schema.py" "$(dirname "$0")/../../doc/weavasm.schema.json" "$work/stdout" ||
        { echo "the JSON output does not fit doc/weavasm.schema.json"; fail=1; }
      checked=1
      break
    fi
  done
  [ -n "$checked" ] || echo "SKIPPED: no python3 with jsonschema: the JSON output was not checked against its schema"
fi
want_status=0
[ -f "$case_dir/status" ] && want_status=$(cat "$case_dir/status")
if [ "$status" != "$want_status" ]; then
  echo "status: got $status, want $want_status"
  fail=1
fi
for stream in stdout stderr; do
  want_file="$case_dir/$stream"
  [ -f "$want_file" ] || want_file=/dev/null
  if ! cmp -s "$want_file" "$work/$stream"; then
    echo "$stream differs (want, got):"
    diff <(od -c "$want_file") <(od -c "$work/$stream") | head -20
    fail=1
  fi
done
# Compare the trees without opening anything that is not a regular file.
tree() { (cd "$1" && find . -mindepth 1 -printf '%p %y %l\n' | LC_ALL=C sort); }
if ! diff <(tree "$work/want") <(tree "$work/run") >"$work/tree.diff"; then
  echo "files differ (want, got):"
  head -40 "$work/tree.diff"
  fail=1
else
  while read -r name type _; do
    [ "$type" = f ] || continue
    if ! cmp -s "$work/want/$name" "$work/run/$name"; then
      echo "$name differs (want, got):"
      diff "$work/want/$name" "$work/run/$name" | head -40
      fail=1
    fi
  done < <(tree "$work/want")
fi
exit $fail
