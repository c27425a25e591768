#!/usr/bin/env bash
# -p and --compile-commands with a real compiler: the entry's listing
# compile by the launcher's rules in its directory, a header through an
# entry that includes it (each of the three ways, told in the note), the
# errors with status 1, and the listing cache: a second request compiles
# nothing, a touched or changed input compiles again, --cache=off, the
# XDG and HOME places, the cap, runs at the same time, and the annotated
# listing --launch wrote, used while it is newer than every input. A
# compiler that logs each run tells when a compile happened.
. "$(dirname "$0")/common.sh" "$1"
needs gcc
cd "$work" || exit 1
mkdir -p src build
cat > src/sq.h <<'C'
static inline int square(int x) { return x * x; }
int sum_squares(int n);
C
cat > src/sq.c <<'C'
#include "sq.h"
int sum_squares(int n)
{
    int s = 0;
    for (int i = 0; i < n; ++i)
        s += square(i);
    return s;
}
C
cat > src/util.h <<'C'
static inline int twice(int x) { return x + x; }
C
cat > src/main.c <<'C'
#include "sq.h"
#include "util.h"
int main(void) { return twice(sum_squares(3)) + WHICH; }
C
cat > cclog <<SH
#!/bin/sh
echo "\$*" >> "$work/compiles.log"
exec "\$@"
SH
chmod +x cclog
: > compiles.log
compiles() { wc -l < "$work/compiles.log"; }
# CMake's way (command, whole paths), and Meson's (arguments, relative to
# the directory); main.c twice, the first entry taken.
cat > build/compile_commands.json <<JSON
[
{"directory": "$work/build", "command": "$work/cclog gcc -O1 -DWHICH=1 -o sq.o -c $work/src/sq.c", "file": "$work/src/sq.c"},
{"directory": "$work/build", "arguments": ["$work/cclog", "gcc", "-O1", "-DWHICH=7", "-o", "main.o", "-c", "../src/main.c"],
 "file": "../src/main.c", "output": "main.o"},
{"directory": "$work/build", "arguments": ["gcc", "-DWHICH=9", "-c", "../src/main.c"], "file": "../src/main.c"}
]
JSON
export XDG_CACHE_HOME=$work/xdg

# The view is the launcher's listing compile's: -S, -g1 added, in the
# entry's directory.
(cd build && gcc -O1 -DWHICH=1 -S -g1 -o "$work/by-hand.s" "$work/src/sq.c")
"$bin" --dwarf5 --view --function=sum_squares -o - by-hand.s | tail -n +2 > by-hand.view
"$bin" -p build src/sq.c --function=sum_squares --view > p.view 2>p.err || say "-p --view failed: $(cat p.err)"
[ "$(head -n 1 p.view)" = "# A view of src/sq.c for reading: it does not assemble." ] || say "the title: $(head -n 1 p.view)"
tail -n +2 p.view | cmp -s - by-hand.view || say "-p's view is not the listing compile's: $(diff by-hand.view <(tail -n +2 p.view))"
[ -s p.err ] && say "-p said: $(cat p.err)"
[ "$(compiles)" = 1 ] || say "the first request made $(compiles) compiles"
grep -q -- '-S' compiles.log && grep -q -- '-g1' compiles.log && grep -q -- '-MD -MF' compiles.log ||
  say "the listing compile: $(cat compiles.log)"
# The first entry of main.c: WHICH is 7 there.
"$bin" -p build src/main.c --function=main --view | grep -q '\$7\|, 7\|\$10' ||
  "$bin" -p build src/main.c --json=- | grep -q '"main"' || say "main.c's first entry"
grep -q 'WHICH=7' compiles.log || say "main.c was not compiled by its first entry: $(cat compiles.log)"
# The whole annotated listing, to standard output, and --compile-commands.
"$bin" -p build src/sq.c | grep -q '^#;  0;     return s;$' || say "-p's annotated listing lacks its blocks"
"$bin" --compile-commands=build/compile_commands.json src/sq.c --list-functions | grep -q 'sum_squares' ||
  say "--compile-commands"
