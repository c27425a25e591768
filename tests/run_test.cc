#include "driver/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::Capture;
using testing::file_exists;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

struct Result {
  int status;
  std::string out;
  std::string err;
};

Result run_with(std::vector<const char*> args) {
  args.insert(args.begin(), "weavasm");
  Capture out, err;
  const int status = run(static_cast<int>(args.size()), args.data(), out.file(), err.file());
  return Result{status, out.text(), err.text()};
}

const char* const usage = "Usage: weavasm <file.ss>\nWill generate <file.sss>\n";

TEST(Run, WrongArgumentCountShowsUsage) {
  ScratchDir dir;
  for (const auto& args : {std::vector<const char*>{}, std::vector<const char*>{"a.s", "b.s"},
                           std::vector<const char*>{"a.s", "b.s", "c.s"}}) {
    const Result r = run_with(args);
    EXPECT_EQ(r.status, exit_failure);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_FALSE(file_exists("a.sss"));
}

struct NameCase {
  const char* in;
  bool accepted;
  const char* out;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.in << '"'; }

class Names : public ::testing::TestWithParam<NameCase> {};

TEST_P(Names, ExtensionDecidesAndGivesTheOutputName) {
  const NameCase& c = GetParam();
  EXPECT_EQ(has_listing_extension(c.in), c.accepted) << c.in;
  if (c.accepted) {
    EXPECT_EQ(make_out_name(c.in), c.out) << c.in;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Names,
    ::testing::Values(NameCase{"prog.ss", true, "prog.sss"}, NameCase{"prog.s", true, "prog.sss"},
                      NameCase{"PROG.SS", true, "PROG.sss"}, NameCase{"prog.S", true, "prog.sss"},
                      NameCase{"p.sS", true, "p.sss"}, NameCase{"p.Ss", true, "p.sss"},
                      NameCase{".s", true, ".sss"}, NameCase{"dir.d/prog.s", true, "dir.d/prog.sss"},
                      NameCase{"a.b.s", true, "a.b.sss"}, NameCase{"prog.c", false, ""},
                      NameCase{"prog.sss", false, ""}, NameCase{"prog.asm", false, ""},
                      NameCase{"prog.s1", false, ""}, NameCase{"prog", false, ""},
                      NameCase{"src.old/prog", false, ""}, NameCase{"", false, ""},
                      NameCase{"prog.s ", false, ""}, NameCase{"prog.\xd3", false, ""},
                      NameCase{"--help", false, ""}, NameCase{"-", false, ""}));

TEST(Run, RefusedNamesReportTheArgumentAndCreateNothing) {
  ScratchDir dir;
  for (const char* name : {"prog.c", "prog.sss", "prog", "src.old/prog", "", "--help", "-", "missing.s"}) {
    const Result r = run_with({name});
    EXPECT_EQ(r.status, exit_failure) << name;
    EXPECT_EQ(r.err, std::string("error: ") + name + "\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(file_exists("missing.sss"));
  EXPECT_FALSE(file_exists("prog.sss"));
}

TEST(Run, InputThatIsNotARegularFileIsRefusedBeforeAnyOutput) {
  ScratchDir dir;
  std::filesystem::create_directory("d.s");
  const Result r = run_with({"d.s"});
  EXPECT_EQ(r.status, exit_failure);
  EXPECT_EQ(r.err, "error: d.s\n");
  EXPECT_FALSE(file_exists("d.sss"));
}

TEST(Run, OutputThatCannotBeCreatedReportsItsName) {
  ScratchDir dir;
  write_file("p.s", "\tnop\n");
  std::filesystem::create_directory("p.sss");
  const Result r = run_with({"p.s"});
  EXPECT_EQ(r.status, exit_failure);
  EXPECT_EQ(r.err, "error: p.sss\n");
}

TEST(Run, OutputThatIsTheInputIsRefusedAndTheInputKept) {
  ScratchDir dir;
  write_file("p.s", "\tnop\n");
  std::filesystem::create_symlink("p.s", "p.sss");
  const Result r = run_with({"p.s"});
  EXPECT_EQ(r.status, exit_failure);
  EXPECT_EQ(r.err, "error: p.sss\n");
  EXPECT_EQ(read_file("p.s"), "\tnop\n");
}

TEST(Run, CompleteRunWithDiagnosticsSucceeds) {
  ScratchDir dir;
  write_file("a.c", "int a;\n");
  write_file("P.SS", "\t.file 1 \"a.c\"\n\t.loc 1 1\n\t.loc 7 1\n");
  write_file("P.sss", "old contents that must go");
  const Result r = run_with({"P.SS"});
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_EQ(r.err, "003: '.loc': invalid format: wrong file number: \"\t.loc 7 1\"\n");
  EXPECT_EQ(read_file("P.sss"),
            "\t.file 1 \"a.c\"\n\t.loc 1 1\n#; \n#;   [ 00001 ] (\"a.c\")\n#; \n"
            "#; ===\n#;  0; int a;\n#; ===\n#; +1; \n#; \n\t.loc 7 1\n\n");
}

TEST(Run, FullDiskIsOneErrorLine) {
  ScratchDir dir;
  if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string listing;
  for (int i = 0; i < 200000; ++i) listing += "\tmovl\t$1, %eax\n";
  write_file("big.s", listing);
  std::filesystem::create_symlink("/dev/full", "big.sss");
  const Result r = run_with({"big.s"});
  EXPECT_EQ(r.status, exit_failure);
  EXPECT_EQ(r.err, "error: big.sss\n");
}

TEST(Run, ReadErrorOnTheInputIsFatal) {
  ScratchDir dir;
  std::filesystem::create_symlink("/proc/self/mem", "mem.s");
  const Result r = run_with({"mem.s"});
  EXPECT_EQ(r.status, exit_failure);
  EXPECT_EQ(r.err, "error: mem.s\n");
}

}  // namespace
}  // namespace weavasm
