// Patterns that choose functions (--function): the case rule of plain text,
// regular expressions as RE2 runs them and what is refused, and the
// closest-names search, against a plain edit-distance table.
#include "functions/function_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "driver/run.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::Capture;
using testing::ScratchDir;
using testing::write_file;

TextArena names;

Function with_name(const std::string& name) { return Function::named(names, name); }

// A list of functions of these names.
void add(Functions& fs, std::initializer_list<std::string> list) {
  for (const std::string& n : list) fs.emplace_back(with_name(n));
}

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};
std::ostream& operator<<(std::ostream& os, const MatchCase& c) {
  return os << c.pattern << " on " << c.name;
}

class PatternMatches : public ::testing::TestWithParam<MatchCase> {};

TEST_P(PatternMatches, AsTheKindSays) {
  const MatchCase& c = GetParam();
  FunctionPattern p;
  std::string why;
  ASSERT_TRUE(p.parse(c.pattern, why)) << why;
  EXPECT_EQ(p.matches(with_name(c.name)), c.matches);
}

// Plain text ignores case only when it has no capital, A to Z both counted.
INSTANTIATE_TEST_SUITE_P(CaseRule, PatternMatches,
                         ::testing::Values(MatchCase{"zap", "Zap", true}, MatchCase{"zap", "ZAP", true},
                                           MatchCase{"z", "Zeta", true}, MatchCase{"zeta", "ZETA", true},
                                           MatchCase{"Zap", "Zap", true}, MatchCase{"Zap", "zap", false},
                                           MatchCase{"Z", "Zeta", true}, MatchCase{"Z", "zeta", false},
                                           MatchCase{"xZ", "xZ", true}, MatchCase{"xZ", "xz", false},
                                           MatchCase{"A", "A", true}, MatchCase{"A", "a", false},
                                           MatchCase{"a", "A", true}, MatchCase{"@[", "@[", true},
                                           MatchCase{"@[", "@{", false}));

