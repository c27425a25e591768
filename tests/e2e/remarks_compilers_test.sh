#!/usr/bin/env bash
# --remarks on the records gcc and clang write here, for remarks/loops.c: a
# loop that vectorizes (scale, line 9) and one that cannot (chase, line 14:
# each iteration reads what the one before wrote), a call that is inlined
# (square into scale, line 10) and one that is not (slow is noinline, line
# 18). For each compiler:
#   - each of those remarks in the first block of its line in the .sss, under
#     its line's header in the view, in the map's "remarks" (parsed), and the
#     annotated listing assembles to the same object as the listing;
#   - --diff --remarks of a build that vectorizes against one that does not
#     (gcc -O3 against -O3 -fno-tree-vectorize, clang -O2 against -O2
#     -fno-vectorize) names scale's loop, which lost its vectorization, and
#     the table counts it;
#   - --launch --remarks: the object is the plain compile's, byte for byte,
#     the annotated listing has the remarks (gcc's from its -fopt-info
#     text), and no record is left in the build's directory;
#   - records cut short, malformed or huge (20 to 40 MB): one message (none
#     for a huge one that is whole: its remarks once each, counted), status
#     0, and the listing annotated.
# And a remark on a line far past its source: its block has it, in bounded
# memory. A compiler that is missing is skipped, visibly.
#
#   remarks_compilers_test.sh BINARY
. "$(dirname "$0")/common.sh" "$1"
needs python3 as
ran=0

# remarks_at FILE LINE: the remark lines of the first block of LINE of
# loops.c in the annotated listing FILE.
remarks_at() {
  awk -v want="$2" '
    /^#; (  |<<)\[ [0-9]+ \] \("loops.c"\)$/ {
      n = $0; sub(/^#; (  |<<)\[ 0*/, "", n); sub(/ .*/, "", n)
      if (!done && n + 0 == want) { inside = 1; opened = 0; next }
    }
    inside && $0 == "#; " { if (opened) { inside = 0; done = 1 } else opened = 1; next }
    inside && /^#; remark: / { print substr($0, 4) }
  ' "$1"
}

# has TEXT-IN-LINES PATTERN WHAT: fails with WHAT unless a line matches.
has() { grep -qE "$2" <<<"$1" || say "$3 (got: $(head -c 600 <<<"$1"))"; }

check_map() {  # MAP COMPILER: the four remarks in the map's array
  python3 - "$1" "$2" <<'EOF' || say "$2: the map's remarks"
import json, re, sys
m = json.load(open(sys.argv[1]))
files = m["files"]
def there(line, kind, pattern):
    for r in m["remarks"]:
        if files[r["file"]]["name"].endswith("loops.c") and r["line"] == line and r["kind"] == kind \
           and re.search(pattern, r["message"]):
            return True
    print("%s: no %s remark on line %d matching %r" % (sys.argv[2], kind, line, pattern))
    return False
ok = all([there(9, "passed", "vectori"), there(14, "missed", "vectori"),
          there(10, "passed", "[Ii]nlin.*square|square.*inlined"), there(18, "missed", "slow")])
sys.exit(0 if ok else 1)
EOF
}

