#!/usr/bin/env bash
# The CMake package, installed from this build: a two-target project that
# calls weavasm_annotate() is configured, built and rebuilt under Make and
# Ninja. Every object gets its .sss (beside it, or under OUTPUT_DIRECTORY),
# each assembles to its object's code, a launcher the target had still runs,
# and a rebuild annotates only what it compiles again; the build's clean
# removes every listing. Then compiler caches:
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

# The build's clean removes every listing with its object: sources in a
# subdirectory, beside it (../), generated in the binary directory, outside
# both trees, with a space in the name, added after weavasm_annotate(),
# beside the objects and under OUTPUT_DIRECTORY.
mkdir -p clean-proj/sub clean-proj/shared outside
cat > clean-proj/CMakeLists.txt <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(cleaned C CXX)
find_package(weavasm 1 REQUIRED)
configure_file(gen.c.in gen.c COPYONLY)
add_library(top STATIC top.c "my file.c" ${CMAKE_CURRENT_BINARY_DIR}/gen.c ${OUTSIDE}/out.c)
weavasm_annotate(top)
add_subdirectory(sub)
EOF
cat > clean-proj/sub/CMakeLists.txt <<'EOF'
add_executable(app main.cpp ../shared/s.c)
weavasm_annotate(app OUTPUT_DIRECTORY listings)
target_sources(app PRIVATE later.c)
target_link_libraries(app top)
add_library(plain STATIC plain.c)
EOF
for f in top.c "my file.c" gen.c.in sub/later.c shared/s.c sub/plain.c; do
  name=$(basename "$f" | tr -c 'a-z\n' '_')
  printf 'int f_%s(int x) { return x + 1; }\n' "$name" > "clean-proj/$f"
done
printf 'int out_c(int x) { return x * 3; }\n' > outside/out.c
printf 'int main() { return 0; }\n' > clean-proj/sub/main.cpp
for gen in "${generators[@]}"; do
  b="$work/clean-${gen// /-}"
  what="$gen, clean"
  cmake -S clean-proj -B "$b" -G "$gen" -DCMAKE_PREFIX_PATH="$work/prefix" -DOUTSIDE="$work/outside" >"$b.log" 2>&1 &&
    cmake --build "$b" >>"$b.log" 2>&1 || { say "$what: the build failed"; cat "$b.log"; continue; }
  listings=$(find "$b" -name '*.sss' | sort)
  # top: 4 objects beside them; app: 3 under listings; plain: not annotated.
  [ "$(echo "$listings" | grep -c '/CMakeFiles/top.dir/')" = 4 ] || say "$what: top's listings: $listings"
  [ "$(echo "$listings" | grep -c '/listings/')" = 3 ] || say "$what: app's listings: $listings"
  [ "$(echo "$listings" | wc -l)" = 7 ] || say "$what: listings: $listings"
  touch "$b/keep.sss"  # not a listing of the build's: it stays
  cmake --build "$b" --target clean >>"$b.log" 2>&1 || say "$what: clean failed"
  left=$(find "$b" -name '*.sss' ! -name keep.sss)
  [ -z "$left" ] || say "$what: clean left $(echo "$left" | wc -l) of 7 listings: $left"
  [ -z "$(find "$b" -name '*.o')" ] || say "$what: clean left objects"
  [ -f "$b/keep.sss" ] || say "$what: clean removed a file that is no listing"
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
