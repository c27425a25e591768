#!/usr/bin/env bash
# The pages of --html in a real browser (Debian's chromium, headless, driven
# by page_test.mjs through puppeteer-core): a gcc listing compiled here, one
# with a jump table, a C++ listing of the standard library's headers (40 and
# more sources) with the page of one of its functions, a listing whose texts
# are markup, a 20 MB listing, a comparison of two builds, and a listing's
# page with the compiler's remarks. Screenshots go
# to SHOTS. Without chromium, node or the npm
# packages (npm install --prefix tests/browser), the test is skipped,
# visibly.
#
#   browser_test.sh BINARY WORKLOAD_GENERATOR SHOTS
. "$(dirname "$0")/../e2e/common.sh" "$1"
workload=$(readlink -f "$2")
shots=$(mkdir -p "$3" && cd "$3" && pwd)
browser_dir=$(cd "$(dirname "$0")" && pwd)
chromium=$(command -v chromium || command -v chromium-browser || true)
[ -n "$chromium" ] || { echo "SKIPPED: chromium is not installed"; exit 77; }
command -v node >/dev/null || { echo "SKIPPED: node is not installed"; exit 77; }
[ -d "$browser_dir/node_modules/puppeteer-core" ] ||
  { echo "SKIPPED: puppeteer-core is missing (npm install --prefix tests/browser)"; exit 77; }
command -v g++ >/dev/null || { echo "SKIPPED: g++ is needed for this test"; exit 77; }
command -v c++filt >/dev/null || { echo "SKIPPED: c++filt is needed for this test"; exit 77; }
functions="$here/functions"
cd "$work" || exit 1

# A real listing, with its map and its views.
mkdir listing && cp "$functions/prog.cc" "$functions/table.h" listing/
(cd listing && g++ -O1 -g -S -o prog.s prog.cc) || say "g++ could not compile prog.cc"
(cd listing && "$bin" --dwarf5 --json=map.json prog.s && "$bin" --dwarf5 --html=prog.html prog.s &&
  "$bin" --dwarf5 --view -o view-none.txt prog.s &&
  "$bin" --dwarf5 --view --keep=directives -o view-d.txt prog.s &&
  "$bin" --dwarf5 --view --keep=labels -o view-u.txt prog.s &&
  "$bin" --dwarf5 --view --keep=comments -o view-c.txt prog.s) || say "the listing's page or views failed"
# Its names as c++filt demangles them.
c++filt < listing/prog.s > listing/prog-filt.s

# C++ code of many headers: the page, and the page of one function.
mkdir cxx && cp "$browser_dir/words.cc" cxx/
(cd cxx && g++ -std=c++17 -O2 -g -S -o words.s words.cc) || say "g++ could not compile words.cc"
(cd cxx && "$bin" --dwarf5 --html=words.html words.s && "$bin" --dwarf5 --html=main.html --function==main words.s &&
  "$bin" --dwarf5 --json=map.json words.s) || say "the C++ listing's pages failed"

# Sources named alike: each is shown by the shortest tail no other has. And
# C++ names: demangled, but not in a string's text.
mkdir -p names/src names/lib/deep names/other/deep
for f in main.c src/util.h lib/util.h lib/deep/x.h other/deep/x.h src/y.h; do echo "int v;" > "names/$f"; done
{ printf '\t.file\t"main.c"\n\t.text\n'
  n=1; for f in main.c src/util.h lib/util.h lib/deep/x.h other/deep/x.h src/./y.h; do printf '\t.file %d "%s"\n' $n "$f"; n=$((n + 1)); done
  printf '\t.type\tf, @function\nf:\n'
  for n in 2 3 4 5 6 1; do printf '\t.loc %d 1 0\n\tnop\n' $n; done
  printf '\tleaq\t.LC0(%%rip), %%rdi\n\tcall\t_Z3fooi@PLT\n\tret\n\t.size\tf, .-f\n'
  printf '\t.section\t.rodata\n.LC0:\n\t.string\t"_Z3fooi"\n'; } > names/main.s
(cd names && "$bin" --html=main.html main.s) || say "the page of names/main.s failed"

# A listing with a jump table (the targets' program, gcc -O2): its views,
# and the labels its table names, which the page shows under every filter.
mkdir jumps && cp "$here/targets/t.c" jumps/
(cd jumps && gcc -O2 -g -S -o t.s t.c && "$bin" --dwarf5 --html=t.html t.s &&
  "$bin" --dwarf5 --view -o view-none.txt t.s &&
  "$bin" --dwarf5 --view --keep=directives -o view-d.txt t.s &&
  "$bin" --dwarf5 --view --keep=labels -o view-u.txt t.s &&
  "$bin" --dwarf5 --view --keep=comments -o view-c.txt t.s) || say "the jump table's page or views failed"
table_labels=$(sed -n 's/^\t\.long\t\(\.L[0-9]*\)-\.L[0-9]*$/"\1:"/p' jumps/t.s | paste -sd, -)
[ -n "$table_labels" ] || say "gcc -O2 wrote no jump table for t.c"

# Texts that are markup, in the source and in the listing.
mkdir escape
printf '%s\n' '// </script><script>window.__pwned=1</script>' \
  'int f(void) { return "\"&<b>"[0]; }' > escape/esc.c
printf '%s\n' '	.file	"esc.c"' '	.text' '	.file 1 "esc.c"' '	.globl	f' '	.type	f, @function' 'f:' \
  '	.loc 1 2 0' '	movl	$1, %eax # <img src=x onerror="window.__pwned=1">' '	ret' '	.size	f, .-f' > escape/esc.s
