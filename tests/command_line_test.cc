/*
 * Feeds argument lists to parse_command_line and checks the request it returns, the options it
 * fills in and the text it writes to the error file. The parse helper makes the calls: it puts a
 * program name in front, starts from fresh options and captures the errors, so no test depends on
 * another. Longer sets of accepted and refused arguments are tables run by parameterized tests.
 * Two further tests walk the program's own tables of kinds and look for each name in the man page,
 * the help or the refusals, so a kind added to a table must be documented too.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "asm/dialect.h"
#include "remarks/remark_set.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

struct Parsed {
  Request request;
  Options options;
  std::string err;
};

Parsed parse(std::vector<const char*> args) {
  // Argument 0 carries a directory, yet the messages expected below begin with plain "weavasm:",
  // so the path must not leak into them. The list is taken by value, which leaves the caller's
  // table row unchanged by this insertion.
  args.insert(args.begin(), "/some/where/weavasm");
  Parsed p;
  testing::Capture err;
  p.request = parse_command_line(static_cast<int>(args.size()), args.data(), p.options, err.file());
  p.err = err.text();
  return p;
}

TEST(CommandLine, OptionsMayStandAnywhereAndDoubleDashEndsThem) {
  const Parsed p = parse({"--dwarf5", "x.s", "-C", "--source-dir=a", "--source-dir", "b", "-o", "out.sss",
                          "--no-repeat", "--prefix=/p", "--prefix-strip=2"});
  ASSERT_EQ(p.request, Request::run);
  EXPECT_EQ(p.options.input, "x.s");
  EXPECT_EQ(p.options.output, "out.sss");
  EXPECT_TRUE(p.options.scan.dwarf5);
  EXPECT_TRUE(p.options.scan.demangle);
  EXPECT_TRUE(p.options.listing.no_repeat);
  // A repeated --source-dir adds to the list in command line order, whether its value follows "="
  // or is the next argument.
  EXPECT_EQ(p.options.scan.lookup.source_dirs, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(p.options.scan.lookup.prefix, "/p");
  EXPECT_EQ(p.options.scan.lookup.prefix_strip, 2u);

  // After "--" an argument that starts with a dash is an operand. Read as options, -C.s would
  // begin with -C, so demangle staying false shows that it was not.
  const Parsed q = parse({"--", "-C.s"});
  ASSERT_EQ(q.request, Request::run);
  EXPECT_EQ(q.options.input, "-C.s");
  EXPECT_FALSE(q.options.scan.demangle);
}

TEST(CommandLine, ThePlainRunIsOneOperand) {
  const Parsed p = parse({"prog.s"});
  ASSERT_EQ(p.request, Request::run);
  EXPECT_EQ(p.options.input, "prog.s");
  EXPECT_EQ(p.options.output, "");
  EXPECT_FALSE(p.options.scan.dwarf5 || p.options.scan.demangle || p.options.listing.no_repeat);
  // A lone "-" counts as an operand, not as an option. The three lines after it have no operand or
  // one too many, which gives Request::usage, a different result from the Request::refused of a
  // bad option.
  EXPECT_EQ(parse({"-"}).options.input, "-");
  EXPECT_EQ(parse({}).request, Request::usage);
  EXPECT_EQ(parse({"a.s", "b.s"}).request, Request::usage);
  EXPECT_EQ(parse({"-C"}).request, Request::usage);
}

TEST(CommandLine, HelpAndVersionWinOverEverythingElse) {
  EXPECT_EQ(parse({"--help"}).request, Request::help);
  // Two operands alone would give Request::usage; -h between them wins.
  EXPECT_EQ(parse({"x.s", "-h", "y.s"}).request, Request::help);
  EXPECT_EQ(parse({"-V"}).request, Request::version);
  // Help also wins over version, even when it comes second.
  EXPECT_EQ(parse({"--version", "--help"}).request, Request::help);
}

struct BadCase {
  std::vector<const char*> args;
  const char* ours;  // our own line, or "" when getopt speaks (on the real stderr)
};

// googletest finds this by argument-dependent lookup and shows the arguments in a failure, where
// it would otherwise dump the struct's bytes.
void PrintTo(const BadCase& c, std::ostream* os) {
  for (const char* a : c.args) *os << a << ' ';
}

// Needs no state of its own. Two tables are instantiated on it, Table and Remarks, whose prefixes
// keep the test names apart.
class BadOptions : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadOptions, AreRefusedWithTheTryLine) {
  const Parsed p = parse(GetParam().args);
  EXPECT_EQ(p.request, Request::refused);
  // The text is compared whole. Where getopt speaks, its line goes to the process's stderr and not
  // to the captured file, so only the Try line is left to find.
  EXPECT_EQ(p.err, std::string(GetParam().ours) + "Try 'weavasm --help' for more information.\n");
}

// Although help wins over other arguments, --help=yes is refused because the option takes no
// value. The count 99999999999 is all digits but larger than 4294967295, the most 32 unsigned bits
// can hold.
INSTANTIATE_TEST_SUITE_P(
    Table, BadOptions,
    ::testing::Values(BadCase{{"--frobnicate", "x.s"}, ""}, BadCase{{"-q", "x.s"}, ""}, BadCase{{"x.s", "-o"}, ""},
                      BadCase{{"x.s", "--output"}, ""}, BadCase{{"--help=yes"}, ""},
                      BadCase{{"--prefix-strip=two", "x.s"}, "weavasm: invalid --prefix-strip count 'two'\n"},
                      BadCase{{"--prefix-strip=-1", "x.s"}, "weavasm: invalid --prefix-strip count '-1'\n"},
                      BadCase{{"--prefix-strip=99999999999", "x.s"},
                              "weavasm: invalid --prefix-strip count '99999999999'\n"},
                      BadCase{{"--source-dir=", "x.s"}, "weavasm: --source-dir needs a directory\n"}));

// The kinds an option takes as a list are written in the help and refused
// from their tables; the man page, written by hand, must name the same.
std::string man_entry(const std::string& option) {
  const std::string page = testing::read_file(WEAVASM_SOURCE_DIR "/doc/weavasm.1");
  // The option must be spelled as the page's source has it, with each dash escaped as \- and the
  // argument's name after it. An option that is not found gives an empty entry.
  const std::size_t at = page.find(".BI " + option);
  if (at == std::string::npos) return std::string();
  // The entry ends at the next .TP or .SS, whichever comes first. A search that finds nothing
  // gives npos, the largest value, so min takes the other; if both fail, substr stops at the end
  // of the page.
  std::size_t end = page.find("\n.TP", at + 1);
  end = std::min(end, page.find("\n.SS", at + 1));
  return page.substr(at, end - at);
}

// Whether the man page's entry shows `name` as a word in bold, as it does
// an option's values.
bool shows(const std::string& entry, std::string_view name) {
  const std::string n(name);
  // Each form includes what stands around the name, so a kind that is merely part of a longer word
  // does not match. The leading newline also keeps the entry's own .BI line from matching.
  for (const std::string& form : {"\n.B " + n + "\n", "\n.BR " + n + " ", "\n.BR " + n + "\n", "\n.RB ( " + n + " )"})
    if (entry.find(form) != std::string::npos) return true;
  return false;
}

// This checks one direction only: each name in a table must be on the page, while a name only the
// page has goes unnoticed. The assertions on the entries make a renamed heading fail as such, not
// as a list of missing kinds.
TEST(CommandLine, TheManPageNamesEveryKindOfTheTables) {
  const std::string keep = man_entry("\\-\\-keep= kinds");
  ASSERT_FALSE(keep.empty());
  for (const KeepKind& k : keep_kinds()) EXPECT_TRUE(shows(keep, k.name)) << k.name << " in\n" << keep;
  const std::string ignore = man_entry("\\-\\-diff\\-ignore= kinds");
  ASSERT_FALSE(ignore.empty());
  for (const IgnoreKind& k : ignore_kinds()) EXPECT_TRUE(shows(ignore, k.name)) << k.name << " in\n" << ignore;
  const std::string dialect = man_entry("\\-\\-dialect= name");
  ASSERT_FALSE(dialect.empty());
  for (std::string_view name : dialect_names()) EXPECT_TRUE(shows(dialect, name)) << name << " in\n" << dialect;
}

TEST(CommandLine, TheHelpAndTheRefusalsNameEveryKindOfTheTables) {
  testing::Capture out;
  ASSERT_TRUE(show_help(out.file()));
  const std::string help = out.text();
  for (const KeepKind& k : keep_kinds()) {
    EXPECT_NE(help.find(std::string(k.name)), std::string::npos) << k.name;
    // The string needs a name because parse is handed a pointer into it, which must stay valid
    // during the call.
    const std::string arg = "--keep=" + std::string(k.name);
    EXPECT_EQ(parse({"--view", arg.c_str(), "x.s"}).request, Request::run) << k.name;
  }
  for (const IgnoreKind& k : ignore_kinds()) {
    EXPECT_NE(help.find(std::string(k.name)), std::string::npos) << k.name;
    const std::string arg = "--diff-ignore=" + std::string(k.name);
    // --diff-ignore is tried with --diff and its two operands; with another number of files the
    // request could differ for reasons unrelated to the kind.
    EXPECT_EQ(parse({"--diff", arg.c_str(), "a.s", "b.s"}).request, Request::run) << k.name;
  }
  // A name no table has is refused, naming every one it has.
  const Parsed bad_ignore = parse({"--diff", "--diff-ignore=nothing", "a.s", "b.s"});
  EXPECT_EQ(bad_ignore.request, Request::refused);
  for (const IgnoreKind& k : ignore_kinds()) EXPECT_NE(bad_ignore.err.find(std::string(k.name)), std::string::npos);
  const Parsed bad_keep = parse({"--view", "--keep=nothing", "x.s"});
  EXPECT_EQ(bad_keep.request, Request::refused);
  for (const KeepKind& k : keep_kinds()) EXPECT_NE(bad_keep.err.find(std::string(k.name)), std::string::npos);
}

// --remarks=ARG: kinds, or a record's name (one with a '.' or a '/').
struct RemarkCase {
  std::vector<const char*> args;
  // A set of bits, one for each RemarkKind, built from the constants below.
  unsigned kinds;
  std::vector<std::string> records;
};

void PrintTo(const RemarkCase& c, std::ostream* os) {
  for (const char* a : c.args) *os << a << ' ';
}

class RemarkOptionsRead : public ::testing::TestWithParam<RemarkCase> {};

// The kinds and the record names are both checked in every case, so an argument taken for the
// wrong one of the two shows up on both sides.
TEST_P(RemarkOptionsRead, AsKindsOrRecords) {
  const RemarkCase& c = GetParam();
  const Parsed p = parse(c.args);
  ASSERT_EQ(p.request, Request::run) << p.err;
  EXPECT_TRUE(p.options.remarks.wanted);
  EXPECT_EQ(p.options.remarks.filter.kinds, c.kinds);
  EXPECT_EQ(p.options.remarks.records, c.records);
}

// The bit for a kind is 1 shifted by its enumerator's value, the layout filter.kinds is compared
// against.
constexpr unsigned passed = 1u << static_cast<unsigned>(RemarkKind::passed);
constexpr unsigned missed = 1u << static_cast<unsigned>(RemarkKind::missed);
constexpr unsigned analysis = 1u << static_cast<unsigned>(RemarkKind::analysis);

// Without named kinds the result is passed and missed, also when only records are given. Naming
// kinds replaces that default, and repeated options add up: passed, then analysis, gives those two
// without missed. Both "|" and "," separate kinds. The slash in ./missed makes it a record, whose
// name is kept as written.
INSTANTIATE_TEST_SUITE_P(
    Table, RemarkOptionsRead,
    ::testing::Values(RemarkCase{{"--remarks", "x.s"}, passed | missed, {}},
                      RemarkCase{{"x.s", "--remarks=missed"}, missed, {}},
                      RemarkCase{{"--remarks=missed|analysis", "x.s"}, missed | analysis, {}},
                      RemarkCase{{"--remarks=analysis,passed", "x.s"}, analysis | passed, {}},
                      RemarkCase{{"--remarks=passed", "--remarks=analysis", "x.s"}, passed | analysis, {}},
                      RemarkCase{{"--remarks=all", "--remarks=r.opt.yaml", "x.s"}, passed | missed | analysis,
                                 {"r.opt.yaml"}},
                      RemarkCase{{"--remarks=./missed", "x.s"}, passed | missed, {"./missed"}},
                      RemarkCase{{"--remarks=dir/r", "--remarks", "x.s"}, passed | missed, {"dir/r"}},
                      RemarkCase{{"--diff", "--remarks=a.yaml", "--remarks=b.json.gz", "a.s", "b.s"}, passed | missed,
                                 {"a.yaml", "b.json.gz"}},
                      RemarkCase{{"--launch", "--remarks=missed", "--", "gcc", "-c", "a.c"}, missed, {}}));

TEST(CommandLine, RemarksAreOffUnlessAskedFor) {
  const Parsed p = parse({"x.s"});
  ASSERT_EQ(p.request, Request::run);
  EXPECT_FALSE(p.options.remarks.wanted);
  const Parsed q = parse({"--remarks", "--remarks-pass=vect", "--remarks-system-headers", "x.s"});
  ASSERT_EQ(q.request, Request::run);
  // The filter's pass is tested before it is called, since it may be unset. The pattern "vect"
  // need only occur within a pass name: it accepts "tree-vect" and rejects "inline".
  ASSERT_TRUE(q.options.remarks.filter.pass);
  EXPECT_TRUE(q.options.remarks.filter.pass("tree-vect"));
  EXPECT_FALSE(q.options.remarks.filter.pass("inline"));
  EXPECT_TRUE(q.options.remarks.filter.system_headers);
}

// "mised" has neither a dot nor a slash, so it is read as a kind, and "missed|" leaves an empty
// kind after its separator. The number of records depends on the mode: at most one for a plain
// run, two or none with --diff, none with --launch. A third record gets a message of its own.
INSTANTIATE_TEST_SUITE_P(
    Remarks, BadOptions,
    ::testing::Values(
        BadCase{{"--remarks=mised", "x.s"},
                "weavasm: invalid --remarks 'mised': not a kind of remark: 'mised' (passed, missed, analysis or "
                "all); a record without an extension is named ./mised\n"},
        BadCase{{"--remarks=missed|", "x.s"},
                "weavasm: invalid --remarks 'missed|': not a kind of remark: '' (passed, missed, analysis or all); a "
                "record without an extension is named ./missed|\n"},
        BadCase{{"--remarks=", "x.s"},
                "weavasm: --remarks= needs kinds (passed, missed, analysis, all) or a record's name\n"},
        BadCase{{"--remarks=a.yaml", "--remarks=b.yaml", "x.s"}, "weavasm: two records go with --diff: OLD's and NEW's\n"},
        BadCase{{"--diff", "--remarks=a.yaml", "a.s", "b.s"},
                "weavasm: --diff --remarks takes two records, OLD's and NEW's, or none (each found beside its "
                "listing)\n"},
        BadCase{{"--diff", "--remarks=a.yaml", "--remarks=b.yaml", "--remarks=c.yaml", "a.s", "b.s"},
                "weavasm: --remarks names two records at most: with --diff, OLD's and NEW's\n"},
        BadCase{{"--remarks-pass=vect", "x.s"}, "weavasm: --remarks-pass goes with --remarks\n"},
        BadCase{{"--remarks-system-headers", "x.s"}, "weavasm: --remarks-system-headers goes with --remarks\n"},
        BadCase{{"--remarks", "--remarks-pass=a(", "x.s"}, "weavasm: invalid --remarks-pass 'a(': missing ): a(\n"},
        BadCase{{"--launch", "--remarks=r.yaml", "--", "gcc", "-c", "a.c"},
                "weavasm: --launch --remarks reads the record of the listing compile: no FILE to name\n"}));

}  // namespace
}  // namespace weavasm
