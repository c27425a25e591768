// The compile database: its commands split as a shell splits them, its
// entries read as CMake, Meson and Bear write them, a file's entries found,
// and the dependency lists of gcc's -M read.
#include "compiler/compile_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/failure.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::ScratchDir;
using testing::write_file;

// Checks the splitting of command lines, the reading of make-style dependency lists, and the
// CompileDatabase filled from a JSON file. The two splitters run from tables of text and expected
// words, compared as whole vectors, so order and empty words count. The database tests set up a
// ScratchDir, write db.json under a relative name, read it with "/cwd" as the base for relative
// directories, and then query it by file, stem or nearness. Bad input has to come back as a
// Failure carrying the file's name and a reason.
struct WordsCase {
  const char* command;
  std::vector<std::string> words;
};

class CommandWords : public ::testing::TestWithParam<WordsCase> {};

// Blanks alone give no words, while '' gives one empty word. Quotes in the middle of a word do not
// split it: a"b c"d is the single word ab cd. Inside double quotes \" loses its backslash, but \n
// keeps both characters.
TEST_P(CommandWords, SplitAsAShellDoes) { EXPECT_EQ(command_words(GetParam().command), GetParam().words); }

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandWords,
    ::testing::Values(WordsCase{"/usr/bin/cc   -O1 -o a.o -c /s/a.c", {"/usr/bin/cc", "-O1", "-o", "a.o", "-c", "/s/a.c"}},
                      WordsCase{"", {}}, WordsCase{"  \t ", {}},
                      WordsCase{"cc -DNAME=\\\"x\\\" -c a.c", {"cc", "-DNAME=\"x\"", "-c", "a.c"}},
                      WordsCase{"cc '-DA=a b' -c a.c", {"cc", "-DA=a b", "-c", "a.c"}},
                      WordsCase{"cc \"-DA=\\\"q\\\" \\n\" -c", {"cc", "-DA=\"q\" \\n", "-c"}},
                      WordsCase{"cc -I/my\\ dir a.c", {"cc", "-I/my dir", "a.c"}},
                      WordsCase{"cc ''", {"cc", ""}},
                      WordsCase{"cc a\"b c\"d", {"cc", "ab cd"}}));

struct DepsCase {
  const char* text;
  std::vector<std::string> inputs;
};

class DependencyList : public ::testing::TestWithParam<DepsCase> {};

// "/b" is the directory that relative inputs are joined to, with dots resolved: ../src/x.c gives
// /src/x.c, since the .. takes off b. Absolute names stay as they are. The target before the colon
// is no input, so "x.o:" alone gives an empty list.
TEST_P(DependencyList, ReadAsMakeReadsIt) { EXPECT_EQ(dependency_list(GetParam().text, "/b"), GetParam().inputs); }

INSTANTIATE_TEST_SUITE_P(
    Cases, DependencyList,
    ::testing::Values(DepsCase{"x.o: x.c /usr/include/stdio.h a.h\n", {"/b/x.c", "/usr/include/stdio.h", "/b/a.h"}},
                      DepsCase{"x.s: ../src/x.c \\\n /usr/include/a.h \\\n  b.h\n", {"/src/x.c", "/usr/include/a.h", "/b/b.h"}},
                      DepsCase{"x.o: my\\ file.c c$$d.h\n", {"/b/my file.c", "/b/c$d.h"}},
                      // -MP's phony targets after the first rule add nothing.
                      DepsCase{"x.o: x.c a.h\n\na.h:\n", {"/b/x.c", "/b/a.h"}},
                      DepsCase{"x.o: x.c \\\r\n a.h\r\n", {"/b/x.c", "/b/a.h"}}, DepsCase{"", {}},
                      DepsCase{"x.o:\n", {}}));

TEST(CompileDatabase, ReadsEveryWayAnEntryIsWritten) {
  ScratchDir dir;
  write_file("db.json",
             "[{\"directory\": \"/w/build\", \"command\": \"/usr/bin/cc -O2 -o a.o -c /w/src/a.c\", \"file\": \"/w/src/a.c\"},\n"
             " {\"directory\": \"/w/build\", \"arguments\": [\"cc\", \"-c\", \"../src/b.c\"], \"file\": \"../src/b.c\","
             "  \"output\": \"b.o\"},\n"
             " {\"directory\": \"sub\", \"arguments\": [\"cc\", \"-c\", \"c.c\"], \"file\": \"c.c\"},\n"
             " {\"directory\": \"/w/build\", \"command\": \"cc -DTWO -c /w/src/a.c\", \"file\": \"/w/src/a.c\"}]\n");
  CompileDatabase db;
  db.read("db.json", "/cwd");
  ASSERT_EQ(db.entries().size(), 4u);
  const CompileEntry& b = db.entries()[1];
  EXPECT_EQ(b.file, "/w/src/b.c");
  EXPECT_EQ(b.output, "/w/build/b.o");
  EXPECT_EQ(b.words(), (std::vector<std::string>{"cc", "-c", "../src/b.c"}));
  // A relative directory is the database's directory's.
  EXPECT_EQ(db.entries()[2].directory, "/cwd/sub");
  EXPECT_EQ(db.entries()[2].file, "/cwd/sub/c.c");
  // Several entries of a file: all of them, in order.
  const std::vector<const CompileEntry*> a = db.entries_of("/w/src/a.c");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0]->words()[1], "-O2");
  EXPECT_EQ(a[1]->words()[1], "-DTWO");
  EXPECT_TRUE(db.entries_of("/w/src/nope.c").empty());
  // This entry has no "output", so its object comes from the -o a.o of its command, joined to its
  // directory. For b it is the other way round: its words have no -o, and "output" gives the name.
  EXPECT_EQ(object_of(*a[0]), "/w/build/a.o");
  EXPECT_EQ(object_of(b), "/w/build/b.o");
}