(cd escape && "$bin" --html=esc.html esc.s) || say "the page of esc.s failed"

# 20 MB of listing.
mkdir big
"$workload" jumps big 20 >/dev/null || say "the workload generator failed"
(cd big && "$bin" --html=big.html big.s) || say "the page of big.s failed"
big_bytes=$(find big -type f ! -name big.html -printf '%s\n' | awk '{ s += $1 } END { print s }')

# Two builds compared: the text (its - and + lines are the changes, its
# changed pairs one heading's k-th - and + lines) and the page.
mkdir diff && cp "$functions/prog.cc" "$functions/table.h" diff/
(cd diff && g++ -O1 -g -S -o o1.s prog.cc && g++ -O2 -g -S -o o2.s prog.cc) || say "g++ could not compile prog.cc"
(cd diff && "$bin" --dwarf5 --diff o1.s o2.s > diff.txt; [ $? = 1 ] &&
  "$bin" --dwarf5 --diff --json=diff.json o1.s o2.s >/dev/null; [ $? = 1 ] &&
  "$bin" --dwarf5 --diff --html=diff.html o1.s o2.s; [ $? = 1 ]) || say "the comparison failed"
# The text leaves out the instructions of functions one side lacks: the
# page shows them, so they count here.
awk '/^@@ .* @@  added, \+[0-9]+ insns$/ { n = $(NF - 1); sub(/\+/, "", n); for (i = 0; i < n; ++i) print "+" }
     /^@@ .* @@  removed, -[0-9]+ insns$/ { n = $(NF - 1); sub(/-/, "", n); for (i = 0; i < n; ++i) print "-" }
     /^[-+]/ { print }' diff/diff.txt > diff/marks.txt
# The changed pairs the text shows: under one heading, in a run of - and +
# lines, the k-th - line with the k-th + line.
awk 'function flush(  k) { for (k = 0; k < nd && k < ni; ++k) print d[k] "\t" p[k]; nd = ni = 0 }
     /^-/ { if (ni) flush(); d[nd++] = substr($0, 2); next }
     /^\+/ { p[ni++] = substr($0, 2); next }
     { flush() }
     END { flush() }' diff/diff.txt > diff/pairs.txt
# The maps fit the JSON contract.
check_schema "$work/listing/map.json" "$work/diff/diff.json" || say "the JSON maps do not fit their schema"
pairs=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["functions"]))' diff/diff.json)
changed=$(sed -n 's/^@@ \(.*\) @@  -[0-9]* +[0-9]* insns$/\1/p' diff/diff.txt | head -n 1)
[ -n "$changed" ] || say "-O1 and -O2 have no changed function in common"

# The compiler's remarks: gcc's record of a loop it vectorizes (line 9) and
# one it cannot (line 14), in the page's source gutter.
mkdir remarks && cp "$here/remarks/loops.c" remarks/
(cd remarks && gcc -O3 -g -S -fsave-optimization-record loops.c && "$bin" --dwarf5 --remarks --html=loops.html loops.s) ||
  say "the page with remarks failed"

[ "$fail" = 0 ] || exit 1
cat > cases.json <<EOF
{
  "chromium": "$chromium",
  "listing": { "page": "$work/listing/prog.html", "listing": "$work/listing/prog.s", "map": "$work/listing/map.json",
               "demangled": "$work/listing/prog-filt.s",
               "part": "sum_al",
               "views": { "none": "$work/listing/view-none.txt", "d": "$work/listing/view-d.txt",
                          "u": "$work/listing/view-u.txt", "c": "$work/listing/view-c.txt" } },
  "jumps": { "page": "$work/jumps/t.html", "labels": [$table_labels],
             "views": { "none": "$work/jumps/view-none.txt", "d": "$work/jumps/view-d.txt",
                        "u": "$work/jumps/view-u.txt", "c": "$work/jumps/view-c.txt" } },
  "cxx": { "page": "$work/cxx/words.html", "function": "$work/cxx/main.html", "listing": "$work/cxx/words.s",
           "map": "$work/cxx/map.json", "main": "words.cc", "chosen": "main" },
  "names": { "page": "$work/names/main.html",
             "shown": ["main.c", "lib/deep/x.h", "lib/util.h", "other/deep/x.h", "src/util.h", "y.h"],
             "rows": ["\tcall\tfoo(int)@PLT", "\t.string\t\"_Z3fooi\""],
             "written": ["\tcall\t_Z3fooi@PLT", "\t.string\t\"_Z3fooi\""] },
  "escape": { "page": "$work/escape/esc.html",
              "texts": ["</script><script>window.__pwned=1</script>", "<img src=x onerror=\"window.__pwned=1\">",
                        "\"\\\\\"&<b>\""] },
  "big": { "page": "$work/big/big.html", "bytes": $big_bytes },
  "remarks": { "page": "$work/remarks/loops.html", "file": "loops.c",
               "lines": { "9": "remark: vect: loop vectorized", "14": "remark: missed: vect: couldn't vectorize loop" },
               "none": 3 },
  "diff": { "page": "$work/diff/diff.html", "text": "$work/diff/marks.txt", "pairs": "$work/diff/pairs.txt",
            "functions": $pairs,
            "changed": "$changed" }
}
EOF
node "$browser_dir/page_test.mjs" cases.json "$shots" || fail=1
echo "screenshots: $shots"
exit "$fail"