// egrep's syntax on bytes, with case; Perl's classes and word boundaries.
INSTANTIATE_TEST_SUITE_P(
    Regex, PatternMatches,
    ::testing::Values(MatchCase{"/^add\\(/", "add(int, int)", true}, MatchCase{"/^add\\(/", "madd(int)", false},
                      MatchCase{"/push_(back|front)$/", "std::vector<int>::push_back", true},
                      MatchCase{"/Zap/", "zap", false}, MatchCase{"/zap/", "Zap", false},
                      MatchCase{"/[[:digit:]]{3}/", "f123", true}, MatchCase{"/[[:digit:]]{3}/", "f12", false},
                      MatchCase{"/_\\d+$/", "beta_12", true}, MatchCase{"/\\bparse\\b/", "parse(char const*)", true},
                      MatchCase{"/\\bparse\\b/", "parser()", false}, MatchCase{"/x|/", "anything", true},
                      MatchCase{"/a{3}/", "baab", false}, MatchCase{"/a{2,3}b/", "baab", true},
                      // what takes a backtracking engine exponential time
                      MatchCase{"/(a+)+c/", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", false},
                      MatchCase{"/^(a|aa)+$/", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", false},
                      MatchCase{"/^(a|aa)+b$/", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", true},
                      // one byte is one character: é is two
                      MatchCase{"/^caf..$/", "caf\xc3\xa9", true}, MatchCase{"/^caf.$/", "caf\xc3\xa9", false},
                      MatchCase{"/caf\xc3\xa9/", "caf\xc3\xa9()", true}));

// The case rule as the binary runs it: a capital Z makes the case count.
TEST(PatternCase, ChoosesFunctionsInTheRun) {
  ScratchDir dir;
  std::string listing = "\t.text\n";
  for (const char* f : {"zap", "Zap", "ZAP_Z", "size"})
    listing += std::string("\t.globl\t") + f + "\n\t.type\t" + f + ", @function\n" + f + ":\n\tret\n\t.size\t" + f +
               ", .-" + f + "\n";
  write_file("x.s", listing);
  struct Case {
    const char* pattern;
    std::vector<std::string> chosen;
  };
  const Case cases[] = {
      {"Zap", {"Zap"}}, {"Z", {"Zap", "ZAP_Z"}}, {"zap", {"zap", "Zap", "ZAP_Z"}}, {"z", {"zap", "Zap", "ZAP_Z", "size"}},
      {"/Z$/", {"ZAP_Z"}},
  };
  for (const Case& c : cases) {
    const std::string option = std::string("--function=") + c.pattern;
    const char* argv[] = {"weavasm", "--list-functions", option.c_str(), "x.s"};
    Capture out, err;
    EXPECT_EQ(run(4, argv, out.file(), err.file()), exit_ok) << c.pattern << ": " << err.text();
    // Each line ends with the function's name.
    std::vector<std::string> names;
    const std::string text = out.text();
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = text.substr(at, end - at);
      names.push_back(line.substr(line.rfind(' ') + 1));
    }
    EXPECT_EQ(names, c.chosen) << c.pattern;
  }
}

// Refused patterns, through the run as the binary has it: one line saying
// why, status 1, no output.
struct RefusedCase {
  std::string pattern;
  std::string why;
};
std::ostream& operator<<(std::ostream& os, const RefusedCase& c) { return os << c.pattern.substr(0, 40); }

class RefusedPattern : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedPattern, SaysWhyWithStatus1) {
  const RefusedCase& c = GetParam();
  ScratchDir dir;
  write_file("x.s", "\t.text\n\t.globl\tf\n\t.type\tf, @function\nf:\n\tret\n\t.size\tf, .-f\n");
  const std::string option = "--function=" + c.pattern;
  for (const char* report : {"--list-functions", "--view"}) {
    const char* argv[] = {"weavasm", option.c_str(), report, "x.s"};
    Capture out, err;
    EXPECT_EQ(run(4, argv, out.file(), err.file()), exit_failure) << report;
    const std::string want =
        "weavasm: invalid --function '" + c.pattern + "': " + c.why + "\nTry 'weavasm --help' for more information.\n";
    // Shown by their ends when they differ: the patterns may be long.
    const auto end = [](const std::string& s) { return s.substr(s.size() > 300 ? s.size() - 300 : 0); };
    const std::string got = err.text();
    EXPECT_TRUE(got == want) << report << ":\n got ..." << end(got) << "\nwant ..." << end(want);
    EXPECT_EQ(out.text(), "") << report;
  }
  EXPECT_FALSE(testing::file_exists("x.sss"));
}

std::string repeated(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

const char* const too_many = " (counts go up to 1000, nested counts multiplied together)";

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedPattern,
    ::testing::Values(
        RefusedCase{"/(a*)*\\1b/", "backreferences such as \\1 are not supported (a pattern must match in linear time)"},
        RefusedCase{"/((a*)*)*\\2\\1b/",
                    "backreferences such as \\2 are not supported (a pattern must match in linear time)"},
        RefusedCase{"/(x)\\9/", "backreferences such as \\9 are not supported (a pattern must match in linear time)"},
        RefusedCase{"/a{1,1000}{1,1000}/", "invalid repetition size: {1,1000}" + std::string(too_many)},
        RefusedCase{"/a{1001}/", "invalid repetition size: {1001}" + std::string(too_many)},
        RefusedCase{"/(a{100}){100}/", "invalid repetition size: {100}" + std::string(too_many)},
        RefusedCase{"/a{2,1}/", "invalid repetition size: {2,1}"},
        RefusedCase{"/a(/", "missing ): a("}, RefusedCase{"/[z-a]/", "invalid character class range: z-a"},
        RefusedCase{"//", "an empty regular expression"},
        // a million characters to match, one instruction each
        RefusedCase{"/" + repeated("(x{1000})", 1000) + "/", "the expression is too large (a pattern may use 8 MiB)"}));

// The closest names, against the table the search stands for: the fewest
// edits that make the first closest_needle_limit bytes of the pattern
// appear in the name, ignoring A to Z's case; then the shorter name, then
// the earlier; each name once.
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t table_edits(const std::string& needle, const std::string& hay) {
  std::vector<std::size_t> row(needle.size() + 1), next(needle.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  std::size_t best = row.back();
  for (char h : hay) {
    next[0] = 0;
    for (std::size_t i = 1; i <= needle.size(); ++i)
      next[i] = std::min({row[i - 1] + (folded(needle[i - 1]) == folded(h) ? 0 : 1), row[i] + 1, next[i - 1] + 1});
    row.swap(next);
    best = std::min(best, row.back());
  }
  return best;
}

std::vector<std::string> table_closest(const Functions& fs, std::string needle, std::size_t n) {
  if (!needle.empty() && needle[0] == '=') needle.erase(0, 1);
  if (needle.size() >= 2 && needle.front() == '/' && needle.back() == '/') needle = needle.substr(1, needle.size() - 2);
  needle = needle.substr(0, closest_needle_limit);
  std::vector<std::size_t> order(fs.size()), edits(fs.size());
  for (std::size_t i = 0; i < fs.size(); ++i) edits[i] = table_edits(needle, std::string(fs[i].demangled()));
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return edits[a] != edits[b] ? edits[a] < edits[b] : fs[a].demangled().size() < fs[b].demangled().size();
  });
  std::vector<std::string> names;
  for (std::size_t i : order)
    if (names.size() < n && std::find(names.begin(), names.end(), fs[i].demangled()) == names.end())
      names.emplace_back(fs[i].demangled());
  return names;
}