TEST(CompileDatabase, AHeadersSameStemSourcesBesideItFirst) {
  ScratchDir dir;
  // The source in another directory stands first, so returning the entries in database order would
  // fail the checks below.
  write_file("db.json",
             "[{\"directory\": \"/w\", \"command\": \"cc -c /w/other/sq.cc\", \"file\": \"/w/other/sq.cc\"},"
             " {\"directory\": \"/w\", \"command\": \"cc -c /w/src/main.c\", \"file\": \"/w/src/main.c\"},"
             " {\"directory\": \"/w\", \"command\": \"cc -c /w/src/sq.c\", \"file\": \"/w/src/sq.c\"}]");
  CompileDatabase db;
  db.read("db.json", "/cwd");
  const std::vector<const CompileEntry*> stem = db.same_stem("/w/src/sq.h");
  ASSERT_EQ(stem.size(), 2u);
  EXPECT_EQ(stem[0]->file, "/w/src/sq.c");
  EXPECT_EQ(stem[1]->file, "/w/other/sq.cc");
  // No entry has the stem x. Both main.c and sq.c lie in the header's directory, and the one
  // earlier in the database comes first.
  EXPECT_EQ(db.nearest("/w/src/x.h")[0]->file, "/w/src/main.c");
}

TEST(CompileDatabase, WhatIsNoDatabaseIsRefusedWithWhy) {
  ScratchDir dir;
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "The document is empty. (at byte 0)"},
      {"[{\"directory\": \"/w\", \"file\": \"a.c\"", "Missing a comma or '}' after an object member. (at byte 34)"},
      {"{}", "not a compile database: no list of entries"},
      {"[1]", "entry 1 has no object"},
      {"[{\"file\": \"a.c\", \"command\": \"cc\"}]", "entry 1 has no \"directory\""},
      {"[{\"directory\": \"/w\", \"file\": \"a.c\", \"command\": \"cc\"}, {\"directory\": \"/w\", \"command\": \"cc\"}]",
       "entry 2 has no \"file\""},
      {"[{\"directory\": \"/w\", \"file\": \"a.c\", \"arguments\": []}]", "entry 1 has no \"arguments\" or \"command\""},
  };
  // Entries are numbered from 1 in the reasons, byte offsets from 0: the unfinished object is 34
  // bytes long, so byte 34 is just past its end.
  for (const auto& c : cases) {
    write_file("db.json", c.text);
    CompileDatabase db;
    try {
      db.read("db.json", "/cwd");
      ADD_FAILURE() << c.text << ": read";
    } catch (const Failure& f) {
      EXPECT_EQ(std::string(f.what()), "db.json") << c.text;
      EXPECT_EQ(f.reason(), c.why) << c.text;
    }
  }
  // Nested deeper than any stack would hold a recursive reader's calls.
  const std::size_t deep = 1000000;
  // The outermost list holds one element, itself a list, so the reason is the same as for "[1]".
  write_file("db.json", std::string(deep, '[') + std::string(deep, ']'));
  try {
    CompileDatabase deep_db;
    deep_db.read("db.json", "/cwd");
    ADD_FAILURE() << "a database nested " << deep << " deep: read";
  } catch (const Failure& f) {
    EXPECT_EQ(f.reason(), "entry 1 has no object");
  }
  CompileDatabase db;
  EXPECT_THROW(db.read("missing.json", "/cwd"), Failure);
}

TEST(CompileDatabase, ADirectoryNamesItsCompileCommands) {
  ScratchDir dir;
  write_file("db.json", "[]");
  // Both spellings give a single slash. This test makes no build directory, whereas db.json exists
  // as a file and is returned unchanged.
  EXPECT_EQ(database_in("build"), "build/compile_commands.json");
  EXPECT_EQ(database_in("build/"), "build/compile_commands.json");
  EXPECT_EQ(database_in("db.json"), "db.json");
}

}  // namespace
}  // namespace weavasm