for cc in gcc clang; do
  if ! command -v "$cc" >/dev/null; then
    echo "SKIPPED for $cc: not installed"
    continue
  fi
  ran=1
  w="$work/$cc"
  mkdir -p "$w"
  cp "$here/remarks/loops.c" "$w/"
  cd "$w" || exit 1
  if [ "$cc" = gcc ]; then
    vec="-O3" novec="-O3 -fno-tree-vectorize" record=vec.c.opt-record.json.gz
    vec_pass="vect: loop vectorized"
    launch_pass="loop vectorized"  # gcc's -fopt-info text names no pass
    assemble() { as -o "$2" "$1"; }
  else
    vec="-O2" novec="-O2 -fno-vectorize" record=vec.opt.yaml
    vec_pass="loop-vectorize: vectorized loop"
    launch_pass=$vec_pass
    assemble() { clang -c -x assembler -o "$2" "$1"; }
  fi
  # shellcheck disable=SC2086
  "$cc" $vec -g -S -fsave-optimization-record -o vec.s loops.c || say "$cc: could not compile loops.c"
  # shellcheck disable=SC2086
  "$cc" $novec -g -S -fsave-optimization-record -o novec.s loops.c || say "$cc: could not compile loops.c"
  [ -f "$record" ] || say "$cc: no record $record beside vec.s"

  # The annotated listing.
  "$bin" --dwarf5 vec.s 2>/dev/null && mv vec.sss plain.sss
  "$bin" --dwarf5 --remarks vec.s 2>err.txt || say "$cc: --remarks failed"
  [ -s err.txt ] && say "$cc: messages: $(cat err.txt)"
  has "$(remarks_at vec.sss 9)" "^remark: $vec_pass" "$cc: scale's loop vectorized, in line 9's block"
  has "$(remarks_at vec.sss 14)" "^remark: missed: .*(vectori|dependence)" "$cc: chase's loop not vectorized, in line 14's block"
  has "$(remarks_at vec.sss 10)" "^remark: .*[Ii]nlin.*square|^remark: inline: 'square' inlined" "$cc: square inlined, in line 10's block"
  has "$(remarks_at vec.sss 18)" "^remark: missed: inline: .*slow" "$cc: slow not inlined, in line 18's block"
  [ -z "$(remarks_at plain.sss 9)" ] || say "$cc: remarks without --remarks"
  grep -v '^#; remark: ' vec.sss | cmp -s - plain.sss || say "$cc: the listing with remarks is more than the plain one and its remarks"
  assemble vec.s vec.o && assemble vec.sss vec-sss.o && cmp -s vec.o vec-sss.o ||
    say "$cc: the listing with remarks does not assemble to the same object"

  # The view: under the line's header.
  view=$("$bin" --dwarf5 --view --remarks -o - vec.s 2>&1)
  has "$(grep -A3 -E '^# loops.c:9: ' <<<"$view" | head -n 4)" "^# remark: $vec_pass" "$cc: the view's line 9"
  has "$(grep -A8 -E '^# loops.c:18: ' <<<"$view" | head -n 9)" "^# remark: missed: inline: .*slow" "$cc: the view's line 18"

  # The map.
  "$bin" --dwarf5 --json=map.json --remarks vec.s 2>/dev/null || say "$cc: --json failed"
  check_map map.json "$cc"
  check_schema map.json || say "$cc: the map with remarks does not fit its schema"
  # The editors' answer: the view's remark lines, each with its source line.
  "$bin" --dwarf5 --at loops.c:9 --view --json=at.json --remarks vec.s 2>/dev/null || say "$cc: --at --remarks failed"
  python3 - at.json "$vec_pass" <<'EOF' || say "$cc: --at --view --json: line 9's remark"
import json, re, sys
d = json.load(open(sys.argv[1]))
rows = [v for v in d["view"] if v["text"].startswith("# remark: ")]
ok = any(re.search(sys.argv[2], v["text"]) and v["asm"] is None and v["line"] == 9
         and d["files"][v["file"]]["name"].endswith("loops.c") for v in rows)
sys.exit(0 if ok else 1)
EOF
  check_schema at.json || say "$cc: the answer with remarks does not fit its schema"

  # Two builds: scale's loop lost its vectorization.
  out=$("$bin" --dwarf5 --diff --remarks vec.s novec.s 2>err.txt)
  status=$?
  [ "$status" = 1 ] || say "$cc: --diff --remarks: status $status"
  [ -s err.txt ] && say "$cc: --diff --remarks: messages: $(cat err.txt)"
  hunk=$(awk '/^@@ scale @@  -[0-9]+ \+[0-9]+ remarks$/ { on = 1; next } /^@@ / { on = 0 } on' <<<"$out")
  has "$(awk '/^loops.c:9 / { on = 1; next } /^loops.c:/ { on = 0 } on' <<<"$hunk")" \
    "^[-~]remark: $vec_pass" "$cc: --diff --remarks names scale's loop on line 9"
  stat=$("$bin" --dwarf5 --diff-stat --remarks vec.s novec.s 2>/dev/null)
  has "$(sed -n '/^OLD  NEW  DELTA  REMARKS$/,$p' <<<"$stat")" "^ *[0-9]+ +[0-9]+ +[-+]?[0-9]+  scale$" \
    "$cc: --diff-stat --remarks counts scale's remarks"
  "$bin" --dwarf5 --diff --json=diff.json --remarks vec.s novec.s >/dev/null 2>&1
  python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
