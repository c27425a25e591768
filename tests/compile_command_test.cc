// Which compiler commands --launch makes a listing of, and the command that
// makes it: worked out by hand from what gcc does with each option.
#include <gtest/gtest.h>

#include <filesystem>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compile_command.h"
#include "tests/test_util.h"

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

// --remarks: the listing compile writes the record: gcc its text, the
// others their record beside the listing, whatever the build's command says
// of records.
TEST(CompileCommand, TheListingCompileWithItsRecord) {
  struct Case {
    const char* command;
    bool notes;
    const char* listing_compile;
  };
  const Case cases[] = {
      {"gcc -O2 -g -c a.c -o a.o", false, "gcc -O2 -g -S a.c -o L.s -fopt-info-optimized-missed=L.s.opt-info"},
      {"gcc -O2 -g -c a.c -o a.o", true, "gcc -O2 -g -S a.c -o L.s -fopt-info-all=L.s.opt-info"},
      {"ccache x86_64-linux-gnu-g++-12 -c a.cc", false,
       "ccache x86_64-linux-gnu-g++-12 -S a.cc -o L.s -g1 -fopt-info-optimized-missed=L.s.opt-info"},
      {"gcc -fsave-optimization-record -fopt-info-vec=v.txt -fopt-info -c a.c", false,
       "gcc -S a.c -o L.s -g1 -fopt-info-optimized-missed=L.s.opt-info"},
      // gcc's dump options are the build's: its record goes to the text.
      {"gcc -dumpdir /b/ -c a.c", false, "gcc -dumpdir /b/ -S a.c -o L.s -g1 -fopt-info-optimized-missed=L.s.opt-info"},
      {"clang -O2 -c a.c", false, "clang -O2 -S a.c -o L.s -g1 -fsave-optimization-record"},
      {"clang -fsave-optimization-record=bitstream -foptimization-record-file=/b/a.opt -c a.c", false,
       "clang -S a.c -o L.s -g1 -fsave-optimization-record"},
      {"clang -fsave-optimization-record -foptimization-record-passes=inline -c a.c", false,
       "clang -foptimization-record-passes=inline -S a.c -o L.s -g1 -fsave-optimization-record"},
      {"clang -fno-save-optimization-record -c a.c", false, "clang -S a.c -o L.s -g1 -fsave-optimization-record"},
      // A compiler that is neither, nor a link to either (as `cc` may be):
      // the record beside the listing, the dump options left out.
      {"icx -dumpdir /b/ -dumpbase a -dumpbase-ext .c -c a.c", false, "icx -S a.c -o L.s -g1 -fsave-optimization-record"},
      // Its value is no option of its own.
      {"icx -dumpdir -c -c a.c", false, "icx -S a.c -o L.s -g1 -fsave-optimization-record"},
  };
  for (const Case& c : cases) {
    RecordRequest record;
    record.wanted = true;
    record.notes = c.notes;
    EXPECT_EQ(joined(listing_command(words(c.command), "L.s", ReadFile(), record)), c.listing_compile) << c.command;
  }
  EXPECT_EQ(listing_record(words("gcc -c a.c"), "/s/L.s"), "/s/L.s.opt-info");
  EXPECT_EQ(listing_record(words("clang -c a.c"), "/s/L.s"), "");
  EXPECT_EQ(listing_record(words("icx -c a.c"), "/s/L.s"), "");
  // Without a record, the build's own options stay as they were.
  EXPECT_EQ(joined(listing_command(words("gcc -fopt-info -dumpdir /b/ -c a.c"), "L.s")),
            "gcc -fopt-info -dumpdir /b/ -S a.c -o L.s -g1");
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


// Response files, split as gcc 12 splits them (checked by hand against
// gcc -### on each text): white space separates, quotes group and go, a
// backslash takes the next character whatever it is.
TEST(CompileCommand, ResponseFilesAreSplitAsGccSplitsThem) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {" \t\n\r\v\f", {}},
      {"-c a.c", {"-c", "a.c"}},
      {"  -c\n\n a.c \n", {"-c", "a.c"}},
      {"-DA='x y'", {"-DA=x y"}},
      {"\"-DB=a b\" c", {"-DB=a b", "c"}},
      {"-DL=x\"y z\"w", {"-DL=xy zw"}},
      {"a\\ b", {"a b"}},
      {"a\\\\b", {"a\\b"}},
      {"\"a\\\"b\"", {"a\"b"}},
      {"'a\\'b'", {"a'b"}},      // the backslash works inside single quotes too
      {"\"a\\b\"", {"ab"}},      // and before any character
      {"a\\\nb", {"a\nb"}},      // a line feed escaped is kept
      {"'' x", {"", "x"}},       // an empty word
      {"'unclosed x", {"unclosed x"}},
      {"end\\", {"end"}},
  };
  for (const Case& c : cases) EXPECT_EQ(response_file_words(c.text), c.words) << c.text;
  // Past a NUL nothing is read.
  EXPECT_EQ(response_file_words(std::string("a b\0c d", 7)), (std::vector<std::string>{"a", "b"}));
}