TEST(ClosestNames, AgreeWithTheEditTable) {
  // Words that share letters, in both cases, so that edits tie often;
  // needles across the 64-byte words of the search and past its cut.
  const char* const words[] = {"parse", "Parse", "vector<int>", "push_back", "(int, char const*)", "a", "ab", "AB",
                               "b", "std::", "operator()"};
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  const auto phrase = [&](std::uint32_t most) {
    std::string s;
    for (std::uint32_t k = next(most + 1); k > 0; --k) s += words[next(11)];
    return s;
  };
  for (int round = 0; round < 400; ++round) {
    Functions fs;
    for (std::uint32_t k = next(25); k > 0; --k)
      fs.emplace_back(with_name(next(5) == 0 ? std::string(next(150), "abAB"[next(4)]) : phrase(6)));
    if (!fs.empty() && next(3) == 0) fs.emplace_back(Function(fs[next(static_cast<std::uint32_t>(fs.size()))]));
    std::string needle = round % 8 == 0 ? phrase(40) : phrase(4);
    if (round % 5 == 0) needle = "/" + needle + "/";
    if (round % 7 == 0) needle = "=" + needle;
    const std::size_t n = 1 + next(5);
    EXPECT_EQ(closest_names(fs, needle, n), table_closest(fs, needle, n)) << "needle " << needle << ", n " << n;
  }
}

TEST(ClosestNames, AcrossTheWordsOfTheSearch) {
  const std::string a64(64, 'a');
  Functions fs;
  add(fs, {a64, a64.substr(1) + "b", a64 + "b", "b"});
  // a^64 b: none into a^64 b, one into a^64 (b added) and into a^63 b (an
  // a added), both 64 long: the earlier first.
  EXPECT_EQ(closest_names(fs, a64 + "b", 3), (std::vector<std::string>{a64 + "b", a64, a64.substr(1) + "b"}));
  // The b at byte 129 is still compared.
  const std::string a128(128, 'a');
  Functions longer;
  add(longer, {a128 + "c", a128 + "b"});
  EXPECT_EQ(closest_names(longer, a128 + "b", 1), (std::vector<std::string>{a128 + "b"}));
}

TEST(ClosestNames, ALongPatternIsComparedByItsFirstBytes) {
  const std::string name = std::string(300, 'x') + "tail";
  Functions fs;
  add(fs, {"short", name, "xx"});
  // 256 x's: none into the long name, 254 added into "xx", 256 edits into
  // "short" (5 replaced, 251 added); what comes after the cut is not seen.
  const std::vector<std::string> want = {name, "xx", "short"};
  EXPECT_EQ(closest_names(fs, std::string(10000, 'x'), 3), want);
  EXPECT_EQ(closest_names(fs, std::string(256, 'x') + std::string(9744, 'q'), 3), want);
  EXPECT_EQ(closest_names(fs, "/" + std::string(9998, 'x') + "/", 3), want);
}

Function named(const std::string& mangled) { return Function::named(names, mangled); }

TEST(FunctionPattern, KindsOfPattern) {
  const Function add = named("_Z3addii");  // add(int, int)
  const Function clone = named("_Z3addii.constprop.0");
  const Function vec = named("_ZNSt6vectorIiSaIiEE9push_backERKi");
  EXPECT_EQ(add.demangled(), "add(int, int)");
  EXPECT_EQ(clone.demangled(), "add(int, int) [clone .constprop.0]");
  struct Case {
    const char* pattern;
    const Function& f;
    bool matches;
  };
  const Case cases[] = {
      {"add", add, true},
      {"ADD", add, false},           // upper case: the case counts
      {"aDd", add, false},
      {"push_back", vec, true},
      {"PUSH", vec, false},
      {"vector<int", vec, true},
      {"add(int, int)", add, true},  // the comma is part of the name
      {"=add(int, int)", add, true},
      {"=_Z3addii", add, true},
      {"=add", add, false},
      {"=_Z3addii", clone, false},
      {"/^add\\(/", add, true},
      {"/^add\\(/", vec, false},
      {"/push_(back|front)/", vec, true},
      {"/Add/", add, false},
      {"constprop", clone, true},
  };
  for (const Case& c : cases) {
    FunctionPattern p;
    std::string why;
    ASSERT_TRUE(p.parse(c.pattern, why)) << c.pattern;
    EXPECT_EQ(p.matches(c.f), c.matches) << c.pattern << " on " << c.f.demangled();
  }
  FunctionPattern bad;
  std::string why;
  EXPECT_FALSE(bad.parse("/a(/", why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(bad.parse("//", why));
}

TEST(FunctionPattern, TheClosestNames) {
  Functions fs;
  for (const char* n : {"main", "_Z5parsePKc", "_Z6parserv", "_Z4pickv", "_Z5printv"}) fs.emplace_back(named(n));
  // "prase": two edits into "parse" (the shorter name first), three into
  // "print", four into "pick(".
  EXPECT_EQ(closest_names(fs, "prase", 3), (std::vector<std::string>{"parser()", "parse(char const*)", "print()"}));
  EXPECT_EQ(closest_names(fs, "=mian", 1), (std::vector<std::string>{"main"}));
  EXPECT_EQ(closest_names(fs, "x", 9).size(), fs.size());
  fs.emplace_back(named("main"));  // a name twice (units put together) is named once
  fs.emplace_back(named("main"));
  // "mian": two edits into "main" and into "rin" (print), three into "pic".
  EXPECT_EQ(closest_names(fs, "mian", 2), (std::vector<std::string>{"main", "print()"}));
  const Functions none;
  EXPECT_TRUE(closest_names(none, "x", 3).empty());
}


}  // namespace
}  // namespace weavasm