ls build | grep -q -v -x -e compile_commands.json && say "the build directory got files: $(ls build)"

# The cache.
n=$(compiles)
"$bin" -p build src/sq.c --function=sum_squares --view | cmp -s - p.view || say "the cached view differs"
[ "$(compiles)" = "$n" ] || say "an unchanged file compiled again"
touch src/sq.h
"$bin" -p build src/sq.c --list-functions >/dev/null
[ "$(compiles)" = $((n + 1)) ] || say "a touched header did not compile again"
sed -i 's/x \* x/x * x + 1/' src/sq.h
"$bin" -p build src/sq.c --at src/sq.c:6 --view --json=- > changed.json
[ "$(compiles)" = $((n + 2)) ] || say "a changed header did not compile again"
"$bin" -p build src/sq.c --list-functions >/dev/null
[ "$(compiles)" = $((n + 2)) ] || say "the changed header compiled again a second time"
# The source written just before the request: kept all the same.
echo '/* saved */' >> src/sq.c && "$bin" -p build src/sq.c --list-functions >/dev/null &&
  "$bin" -p build src/sq.c --list-functions >/dev/null
[ "$(compiles)" = $((n + 3)) ] || say "a source saved just before its request was not kept"
grep -q 'x \* x + 1' changed.json || say "the changed header's text is not shown"
check_schema changed.json || say "-p --at's JSON does not fit its schema"
n=$(compiles)
"$bin" -p build --cache=off src/sq.c --list-functions >/dev/null
"$bin" -p build --cache=off src/sq.c --list-functions >/dev/null
[ "$(compiles)" = $((n + 2)) ] || say "--cache=off did not compile every time"
rm -rf home && mkdir home
(unset XDG_CACHE_HOME; HOME=$work/home "$bin" -p build src/sq.c --list-functions >/dev/null)
ls home/.cache/weavasm/*.s >/dev/null 2>&1 || say "without XDG_CACHE_HOME, nothing in ~/.cache/weavasm"
# A cap smaller than a listing: nothing kept, and the cache stays small.
rm -rf xdg
n=$(compiles)
"$bin" -p build --cache=2K src/sq.c --list-functions >/dev/null
"$bin" -p build --cache=2K src/sq.c --list-functions >/dev/null
[ "$(compiles)" = $((n + 2)) ] || say "a listing past the cap was kept"
size=$(du -sb xdg/weavasm | cut -f1)
[ "$size" -le $((2048 + 4096)) ] || say "the cache holds $size bytes past a 2K cap"
# Runs at the same time, on an empty cache: all right, all alike, and a
# run after them compiles nothing.
rm -rf xdg
for i in 1 2 3 4 5 6 7 8; do
  "$bin" -p build src/sq.c --function=sum_squares --view > "same$i.view" 2>"same$i.err" &
done
wait
for i in 2 3 4 5 6 7 8; do
  cmp -s same1.view "same$i.view" || say "run $i at the same time: $(cat "same$i.err")"
done
n=$(compiles)
"$bin" -p build src/sq.c --function=sum_squares --view | cmp -s - same1.view || say "the view after runs at the same time"
[ "$(compiles)" = "$n" ] || say "after runs at the same time, the file compiled again"

# A header: through an earlier listing compile's dependencies, a source of
# its stem, or the entries' -M.
rm -rf xdg
"$bin" -p build src/util.h --list-functions > util.txt 2> util.err || say "util.h through -M: $(cat util.err)"
grep -q "note: src/util.h has no entry of its own: compiled through $work/src/main.c (its preprocessor's dependency list (-M) names the header)" util.err ||
  say "util.h through -M: $(cat util.err)"
grep -q 'main' util.txt || say "util.h: the listing of main.c"
"$bin" -p build src/util.h --list-functions > /dev/null 2> util.err
grep -q "(an earlier listing compile of it read the header)" util.err || say "util.h from the cache: $(cat util.err)"
"$bin" -p build --cache=off src/sq.h --at src/sq.h:1 --json=- > sq.json 2> sq.err || say "sq.h: $(cat sq.err)"
grep -q "compiled through $work/src/sq.c (a source of the same name stem)" sq.err || say "sq.h: $(cat sq.err)"
grep -q '"name":"sum_squares"' sq.json || say "sq.h:1 is not in sum_squares: $(cat sq.json)"

# The errors: one line (a refusal's, then the "Try" line), status 1 (2
# with --diff, as diff's).
while IFS='|' read -r args want_status want; do
  # shellcheck disable=SC2086
  "$bin" $args > out.txt 2> err.txt
  status=$?
  [ "$status" = "$want_status" ] || say "$args: status $status"
  [ "$(head -n 1 err.txt)" = "$want" ] || say "$args: said '$(cat err.txt)', want '$want'"
  case "$want" in weavasm:*) [ "$(wc -l < err.txt)" = 2 ] ;; *) [ "$(wc -l < err.txt)" = 1 ] ;; esac ||
    say "$args: said '$(cat err.txt)'"
  [ -s out.txt ] && say "$args: wrote $(head -c 200 out.txt)"
done <<TABLE
-p nowhere src/sq.c --view|1|error: nowhere/compile_commands.json: No such file or directory
--compile-commands=src/sq.c src/sq.c|1|error: src/sq.c: Invalid value. (at byte 0)
-p build src/none.c|1|error: src/none.c: no entry in build/compile_commands.json
-p build src/lonely.h|1|error: src/lonely.h: no entry in build/compile_commands.json, and no entry's compile includes it
-p build --cache=big src/sq.c|1|weavasm: invalid --cache 'big' (off, on, or a size such as 500M)
--cache=off src/sq.s|1|weavasm: --cache goes with -p or --compile-commands
-p build --diff src/sq.c src/main.c|2|weavasm: -p compiles one source: not with --diff
TABLE
echo 'int broken(' >> src/sq.c
"$bin" -p build src/sq.c --view > out.txt 2> err.txt
status=$?
[ "$status" = 1 ] || say "a failed compile: status $status"
grep -q 'error: expected' err.txt || say "a failed compile: the compiler's messages are not shown: $(cat err.txt)"
[ "$(tail -n 1 err.txt)" = "error: src/sq.c: the listing compile failed (status 1)" ] || say "a failed compile: $(cat err.txt)"
sed -i '$d' src/sq.c

# The annotated listing --launch wrote is used while newer than every input
# the build's dependency file lists.
rm -rf xdg
cat > build/compile_commands.json <<JSON
[{"directory": "$work/build", "command": "$work/cclog gcc -O1 -MD -MF sq.o.d -o sq.o -c $work/src/sq.c", "file": "$work/src/sq.c"}]
JSON
(cd build && "$bin" --launch -- "$work/cclog" gcc -O1 -MD -MF sq.o.d -o sq.o -c "$work/src/sq.c") || say "--launch failed"
[ -f build/sq.sss ] || say "--launch wrote no sq.sss"
n=$(compiles)
"$bin" -p build src/sq.c --function=sum_squares --view > launched.view || say "-p on the launcher's listing failed"
[ "$(compiles)" = "$n" ] || say "the launcher's listing was not used"
tail -n +2 launched.view | cmp -s - <("$bin" -p build --cache=off src/sq.c --function=sum_squares --view | tail -n +2) ||
  say "the view of the launcher's listing differs"
n=$(compiles)
touch src/sq.h
"$bin" -p build src/sq.c --function=sum_squares --view > /dev/null
[ "$(compiles)" = $((n + 1)) ] || say "a launcher's listing older than an input was used"
exit $fail