// A reader over files kept in memory, as the launcher's reads them from
// the current directory.
ReadFile files(const std::map<std::string, std::string>& contents) {
  return [contents](const std::string& name, std::string& text) {
    const auto it = contents.find(name);
    if (it == contents.end()) return false;
    text = it->second;
    return true;
  };
}

TEST(CompileCommand, ResponseFilesCountAsTheirWords) {
  const ReadFile read = files({{"all", "-c a.c -o obj/a.o"},
                               {"flags", "-O2 -Iinc"},
                               {"outer", "-O2 @inner"},
                               {"inner", "-c\n'src dir/b.c'"},
                               {"self", "@self -c a.c"},
                               {"empty", ""},
                               {"deps", "-MD -MF a.d -c"}});
  const ReadCase cases[] = {
      {"gcc @all", true, "a.c", "obj/a.o"},
      {"gcc @flags -c a.c", true, "a.c", "a.o"},
      {"gcc @outer", true, "src dir/b.c", "b.o"},
      {"gcc @empty -c a.c", true, "a.c", "a.o"},
      {"gcc @deps a.c", true, "a.c", "a.o"},
      {"ccache gcc @all", true, "a.c", "obj/a.o"},
      // A response file names itself: gcc gives up, and so does the reading.
      {"gcc @self", false, "", ""},
      // One that cannot be read is a word as it stands: an input, as gcc
      // takes it.
      {"gcc @missing -c a.c", false, "", ""},
      {"gcc @all b.c", false, "", ""},
  };
  for (const ReadCase& c : cases) {
    const ObjectCompile r = read_compile(words(c.command), read);
    EXPECT_EQ(r.applies, c.applies) << c.command;
    EXPECT_EQ(r.source, c.source) << c.command;
    EXPECT_EQ(r.object, c.object) << c.command;
  }
}

// Dependency options and -save-temps inside a response file never reach
// the listing compile; a response file with nothing to change stays the
// one word, for the compiler to read by its own rules.
TEST(CompileCommand, TheListingCompileOfResponseFiles) {
  const ReadFile read = files({{"deps", "-MD -MF obj/a.d -MT obj/a.o"},
                               {"flags", "-O2 -Iinc"},
                               {"all", "-O2 -c a.c -o obj/a.o"},
                               {"outer", "-g @deps"},
                               {"temps", "-save-temps=obj"},
                               {"o", "-O1 -o"},
                               {"empty", ""}});
  const std::pair<const char*, const char*> cases[] = {
      {"gcc @deps -c a.c -o obj/a.o", "gcc -S a.c -o L.s -g1"},
      {"gcc @flags -c a.c -o obj/a.o", "gcc @flags -S a.c -o L.s -g1"},
      {"gcc @flags @deps -c a.c", "gcc @flags -S a.c -o L.s -g1"},
      {"gcc @all", "gcc -O2 -S a.c -o L.s -g1"},
      {"gcc @outer -c a.c", "gcc -g -S a.c -o L.s"},
      {"gcc @temps -c a.c", "gcc -S a.c -o L.s -g1"},
      // -o at a response file's end takes the next word of the command.
      {"gcc -c a.c @o obj/a.o", "gcc -S a.c -O1 -o L.s"
                                " -g1"},
      {"gcc @empty -c a.c", "gcc -S a.c -o L.s -g1"},
      {"gcc @missing -c a.c", "gcc @missing -S a.c -o L.s -g1"},
  };
  for (const auto& c : cases) EXPECT_EQ(joined(listing_command(words(c.first), "L.s", read)), c.second) << c.first;
}

