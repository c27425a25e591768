// Which compiler commands --launch makes a listing of, and the command that
// makes it: worked out by hand from what gcc does with each option.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "compiler/compile_command.h"

namespace weavasm {
namespace {

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string joined(const std::vector<std::string>& w) {
  std::string s;
  for (const std::string& x : w) s += (s.empty() ? "" : " ") + x;
  return s;
}

struct ReadCase {
  const char* command;
  bool applies;
  const char* source;
  const char* object;
};

TEST(CompileCommand, OneSourceToOneObjectIsACompile) {
  const ReadCase cases[] = {
      {"gcc -c a.c", true, "a.c", "a.o"},
      {"gcc -O2 -c src/a.cpp -o obj/a.cpp.o", true, "src/a.cpp", "obj/a.cpp.o"},
      {"gcc -c -oobj/x.o x.c", true, "x.c", "obj/x.o"},
      {"g++ -c dir/y.cc", true, "dir/y.cc", "y.o"},  // gcc's default object: no directory
      {"ccache gcc -c a.c -o a.o", true, "a.c", "a.o"},
      {"/usr/bin/ccache /usr/bin/cc -DX -I inc -c a.c -o a.o", true, "a.c", "a.o"},
      {"sccache clang -c a.m", true, "a.m", "a.o"},
      {"./logged.sh ccache /usr/bin/cc -c /src/a.c -o a.o", true, "/src/a.c", "a.o"},
      {"gcc -include pre.h -MD -MF a.d -MT a.o -c a.c -o a.o", true, "a.c", "a.o"},
      {"gfortran -c f.f90", true, "f.f90", "f.o"},
      {"gcc -x c -c a.c", true, "a.c", "a.o"},
      // A value of an option is no input, even when it looks like one.
      {"gcc -MT b.c -c a.c", true, "a.c", "a.o"},
      // Not a compile to an object.
      {"gcc a.c -o prog", false, "", ""},
      {"gcc a.o b.o -o prog", false, "", ""},
      {"gcc -o prog a.o b.o", false, "", ""},
      {"gcc -c a.c b.c", false, "", ""},
      {"gcc -c a.c b.o", false, "", ""},
      {"gcc -E a.c", false, "", ""},
      {"gcc -E -c a.c", false, "", ""},
      {"gcc -M -c a.c", false, "", ""},
      {"gcc -MM -c a.c", false, "", ""},
      {"gcc -S a.c", false, "", ""},
      {"gcc -fsyntax-only -c a.c", false, "", ""},
      {"gcc -flto -c a.c", false, "", ""},
      {"gcc -flto=auto -c a.c", false, "", ""},
      {"clang -emit-llvm -c a.c", false, "", ""},
      {"gcc -c x.s", false, "", ""},
      {"gcc -c x.S", false, "", ""},
      {"gcc -c -", false, "", ""},
      {"gcc -c a.c -o -", false, "", ""},
      {"gcc --version", false, "", ""},
      {"gcc -dumpmachine", false, "", ""},
      {"ccache", false, "", ""},
  };
  for (const ReadCase& c : cases) {
    const ObjectCompile r = read_compile(words(c.command));
    EXPECT_EQ(r.applies, c.applies) << c.command;
    EXPECT_EQ(r.source, c.source) << c.command;
    EXPECT_EQ(r.object, c.object) << c.command;
  }
}

TEST(CompileCommand, TheListingCompile) {
  const std::pair<const char*, const char*> cases[] = {
      {"gcc -O2 -c a.c -o a.o", "gcc -O2 -S a.c -o L.s -g1"},
      {"gcc -g -c a.c", "gcc -g -S a.c -o L.s"},
      {"gcc -ggdb3 -c a.c", "gcc -ggdb3 -S a.c -o L.s"},
      {"gcc -gdwarf-4 -c a.c", "gcc -gdwarf-4 -S a.c -o L.s"},
      {"gcc -g0 -c a.c", "gcc -g0 -S a.c -o L.s"},  // asked for: no lines
      // Options about how debugging information looks ask for none.
      {"gcc -gsplit-dwarf -gz -c a.c", "gcc -gsplit-dwarf -gz -S a.c -o L.s -g1"},
      {"gcc -c -oa.o a.c", "gcc -S -o L.s a.c -g1"},
      {"gcc -MD -MP -MF a.d -MT a.o -MQ q -c a.c -o a.o", "gcc -S a.c -o L.s -g1"},
      {"gcc -MMD -MFa.d -MTa.o -c a.c", "gcc -S a.c -o L.s -g1"},
      {"gcc -Wp,-MD,.a.o.d -Wp,-DX -c a.c", "gcc -Wp,-DX -S a.c -o L.s -g1"},
      {"gcc -save-temps -save-temps=obj -c a.c", "gcc -S a.c -o L.s -g1"},
      {"ccache g++ -std=c++17 -c a.cc -o a.o", "ccache g++ -std=c++17 -S a.cc -o L.s -g1"},
      {"./log.sh /usr/bin/cc -c a.c", "./log.sh /usr/bin/cc -S a.c -o L.s -g1"},
      // A value that looks like an option stays with its option.
      {"gcc -Xclang -c -c a.c", "gcc -Xclang -c -S a.c -o L.s -g1"},
      {"gcc -include -MD -c a.c", "gcc -include -MD -S a.c -o L.s -g1"},
  };
  for (const auto& c : cases) EXPECT_EQ(joined(listing_command(words(c.first), "L.s")), c.second) << c.first;
}

TEST(CompileCommand, TheAnnotatedName) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.o", "a.sss"},
      {"obj/a.c.o", "obj/a.c.sss"},
      {"obj.d/a", "obj.d/a.sss"},
      {"x", "x.sss"},
      {".hidden", ".hidden.sss"},
      {"dir/.o", "dir/.o.sss"},
  };
  for (const auto& c : cases) EXPECT_EQ(annotated_name(c.first), c.second) << c.first;
}

}  // namespace
}  // namespace weavasm