sys.exit(0 if any(r["function"] == "scale" and r["line"] == 9 and r["old"] and "vectori" in r["old"]["message"]
                  for r in d["remarks"]) else 1)' diff.json || say "$cc: the comparison's JSON names scale's loop"
  check_schema diff.json || say "$cc: the comparison with remarks does not fit its schema"

  # The launcher: the build's object as without it (compiled in the same
  # directory: its name is in the object).
  mkdir -p launch && cp loops.c launch/
  # shellcheck disable=SC2086
  (cd launch && "$cc" $vec -g -c -o loops.o loops.c && mv loops.o plain.o) || say "$cc: the plain compile failed"
  # shellcheck disable=SC2086
  (cd launch && "$bin" --launch --remarks -- "$cc" $vec -g -c -o loops.o loops.c) 2>err.txt ||
    say "$cc: --launch --remarks failed"
  [ -s err.txt ] && say "$cc: --launch --remarks: messages: $(cat err.txt)"
  cmp -s launch/plain.o launch/loops.o || say "$cc: --launch --remarks changed the object"
  has "$(remarks_at launch/loops.sss 9)" "^remark: $launch_pass" "$cc: --launch --remarks: line 9's remark"
  has "$(remarks_at launch/loops.sss 18)" "^remark: missed: .*slow" "$cc: --launch --remarks: line 18's remark"
  left=$(cd launch && ls | grep -v -x -E 'loops\.(c|o|sss)|plain\.o')
  [ -z "$left" ] || say "$cc: --launch --remarks left files: $left"

  # Through a compile database: the view has the remarks, from the listing
  # compile's own record, and nothing is left in the build's directory.
  mkdir -p db && cp loops.c db/
  printf '[{"directory":"%s","command":"%s %s -g -c loops.c -o loops.o","file":"loops.c"}]\n' \
    "$w/db" "$cc" "$vec" > db/compile_commands.json
  (cd db && XDG_CACHE_HOME="$w/cache" "$bin" -p . loops.c --remarks --function=scale --view) > db-view.txt \
    2>err.txt || say "$cc: -p --remarks failed: $(cat err.txt)"
  [ -s err.txt ] && say "$cc: -p --remarks: messages: $(cat err.txt)"
  has "$(grep -A3 '^# loops.c:9:' db-view.txt)" "^# remark: $launch_pass" "$cc: -p --remarks: line 9's remark"
  left=$(cd db && ls | grep -v -x -E 'loops\.c|compile_commands\.json')
  [ -z "$left" ] || say "$cc: -p --remarks left files: $left"

  # Records cut short, malformed, huge.
  mkdir -p bad && cp vec.s bad/ && cp loops.c bad/
  size=$(wc -c <"$record")
  for kind in cut garbage huge huge-cut; do
    rm -f bad/vec.opt.yaml bad/vec.c.opt-record.json.gz
    case "$kind" in
      cut) head -c $((size / 2)) "$record" >"bad/$record" ;;
      garbage) printf 'junk\0\001\002' >"bad/$record" ;;
      huge | huge-cut)
        # The record's remarks many times over: clang's 20 MB, gcc's 40 MB
        # of JSON (inflated).
        if [ "$cc" = gcc ]; then
          copies=100
          zcat "$record" >one.json
          python3 -c '
import json, sys
d = json.load(open("one.json"))
d[2] = d[2] * int(sys.argv[2])
json.dump(d, open(sys.argv[1], "w"))' bad/vec.c.opt-record.json.gz "$copies"
        else
          copies=1000
          for i in $(seq "$copies"); do cat "$record"; done >"bad/$record"
        fi
        [ "$kind" = huge-cut ] && truncate -s -10 "bad/$record" ;;
    esac
    (cd bad && "$bin" --dwarf5 --remarks vec.s) 2>err.txt
    status=$?
    [ "$status" = 0 ] || say "$cc: a $kind record: status $status"
    lines=$(wc -l <err.txt)
    if [ "$kind" = huge ]; then
      [ "$lines" = 0 ] || say "$cc: a huge record: messages: $(head -c 300 err.txt)"
      has "$(remarks_at bad/vec.sss 9)" "^remark: $vec_pass.* \($copies times\)$" "$cc: a huge record's remarks, each once"
    else
      [ "$lines" = 1 ] && grep -q "^remarks: $record" err.txt || say "$cc: a $kind record: messages: $(head -c 300 err.txt)"
      grep -v '^#; remark: ' bad/vec.sss | cmp -s - plain.sss && ! grep -q '^#; remark: ' bad/vec.sss ||
        say "$cc: a $kind record: the listing is not the plain one"
    fi
  done
  cd "$work" || exit 1
done

# A record may name any line: one far past its source costs no memory for
# the lines between (the run stays in 100 MB of address space).
mkdir -p "$work/far" && cd "$work/far" || exit 1
printf 'int f(void) { return 1; }\n' >t.c
printf '\t.file 1 "t.c"\n\t.text\n\t.type\tf, @function\nf:\n\t.loc 1 4000000000 0\n\tret\n\t.size\tf, .-f\n' >t.s
printf 't.c:4000000000:1: missed: far away\n' >t.txt
if (ulimit -v 204800 && exec "$bin" t.s) 2>&1 >/dev/null | grep -q Sanitizer; then
  echo "a far line: skipped (a sanitizer build cannot run under ulimit -v)"
else
  (ulimit -v 102400 && exec "$bin" --dwarf5 --remarks=t.txt t.s) 2>/dev/null || say "a far line: the run failed"
  grep -q '^#; remark: missed: far away$' t.sss || say "a far line: its remark is not in its block"
fi
cd "$work" || exit 1

[ "$ran" = 1 ] || { echo "SKIPPED: neither gcc nor clang is installed"; exit 77; }
exit "$fail"
