#!/usr/bin/env bash
# The CMake package, installed from this build: a two-target project that
# calls weavasm_annotate() is configured, built and rebuilt under Make and
# Ninja. Every object gets its .sss (beside it, or under OUTPUT_DIRECTORY),
# each assembles to its object's code, a launcher the target had still runs,
# and a rebuild annotates only what it compiles again. Then compiler caches:
# "weavasm;--launch;--;ccache" as CMAKE_C_COMPILER_LAUNCHER, and the second
# build from scratch is all cache hits, with its listings written.
#
#   cmake_package.sh BINARY BUILD_DIR
. "$(dirname "$0")/common.sh" "$1"
build_dir=$(readlink -f "$2")
needs cmake gcc g++ as objcopy make
cd "$work" || exit 1
cmake --install "$build_dir" --prefix "$work/prefix" >install.log || { cat install.log; exit 1; }
for f in weavasmConfig.cmake weavasmConfigVersion.cmake weavasmAnnotate.cmake; do
  [ -f "prefix/share/cmake/weavasm/$f" ] || say "not installed: share/cmake/weavasm/$f"
done

mkdir proj
cat > proj/CMakeLists.txt <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(demo C CXX)
find_package(weavasm 1 REQUIRED)
add_library(vec STATIC vec.c)
target_compile_options(vec PRIVATE -O2 -g)
# A launcher of its own, which must still run.
set_target_properties(vec PROPERTIES C_COMPILER_LAUNCHER "${CMAKE_CURRENT_SOURCE_DIR}/logged.sh")
weavasm_annotate(vec)
add_executable(app app.cpp)
target_compile_options(app PRIVATE -O1 -g)
target_link_libraries(app vec)
weavasm_annotate(app OUTPUT_DIRECTORY listings OPTIONS --no-repeat)
EOF
cat > proj/vec.c <<'EOF'
int sum(const int* v, int n) {
    int s = 0;
    for (int i = 0; i < n; ++i)
        s += v[i] * 3;
    return s;
}
EOF
cat > proj/app.cpp <<'EOF'
extern "C" int sum(const int* v, int n);
int main() {
    int v[] = {1, 2, 3};
    return sum(v, 3) == 18 ? 0 : 1;
}
EOF
cat > proj/logged.sh <<EOF
#!/bin/sh
echo "\$@" >> "$work/logged.txt"
exec "\$@"
EOF
chmod +x proj/logged.sh

# text OBJECT: its code, as hex
text() { objcopy -O binary --only-section=.text "$1" "$1.text" && od -An -tx1 "$1.text"; }
# stamps DIR: each listing's modification time
stamps() { find "$1" -name '*.sss' -printf '%p %T@\n' | sort; }

generators=("Unix Makefiles")
if command -v ninja >/dev/null; then generators+=(Ninja); else echo "SKIPPED for Ninja: not installed"; fi
for gen in "${generators[@]}"; do
  b="$work/build-${gen// /-}"
  rm -f logged.txt
  cmake -S proj -B "$b" -G "$gen" -DCMAKE_PREFIX_PATH="$work/prefix" >"$b.log" 2>&1 || { say "$gen: configure failed"; cat "$b.log"; continue; }
  cmake --build "$b" >>"$b.log" 2>&1 || { say "$gen: build failed"; cat "$b.log"; continue; }
  "$b/app" || say "$gen: the program is wrong"
  [ -s logged.txt ] && grep -q vec.c logged.txt || say "$gen: the target's own launcher did not run"
  objects=$(cd "$b" && find . -name '*.o' | sort)
  [ "$(echo "$objects" | wc -l)" = 2 ] || say "$gen: objects: $objects"
  for o in $objects; do
    o=${o#./}
    case $o in
      *app.cpp.o) sss="$b/listings/${o%.o}.sss" ;;
      *) sss="$b/${o%.o}.sss" ;;
    esac
    [ -f "$sss" ] || { say "$gen: no listing $sss for $o"; continue; }
    as -o "$sss.o" "$sss" || say "$gen: $sss does not assemble"
    [ "$(text "$sss.o")" = "$(text "$b/$o")" ] || say "$gen: $sss assembles to other code than $o"
  done
  # Change one source: only its listing is made again.
  before=$(stamps "$b")
  sleep 1
  echo '/* changed */' >> proj/vec.c
  cmake --build "$b" >>"$b.log" 2>&1 || say "$gen: rebuild failed"
  after=$(stamps "$b")
  changed=$(diff <(echo "$before") <(echo "$after") | grep '^>' | sed 's/ [0-9.]*$//')
  [ "$(echo "$changed" | sed 's|.*/||')" = "vec.c.sss" ] || say "$gen: the rebuild made again: $changed"
  sed -i '$d' proj/vec.c
done

# A compiler cache in front of the compiler, the listing's compile cached too.
if command -v ccache >/dev/null; then
  export CCACHE_DIR="$work/ccache"
  mkdir cache-proj
  cp proj/vec.c cache-proj/
  printf 'int sum(const int* v, int n);\nint main(void) { int v[] = {1, 2}; return sum(v, 2) != 9; }\n' > cache-proj/main.c
  printf 'cmake_minimum_required(VERSION 3.16)\nproject(cached C)\nadd_executable(app main.c vec.c)\n' > cache-proj/CMakeLists.txt
  launcher="$work/prefix/bin/weavasm;--launch;--;ccache"
  for round in 1 2; do
    rm -rf cached
    ccache -z >/dev/null
    cmake -S cache-proj -B cached -DCMAKE_C_COMPILER_LAUNCHER="$launcher" >cached.log 2>&1 && cmake --build cached >>cached.log 2>&1 ||
      { say "ccache: build $round failed"; cat cached.log; break; }
    stats=$(ccache --print-stats)
    hits=$(echo "$stats" | awk '$1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { s += $2 } END { print s + 0 }')
    misses=$(echo "$stats" | awk '$1 == "cache_miss" { print $2 }')
    uncacheable=$(echo "$stats" | awk '$1 ~ /unsupported|uncacheable/ { s += $2 } END { print s + 0 }')
    [ "$uncacheable" = 0 ] || say "ccache: $uncacheable calls it could not cache in build $round"
    # Two objects, each compiled twice: once for the object, once for its listing.
    if [ "$round" = 2 ]; then
      [ "$hits" = 4 ] && [ "$misses" = 0 ] || say "ccache: the second build had $hits hits and $misses misses"
    fi
    [ "$(find cached -name '*.sss' | wc -l)" = 2 ] || say "ccache: build $round wrote $(find cached -name '*.sss' | wc -l) listings"
  done
else
  echo "SKIPPED for ccache: not installed"
fi
exit "$fail"
