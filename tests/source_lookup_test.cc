#include "index/source_lookup.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "index/lookups_ahead.h"
#include "io/platform.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::ScratchDir;
using testing::write_file;

struct LookupCase {
  const char* what;
  const char* dir;   // the directive's DIR, or ""
  const char* name;  // its NAME
  const char* comp;  // the compilation directory, or ""
  std::vector<const char*> files;  // the files there are (under the scratch directory)
  const char* found;               // the path found, or "(none)"
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

class Lookup : public ::testing::TestWithParam<LookupCase> {};

// The candidates in order: (a) --prefix for an absolute full name, (b) the
// full name, (c) its name relative to the compilation directory where it
// lies there (the relative name it was joined from, or what follows the
// directory), from here, (d) each source directory with the tails of the
// full name, longest first. Every
// case has the file at the place it must win and at every later place.
TEST_P(Lookup, TheFirstCandidateThatIsThereWins) {
  ScratchDir dir;
  const LookupCase& c = GetParam();
  const std::string root = std::filesystem::current_path().string();
  const auto expand = [&](std::string s) {
    for (std::size_t at; (at = s.find("ROOT")) != std::string::npos;) s.replace(at, 4, root);
    return s;
  };
  for (const char* f : c.files) {
    const std::string path = expand(f);
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    write_file(path, "x");
  }
  SourceLookup l;
  l.source_dirs = {"one", "two"};
  // --prefix-strip takes the scratch root's directories and one more.
  l.prefix = expand("ROOT/pre");
  l.prefix_strip = static_cast<unsigned>(std::count(root.begin(), root.end(), '/')) + 1;
  const FoundSource got = l.find(full_source_name(expand(c.dir), expand(c.name), expand(c.comp)));
  platform::close_fd(got.fd);
  EXPECT_EQ(got.found ? got.path : std::string("(none)"), expand(c.found)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Order, Lookup,
    ::testing::Values(
        LookupCase{"a name, from here", "", "a.c", "", {"a.c", "one/a.c"}, "a.c"},
        LookupCase{"the compilation directory before here", "", "a.c", "ROOT/comp",
                   {"comp/a.c", "a.c", "one/a.c"}, "ROOT/comp/a.c"},
        LookupCase{"here, when the compilation directory lacks it", "", "a.c", "ROOT/comp", {"a.c", "one/a.c"},
                   "a.c"},
        LookupCase{"DIR/NAME joined, then to the compilation directory", "inc", "h.h", "ROOT/comp",
                   {"comp/inc/h.h", "inc/h.h"}, "ROOT/comp/inc/h.h"},
        LookupCase{"DIR/NAME from here", "inc", "h.h", "ROOT/comp", {"inc/h.h", "one/inc/h.h"}, "inc/h.h"},
        LookupCase{"an absolute DIR", "ROOT/abs", "h.h", "ROOT/comp", {"abs/h.h", "one/h.h"}, "ROOT/abs/h.h"},
        LookupCase{"an absolute NAME ignores DIR", "inc", "ROOT/abs/h.h", "", {"abs/h.h"}, "ROOT/abs/h.h"},
        LookupCase{"--prefix before the name itself", "", "ROOT/x/y/g.c", "", {"pre/y/g.c", "x/y/g.c"},
                   "ROOT/pre/y/g.c"},
        LookupCase{"--prefix for a name joined to the compilation directory", "", "y/g.c", "ROOT/x",
                   {"pre/y/g.c", "x/y/g.c", "y/g.c"}, "ROOT/pre/y/g.c"},
        LookupCase{"a source directory, the longest tail first", "", "/build/src/lib/k.c", "",
                   {"one/src/lib/k.c", "one/lib/k.c", "one/k.c", "two/src/lib/k.c"}, "one/src/lib/k.c"},
        LookupCase{"a source directory, a shorter tail", "", "/build/src/lib/k.c", "", {"one/lib/k.c", "one/k.c"},
                   "one/lib/k.c"},
        LookupCase{"a source directory, by the base name", "", "/build/src/lib/k.c", "", {"two/k.c"}, "two/k.c"},
        LookupCase{"every tail in the first source directory before the second", "", "src/k.c", "",
                   {"one/k.c", "two/src/k.c"}, "one/k.c"},
        LookupCase{"a relative name joined to a gone directory, in a source directory", "", "lib/k.c", "/gone",
                   {"one/lib/k.c"}, "one/lib/k.c"},
        // Absolute names under the compilation directory are found from
        // here by their place under it, after the name itself.
        LookupCase{"file 0's DIR NAME, from here when the directory is gone", "ROOT/gone", "a.c", "ROOT/gone",
                   {"a.c", "one/a.c"}, "a.c"},
        LookupCase{"file 0's DIR NAME, the compilation directory before here", "ROOT/comp", "a.c", "ROOT/comp",
                   {"comp/a.c", "a.c"}, "ROOT/comp/a.c"},
        LookupCase{"a DIR under the compilation directory, from here", "ROOT/gone/sub", "k.c", "ROOT/gone",
                   {"sub/k.c", "one/k.c"}, "sub/k.c"},
        LookupCase{"a NAME under the compilation directory, from here", "", "ROOT/gone/sub/k.c", "ROOT/gone",
                   {"sub/k.c", "one/k.c"}, "sub/k.c"},
        LookupCase{"--prefix before here", "ROOT/x/y", "g.c", "ROOT/x/y", {"pre/y/g.c", "g.c"}, "ROOT/pre/y/g.c"},
        LookupCase{"not under the compilation directory: never from here", "ROOT/other", "k.c", "ROOT/gone",
                   {"k.c", "two/k.c"}, "two/k.c"},
        LookupCase{"nowhere", "", "missing.c", "ROOT/comp", {}, "(none)"},
        LookupCase{"an empty name", "", "", "", {}, "(none)"}));

TEST(Lookup, CandidatesAreShownByTheirDirectories) {
  SourceLookup l;
  l.source_dirs = {"/srcs"};
  l.prefix = "/pre";
  std::vector<std::string> got;
  for (const Candidate& c : l.candidates(full_source_name("inc", "h.h", "/build")))
    got.push_back(c.path + " in " + c.shown_dir);
  EXPECT_EQ(got, (std::vector<std::string>{"/pre/build/inc/h.h in /pre/build/inc", "/build/inc/h.h in /build/inc",
                                           "inc/h.h in inc", "/srcs/build/inc/h.h in /srcs",
                                           "/srcs/inc/h.h in /srcs", "/srcs/h.h in /srcs"}));
}

TEST(Lookup, UnderTheCompilationDirectoryHereComesAfterTheName) {
  SourceLookup l;
  l.source_dirs = {"/srcs"};
  l.prefix = "/pre";
  std::vector<std::string> got;
  for (const Candidate& c : l.candidates(full_source_name("/build/c", "inc/h.h", "/build/c")))
    got.push_back(c.path + " in " + c.shown_dir);
  EXPECT_EQ(got, (std::vector<std::string>{"/pre/build/c/inc/h.h in /pre/build/c/inc",
                                           "/build/c/inc/h.h in /build/c/inc", "inc/h.h in inc",
                                           "/srcs/build/c/inc/h.h in /srcs", "/srcs/c/inc/h.h in /srcs",
                                           "/srcs/inc/h.h in /srcs", "/srcs/h.h in /srcs"}));
  // Of file 0, whose DIR is the compilation directory: its NAME, shown in
  // ".".
  got.clear();
  for (const Candidate& c : SourceLookup().candidates(full_source_name("/build/c", "a.c", "/build/c")))
    got.push_back(c.path + " in " + c.shown_dir);
  EXPECT_EQ(got, (std::vector<std::string>{"/build/c/a.c in /build/c", "a.c in ."}));
  // Beside it: no more than the name.
  got.clear();
  for (const Candidate& c : SourceLookup().candidates(full_source_name("/build/cc", "a.c", "/build/c")))
    got.push_back(c.path + " in " + c.shown_dir);
  EXPECT_EQ(got, (std::vector<std::string>{"/build/cc/a.c in /build/cc"}));
}

TEST(Lookup, WhatIsNoRegularFileIsPassedOver) {
  ScratchDir dir;
  std::filesystem::create_directories("comp/a.c");
  write_file("a.c", "x");
  SourceLookup l;
  const FoundSource got = l.find(full_source_name("", "a.c", "comp"));
  platform::close_fd(got.fd);
  EXPECT_TRUE(got.found);
  EXPECT_EQ(got.path, "a.c");
}

// Answers looked up ahead: each name once, only the very name asked for
// (outside a compilation directory), each answer once, at most as many as
// allowed; a descriptor not taken is closed with the answers.
TEST(LookupsAhead, AnswersEachNameOnceAndClosesWhatIsNotTaken) {
  ScratchDir dir;
  write_file("a.c", "a\n");
  write_file("b.c", "b\n");
  write_file("c.c", "c\n");
  SourceLookup lookup;
  const std::size_t free_before = platform::descriptors_free();
  int taken_fd = -1;
  {
    // Sorted, "gone.c" is past the four allowed: never looked up.
    LookupsAhead ahead(lookup, {"b.c", "a.c", "gone.c", "a.c", "c.c", "aa_gone.c"}, 4);
    ASSERT_EQ(ahead.count(), 4u);
    for (std::size_t i = 0; i < ahead.count(); ++i) ahead.look(i);
    EXPECT_EQ(platform::descriptors_free(), free_before - 3);  // a.c, b.c and c.c, open

    FoundSource found;
    ASSERT_TRUE(ahead.take(SourceName{"a.c", ""}, found));
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.path, "a.c");
    ASSERT_GE(found.fd, 0);
    taken_fd = found.fd;
    FoundSource again;
    EXPECT_FALSE(ahead.take(SourceName{"a.c", ""}, again));  // taken before
    EXPECT_FALSE(ahead.take(SourceName{"./a.c", ""}, again));  // another spelling
    EXPECT_FALSE(ahead.take(SourceName{"/build/b.c", "b.c"}, again));  // under a compilation directory
    EXPECT_FALSE(ahead.take(SourceName{"gone.c", ""}, again));  // not looked up
    FoundSource missing;
    ASSERT_TRUE(ahead.take(SourceName{"aa_gone.c", ""}, missing));
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(missing.fd, -1);
  }
  // b.c's and c.c's descriptors went with the answers; a.c's is the taker's.
  EXPECT_EQ(platform::descriptors_free(), free_before - 1);
  EXPECT_NE(::fcntl(taken_fd, F_GETFD), -1);
  platform::close_fd(taken_fd);
  EXPECT_EQ(platform::descriptors_free(), free_before);
}

// Lexically normal names, written by hand, then against std::filesystem's
// rule (and the two changes made to what it gives: "." is "", no '/' at the
// end) over every name of up to five characters of "a", "." and "/".
TEST(Lookup, LexicallyNormalIsTheLibrarysRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.c", "a.c"},          {"src/a.c", "src/a.c"},   {"/usr/include/x.h", "/usr/include/x.h"},
      {"./a.c", "a.c"},        {"a/./b", "a/b"},         {"a//b", "a/b"},
      {"a/", "a"},             {"/usr/bin/../lib", "/usr/lib"}, {"../a", "../a"},
      {"/..", "/"},            {"a/..", ""},             {".", ""},
      {"", ""},                {"/", "/"},               {"a/b/..", "a"},
      {"..a/b", "..a/b"},      {".hidden/x", ".hidden/x"}, {"a/.b", "a/.b"},
      {"a/b.", "a/b."},        {"a/...", "a/..."},       {"//a", "/a"}};
  for (const auto& c : cases) EXPECT_EQ(lexically_normal(c.first), c.second) << '"' << c.first << '"';

  const auto library = [](const std::string& p) {
    std::string out = std::filesystem::path(p).lexically_normal().string();
    if (out == ".") return std::string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
  };
  std::vector<std::string> names = {""};
  for (std::size_t from = 0, len = 1; len <= 5; ++len) {
    const std::size_t to = names.size();
    for (std::size_t i = from; i < to; ++i)
      for (const char ch : {'a', '.', '/'}) names.push_back(names[i] + ch);
    from = to;
  }
  for (const std::string& n : names) ASSERT_EQ(lexically_normal(n), library(n)) << '"' << n << '"';
}

}  // namespace
}  // namespace weavasm
