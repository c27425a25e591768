// A run whose error stream is a terminal explains itself to the person
// reading it (the first 20 diagnostics, then a count; error lines with
// their reason; a hint when the listing wants --dwarf5), and the same run
// into a file writes the bytes it always wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/run.h"
#include "jobs/options.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::Capture;
using testing::ScratchDir;
using testing::Terminal;
using testing::write_file;

const std::string hint = "weavasm: hint: this listing was written by gcc 11+ or clang: try --dwarf5\n";

// A listing that gcc 11 and later write: `.file 0` names a directory.
const std::string gcc_listing = "\t.file\t\"x.c\"\n\t.text\n\t.file 0 \".\" \"x.c\"\n\t.file 1 \"x.c\"\n\t.loc 1 1 0\n\tnop\n";
const std::string gcc_message = "003: '.file': invalid format: open file name: \"\t.file 0 \".\" \"x.c\"\"\n";

// `bad` .loc lines that name no file, from line 2 on.
std::string flood(int bad, const std::string& head = "\t.file 1 \"x.c\"\n") {
  std::string s = head;
  for (int i = 0; i < bad; ++i) s += "\t.loc 7 1\n";
  return s;
}
std::string flood_messages(int first, int count, int first_line = 2) {
  std::string s;
  for (int i = first; i < first + count; ++i) {
    char n[8];
    std::snprintf(n, sizeof n, "%03d", first_line + i);
    s += std::string(n) + ": '.loc': invalid format: wrong file number: \"\t.loc 7 1\"\n";
  }
  return s;
}

struct TerminalCase {
  const char* label;
  std::string listing;
  std::vector<const char*> args;
  std::function<void()> after_scan;  // or none
  int status;
  std::string on_terminal;  // the error stream at a terminal
  std::string into_file;    // the same run's, into a file
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.label; }

class OnATerminal : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(OnATerminal, ThePersonIsToldMoreAndAFileGetsWhatItAlwaysGot) {
  const TerminalCase& c = GetParam();
  ScratchDir dir;
  for (const bool terminal : {true, false}) {
    write_file("x.c", "int x;\n");
    write_file("x.s", c.listing);
    std::filesystem::remove("x.sss");
    RunHooks hooks;
    if (c.after_scan) hooks.after_scan = c.after_scan;
    std::vector<const char*> args = c.args;
    args.insert(args.begin(), "weavasm");
    Capture out, file;
    Terminal tty;
    const int status = run(static_cast<int>(args.size()), args.data(), out.file(), terminal ? tty.file() : file.file(), hooks);
    EXPECT_EQ(status, c.status) << (terminal ? "terminal" : "file");
    if (terminal) {
      EXPECT_EQ(tty.text(), c.on_terminal);
      EXPECT_EQ(file.text(), "");
    } else {
      EXPECT_EQ(file.text(), c.into_file);
      EXPECT_EQ(tty.text(), "");
    }
  }
}

const auto grow_listing = [] { write_file("x.s", flood(25) + "\tnop\n"); };

INSTANTIATE_TEST_SUITE_P(
    Runs, OnATerminal,
    ::testing::Values(
        TerminalCase{"gcc_listing", gcc_listing, {"x.s"}, {}, 0, gcc_message + hint, gcc_message},
        TerminalCase{"gcc_listing_dwarf5", gcc_listing, {"--dwarf5", "x.s"}, {}, 0, "", ""},
        TerminalCase{"gcc_listing_view", gcc_listing, {"--view", "x.s"}, {}, 0, gcc_message + hint, gcc_message},
        // (The older side looks for no source: file 0 is only a wrong number.)
        TerminalCase{"gcc_listing_diff", gcc_listing, {"--diff", "x.s", "x.s"}, {}, 0,
                     "x.s: 003: '.file': invalid format: get file number: \"\t.file 0 \".\" \"x.c\"\"\nx.s: " +
                         gcc_message + hint,
                     "x.s: 003: '.file': invalid format: get file number: \"\t.file 0 \".\" \"x.c\"\"\nx.s: " +
                         gcc_message},
        TerminalCase{"clang_dwarf4", "\t.file 1 \"/nowhere\" \"x.c\"\n\t.loc 1 1 0\n\tnop\n", {"x.s"}, {}, 0,
                     "001: '.file': invalid format: open file name: \"\t.file 1 \"/nowhere\" \"x.c\"\"\n"
                     "002: '.loc': invalid format: wrong file number: \"\t.loc 1 1 0\"\n" + hint,
                     "001: '.file': invalid format: open file name: \"\t.file 1 \"/nowhere\" \"x.c\"\"\n"
                     "002: '.loc': invalid format: wrong file number: \"\t.loc 1 1 0\"\n"},
        TerminalCase{"md5", "\t.file 1 \"x.c\" md5 0x0123456789abcdef0123456789abcdef\n\t.loc 1 1 0\n\tnop\n", {"x.s"},
                     {}, 0, hint, ""},
        TerminalCase{"plain_listing", flood(3), {"x.s"}, {}, 0, flood_messages(0, 3), flood_messages(0, 3)},
        TerminalCase{"twenty", flood(20), {"x.s"}, {}, 0, flood_messages(0, 20), flood_messages(0, 20)},
        TerminalCase{"twenty_one", flood(21), {"x.s"}, {}, 0, flood_messages(0, 20) + "\xe2\x80\xa6 and 1 more\n",
                     flood_messages(0, 21)},
        TerminalCase{"flood_with_hint", flood(1753, "\t.file 0 \".\" \"x.c\"\n"), {"x.s"}, {}, 0,
                     "001: '.file': invalid format: open file name: \"\t.file 0 \".\" \"x.c\"\"\n" +
                         flood_messages(0, 19) + "\xe2\x80\xa6 and 1,734 more\n" + hint,
                     "001: '.file': invalid format: open file name: \"\t.file 0 \".\" \"x.c\"\"\n" +
                         flood_messages(0, 1753)},
        TerminalCase{"missing", "", {"nothere.s"}, {}, 1, "error: nothere.s: No such file or directory\n",
                     "error: nothere.s\n"},
        TerminalCase{"object", "", {"foo.o"}, {}, 1, "error: foo.o: extension is not .s or .ss\n", "error: foo.o\n"},
        TerminalCase{"failure_after_a_flood", flood(25), {"x.s"}, grow_listing, 1,
                     flood_messages(0, 20) + "\xe2\x80\xa6 and 5 more\nerror: x.s: changed while it was read\n",
                     flood_messages(0, 25) + "error: x.s\n"},
        TerminalCase{"usage", "", {}, {}, 1, "", ""}),
    [](const ::testing::TestParamInfo<TerminalCase>& i) { return std::string(i.param.label); });

}  // namespace
}  // namespace weavasm
