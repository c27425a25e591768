#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/test_util.h"

namespace weavasm {
namespace {

struct Parsed {
  Request request;
  Options options;
  std::string err;
};

Parsed parse(std::vector<const char*> args) {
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
  EXPECT_EQ(p.options.scan.lookup.source_dirs, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(p.options.scan.lookup.prefix, "/p");
  EXPECT_EQ(p.options.scan.lookup.prefix_strip, 2u);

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
  EXPECT_EQ(parse({"-"}).options.input, "-");
  EXPECT_EQ(parse({}).request, Request::usage);
  EXPECT_EQ(parse({"a.s", "b.s"}).request, Request::usage);
  EXPECT_EQ(parse({"-C"}).request, Request::usage);
}

TEST(CommandLine, HelpAndVersionWinOverEverythingElse) {
  EXPECT_EQ(parse({"--help"}).request, Request::help);
  EXPECT_EQ(parse({"x.s", "-h", "y.s"}).request, Request::help);
  EXPECT_EQ(parse({"-V"}).request, Request::version);
  EXPECT_EQ(parse({"--version", "--help"}).request, Request::help);
}

struct BadCase {
  std::vector<const char*> args;
  const char* ours;  // our own line, or "" when getopt speaks (on the real stderr)
};

void PrintTo(const BadCase& c, std::ostream* os) {
  for (const char* a : c.args) *os << a << ' ';
}

class BadOptions : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadOptions, AreRefusedWithTheTryLine) {
  const Parsed p = parse(GetParam().args);
  EXPECT_EQ(p.request, Request::refused);
  EXPECT_EQ(p.err, std::string(GetParam().ours) + "Try 'weavasm --help' for more information.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadOptions,
    ::testing::Values(BadCase{{"--frobnicate", "x.s"}, ""}, BadCase{{"-q", "x.s"}, ""}, BadCase{{"x.s", "-o"}, ""},
                      BadCase{{"x.s", "--output"}, ""}, BadCase{{"--help=yes"}, ""},
                      BadCase{{"--prefix-strip=two", "x.s"}, "weavasm: invalid --prefix-strip count 'two'\n"},
                      BadCase{{"--prefix-strip=-1", "x.s"}, "weavasm: invalid --prefix-strip count '-1'\n"},
                      BadCase{{"--prefix-strip=99999999999", "x.s"},
                              "weavasm: invalid --prefix-strip count '99999999999'\n"},
                      BadCase{{"--source-dir=", "x.s"}, "weavasm: --source-dir needs a directory\n"}));

}  // namespace
}  // namespace weavasm