// Under --out-dir every listing stays inside the directory, whatever the
// object's path: relative to the current directory, or by its whole path.
TEST(CompileCommand, ListingsUnderADirectoryStayInsideIt) {
  struct Case {
    const char* dir;
    const char* name;
    const char* cwd;
    const char* path;
  };
  const Case cases[] = {
      {"L", "a.sss", "/w/p", "L/a.sss"},
      {"L", "obj/deep/a.sss", "/w/p", "L/obj/deep/a.sss"},
      {"L", "./obj//a.sss", "/w/p", "L/obj/a.sss"},
      {"L", "obj/../a.sss", "/w/p", "L/a.sss"},
      {"L", "/w/p/obj/a.sss", "/w/p", "L/obj/a.sss"},
      {"L", "/w/p2/a.sss", "/w/p", "L/w/p2/a.sss"},  // beside the current directory, not in it
      {"L", "../x.sss", "/w/p", "L/w/x.sss"},
      {"L", "../../x.sss", "/w/p", "L/x.sss"},
      {"L", "../../../../x.sss", "/w/p", "L/x.sss"},
      {"L", "/../x.sss", "/w/p", "L/x.sss"},
      {"/out/", "a.sss", "/w/p", "/out/a.sss"},
      {"/", "a.sss", "/w/p", "/a.sss"},
      {"L", "a.sss", "/", "L/a.sss"},
      {"L", "obj/a.sss", "", "L/obj/a.sss"},
      {"L", "../a.sss", "", ""},  // no current directory to tell where that is
  };
  for (const Case& c : cases) EXPECT_EQ(listing_under(c.dir, c.name, c.cwd), c.path) << c.name << " in " << c.cwd;
}

// Which compiles are made once, to the listing, and the two commands that
// stand for such a compile: the compile to the listing, with the build's
// dependency file aimed at the object, and the listing's assembly.
TEST(CompileCommand, OneCompileWhereGccMakesTheSameObject) {
  using V = std::vector<std::string>;
  struct Case {
    V command;
    bool once;
  };
  const Case cases[] = {
      {{"gcc", "-O2", "-g", "-c", "a.c", "-o", "a.o"}, true},
      {{"ccache", "x86_64-linux-gnu-gcc-12", "-g1", "-c", "a.c"}, true},
      {{"/usr/bin/g++", "-ggdb", "-c", "a.cc"}, true},
      {{"gcc", "-O2", "-c", "a.c"}, false},               // no line information of its own
      {{"gcc", "-g", "-g0", "-c", "a.c"}, false},         // taken back
      {{"gcc", "-g", "-gsplit-dwarf", "-c", "a.c"}, false},
      {{"gcc", "-g", "@args", "-c", "a.c"}, false},       // a response file
      {{"gcc", "-g", "-Wp,-MD,a.d", "-c", "a.c"}, false},
      {{"clang", "-g", "-c", "a.c"}, false},
      {{"clang-gcc-compat", "-g", "-c", "a.c"}, false},
      // A name that says neither: what its links lead to.
      {{"bin/cc", "-g", "-c", "a.c"}, true},
      {{"bin/c++", "-g", "-c", "a.cc"}, false},
      {{"bin/cc2", "-g", "-c", "a.c"}, false},
      {{"bin/nothing", "-g", "-c", "a.c"}, false},
  };
  testing::ScratchDir dir;
  std::filesystem::create_directories("bin");
  for (const char* name : {"bin/x86_64-linux-gnu-gcc-12", "bin/clang-15", "bin/cc2"}) {
    testing::write_file(name, "#!/bin/sh\n");
    std::filesystem::permissions(name, std::filesystem::perms::owner_all);
  }
  std::filesystem::create_symlink("x86_64-linux-gnu-gcc-12", "bin/cc");
  std::filesystem::create_symlink("clang-15", "bin/c++");
  for (const Case& c : cases) EXPECT_EQ(compiles_once(c.command), c.once) << c.command[0] << " " << c.command[1];

  EXPECT_EQ(one_compile_command({"ccache", "gcc", "-g", "-MD", "-c", "x.c", "-o", "obj/x.o"}, "/t/l.s", "obj/x.o"),
            (V{"ccache", "gcc", "-g", "-MD", "-S", "x.c", "-o", "/t/l.s", "-MQ", "obj/x.o", "-MF", "obj/x.d"}));
  EXPECT_EQ(one_compile_command({"gcc", "-g", "-MMD", "-MT", "t", "-MF", "d", "-c", "x.c", "-ox.o"}, "l.s", "x.o"),
            (V{"gcc", "-g", "-MMD", "-MT", "t", "-MF", "d", "-S", "x.c", "-o", "l.s"}));
  EXPECT_EQ(one_compile_command({"gcc", "-g", "-c", "x.c", "-save-temps=obj"}, "l.s", "x.o"),
            (V{"gcc", "-g", "-S", "x.c", "-o", "l.s"}));
  EXPECT_EQ(assemble_command({"ccache", "gcc", "-O2", "-g", "-m32", "-Wa,--noexecstack", "-I", "inc", "-B", "/b",
                              "-DX", "-c", "x.c", "-o", "x.o"},
                             "l.s", "x.o"),
            (V{"gcc", "-m32", "-Wa,--noexecstack", "-B", "/b", "-c", "l.s", "-o", "x.o"}));
}

}  // namespace
}  // namespace weavasm
