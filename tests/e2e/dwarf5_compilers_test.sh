#!/usr/bin/env bash
# Current compilers' listings with --dwarf5: gcc's and clang's, of a small
# program whose sources use a header from a subdirectory, a directory with a
# non-ASCII name and a file name with a quote. For every listing, run in the
# compilation directory and from another one:
#   - no diagnostics, status 0;
#   - every .loc with a line above 0 gets a block, and every referenced-line
#     row shows the source line its header names;
#   - the annotated listing assembles to the very object file the listing
#     does.
# Then: an md5 mismatch, sources found through --source-dir, a project
# moved away after compiling and annotated from a copy of its tree (DWARF 5
# and 4), and -C on a C++ listing. Compilers that are missing are skipped,
# visibly.
#
#   dwarf5_compilers_test.sh BINARY
. "$(dirname "$0")/common.sh" "$1"
command -v as >/dev/null || { echo "SKIPPED: as is needed for this test"; exit 77; }
compilers=()
for cc in gcc clang; do
  if command -v "$cc" >/dev/null; then compilers+=("$cc"); else echo "SKIPPED for $cc: not installed"; fi
done
[ ${#compilers[@]} -gt 0 ] || { echo "SKIPPED: neither gcc nor clang is installed"; exit 77; }
src="$work/src"
mkdir -p "$src/inc" "$src/Josè" "$work/elsewhere"
cat > "$src/inc/util.h" <<'EOF'
static inline int twice(int x)
{
    return x + x;
}
EOF
cat > "$src/main.c" <<'EOF'
#include <stdio.h>
#include "inc/util.h"

int quoted(int v);
int from_jose(int v);

int main(void)
{
    int s = 0;
    for (int i = 0; i < 10; i++)
        s += twice(i) + quoted(i) + from_jose(i);
    printf("%d\n", s);
    return 0;
}
EOF
cat > "$src/q\"uote.c" <<'EOF'
#include "inc/util.h"

int quoted(int v)
{
    if (v > 3)
        return twice(v) - 1;
    return v;
}
EOF
cat > "$src/Josè/m.c" <<'EOF'
int from_jose(int v)
{
    int r = 0;
    for (int k = 0; k < v; k++)
        r += k * 3;
    return r;
}
EOF

# check CC LISTING DIR: annotates LISTING (a path) from DIR, checks the
# output; CC assembles both (clang's listings need clang's assembler).
check() {
  local cc=$1 listing=$2 dir=$3 out="${2%.s}.sss"
  (cd "$dir" && "$bin" --dwarf5 "$listing" 2>"$work/err.txt")
  local status=$?
  [ "$status" = 0 ] || { say "$listing from $dir: status $status"; return; }
  [ -s "$work/err.txt" ] && say "$listing from $dir: diagnostics: $(head -n 3 "$work/err.txt")"
  local locs blocks
  locs=$(grep -cE '^[[:space:]]*\.loc[[:space:]]+[0-9]+[[:space:]]+0*[1-9]' "$listing")
  blocks=$(grep -cE '^#; (  |<<)\[' "$out")
  [ "$locs" = "$blocks" ] || say "$listing from $dir: $locs .loc lines above line 0, $blocks blocks"
  (cd "$src" && LC_ALL=C awk -f "$here/check_rows.awk" "$out") || say "$listing from $dir: rows differ from the sources"
  "$cc" -c -x assembler -o "$work/a.o" "$listing" && "$cc" -c -x assembler -o "$work/b.o" "$out" ||
    { say "$listing: the assembler failed"; return; }
  cmp -s "$work/a.o" "$work/b.o" || say "$listing from $dir: objects differ"
  rm -f "$out"
}

units=(main.c 'q"uote.c' 'Josè/m.c')
for cc in "${compilers[@]}"; do
  for opt in -O0 -O2; do
    for unit in "${units[@]}"; do
      base=$(basename "$unit" .c)
      listing="$src/$base-$cc$opt.s"
      (cd "$src" && "$cc" -S -g "$opt" "$unit" -o "$listing") || { say "$cc $opt $unit: the compiler failed"; continue; }
      check "$cc" "$listing" "$src"
      # From elsewhere, by the compilation directory the listing names.
      cp "$listing" "$work/elsewhere/"
      check "$cc" "$work/elsewhere/$(basename "$listing")" "$work/elsewhere"
    done
  done
done

# clang records each source's md5: a source changed since is reported once,
# and its blocks are still written.
if command -v clang >/dev/null; then
  (cd "$src" && clang -S -g -O0 main.c -o "$work/md5.s")
  cp "$src/main.c" "$work/main.c.orig"
  printf '/* changed */\n' >> "$src/main.c"
  (cd "$src" && "$bin" --dwarf5 "$work/md5.s" 2>"$work/err.txt")
  [ "$(cat "$work/err.txt")" = 'file name "main.c": differs from the compiled source (md5)' ] ||
    say "md5: [$(cat "$work/err.txt")]"
  grep -q '^#;  0;     int s = 0;$' "$work/md5.sss" || say "md5: the blocks of the changed source are missing"
  cp "$work/main.c.orig" "$src/main.c"
fi

# Sources moved away: found through --source-dir (by name, then by base
# name), and not found without it.
cc=${compilers[0]}
(cd "$src" && "$cc" -S -g -O0 'q"uote.c' -o "$work/moved.s")
mkdir -p "$work/moved/inc"
cp "$src/q\"uote.c" "$work/moved/"
cp "$src/inc/util.h" "$work/moved/inc/"
mv "$src" "$work/src.gone"
(cd "$work" && "$bin" --dwarf5 moved.s 2>err.txt)
# One message per .file line whose source is missing, naming where it was
# looked for; the .loc lines that refer to it say nothing.
grep -q "source not found: .* (looked in: $src, \.)$" "$work/err.txt" || say "moved sources: [$(head -n 2 "$work/err.txt")]"
[ "$(grep -c "source not found" "$work/err.txt")" = "$(wc -l < "$work/err.txt")" ] ||
  say "moved sources: other messages: $(grep -v "source not found" "$work/err.txt" | head -n 2)"
[ "$(wc -l < "$work/err.txt")" -le "$(grep -c '^[[:space:]]*\.file' "$work/moved.s")" ] ||
  say "moved sources: more messages than .file lines"
(cd "$work" && "$bin" --dwarf5 --source-dir=moved moved.s 2>err.txt)
[ -s "$work/err.txt" ] && say "--source-dir: $(head -n 2 "$work/err.txt")"
(cd "$work/moved" && LC_ALL=C awk -f "$here/check_rows.awk" ../moved.sss) || say "--source-dir: rows differ"
mv "$work/src.gone" "$src"

# A project compiled in a directory that is then moved away, its listings
# annotated from a copy of the tree: gcc's and clang's, DWARF 5 and 4, a
# source at the top and one in a subdirectory, a header in another. Every
# block is the one the run in the compilation directory wrote, and nothing
# is said.
proj="$work/build/proj"
mkdir -p "$proj/inc" "$proj/src"
cat > "$proj/inc/util.h" <<'EOF'
static inline int twice(int x)
{
    return x + x;
}
EOF
cat > "$proj/top.c" <<'EOF'
#include "inc/util.h"

int top(int v)
{
    return twice(v) + 1;
}
EOF
cat > "$proj/src/deep.c" <<'EOF'
#include "../inc/util.h"

int deep(int v)
{
    int r = 0;
    for (int k = 0; k < v; k++)
        r += twice(k);
    return r;
}
EOF
moved=()
for cc in "${compilers[@]}"; do
  for dwarf in -g -gdwarf-4; do
    for opt in -O0 -O2; do
      for unit in top.c src/deep.c; do
        listing="$(basename "$unit" .c)-$cc$dwarf$opt.s"
        (cd "$proj" && "$cc" -S "$dwarf" "$opt" "$unit" -o "$listing") || { say "$cc $dwarf $opt $unit: the compiler failed"; continue; }
        (cd "$proj" && "$bin" --dwarf5 -o "${listing%.s}.before" "$listing" 2>"$work/err.txt") || say "$listing, where compiled: status $?"
        [ -s "$work/err.txt" ] && say "$listing, where compiled: $(head -n 2 "$work/err.txt")"
        locs=$(grep -cE '^[[:space:]]*\.loc[[:space:]]+[0-9]+[[:space:]]+0*[1-9]' "$proj/$listing")
        blocks=$(grep -cE '^#; (  |<<)\[' "$proj/${listing%.s}.before")
        [ "$locs" = "$blocks" ] || say "$listing, where compiled: $locs .loc lines above line 0, $blocks blocks"
        moved+=("$listing")
      done
    done
  done
done
mkdir -p "$work/copy"
cp -a "$proj/." "$work/copy/"
mv "$work/build" "$work/build.gone"
for listing in "${moved[@]}"; do
  (cd "$work/copy" && "$bin" --dwarf5 "$listing" 2>"$work/err.txt") || say "$listing from a copy: status $?"
  [ -s "$work/err.txt" ] && say "$listing from a copy: $(head -n 2 "$work/err.txt")"
  cmp -s "$work/copy/${listing%.s}.before" "$work/copy/${listing%.s}.sss" ||
    say "$listing from a copy: blocks differ from the compilation directory's: $(diff "$work/copy/${listing%.s}.before" "$work/copy/${listing%.s}.sss" | head -n 4)"
done
[ "${#moved[@]}" -gt 0 ] || say "no listing was made of the moved project"

# -C on a C++ listing: a demangled name after each mangled label, and the
# same object.
if command -v g++ >/dev/null; then
  cat > "$work/names.cc" <<'EOF'
namespace geo {
struct Point {
    int x, y;
    int sum() const { return x + y; }
};
int area(const Point& a, int scale) { return a.sum() * scale; }
}
int use(int v) { geo::Point p{v, 2}; return geo::area(p, 3); }
EOF
  (cd "$work" && g++ -S -g -O0 names.cc -o names.s)
  (cd "$work" && "$bin" -C --dwarf5 names.s 2>err.txt)
  [ -s "$work/err.txt" ] && say "-C: $(head -n 2 "$work/err.txt")"
  grep -A1 -E '^_ZN3geo4areaERKNS_5PointEi:$' "$work/names.sss" | grep -qx '#; geo::area(geo::Point const&, int)' ||
    say "-C: no demangled name after geo::area's label"
  labels=$(grep -cE '^_Z[A-Za-z0-9_.$]*:' "$work/names.s")
  comments=$(grep -cE '^#; [a-z].*\(' "$work/names.sss")
  [ "$labels" = "$comments" ] || say "-C: $labels mangled labels, $comments names"
  as -o "$work/a.o" "$work/names.s" && as -o "$work/b.o" "$work/names.sss" && cmp -s "$work/a.o" "$work/b.o" ||
    say "-C: objects differ"
  # All together, to standard output, into a reader that stops early (as
  # less does when it quits): the run ends at once, by SIGPIPE or done.
  (cd "$work" && "$bin" --dwarf5 --no-repeat -C -o - names.s 2>err.txt | head -n 3 > head.txt
   echo "${PIPESTATUS[0]}" > status.txt)
  [ "$(wc -l < "$work/head.txt")" = 3 ] || say "-o - | head: $(wc -l < "$work/head.txt") lines"
  case $(cat "$work/status.txt") in 0|141) ;; *) say "-o - | head: status $(cat "$work/status.txt")" ;; esac
  (cd "$work" && "$bin" --dwarf5 --no-repeat -C -o - names.s 2>/dev/null | cmp -s - <("$bin" --dwarf5 --no-repeat -C -o names.out names.s && cat names.out)) ||
    say "-o -: not the bytes of -o FILE"
else
  echo "SKIPPED -C: g++ is not installed"
fi

[ "$fail" = 0 ] && echo "dwarf5 compilers: ok"
exit $fail
