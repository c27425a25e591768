// A run whose error stream is a terminal explains itself to the person
// reading it (the first 20 diagnostics, then a count; error lines with
// their reason; a hint when the listing wants --dwarf5), and the same run
// into a file writes the bytes it always wrote.
#include <gtest/gtest.h>

#include <cstdlib>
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

// Expected after the messages and the count of those held back. It does not depend on there being
// a message: the md5 case expects the hint alone.
const std::string hint = "weavasm: hint: this listing was written by gcc 11+ or clang: try --dwarf5\n";

// A listing that gcc 11 and later write: `.file 0` names a directory.
const std::string gcc_listing = "\t.file\t\"x.c\"\n\t.text\n\t.file 0 \".\" \"x.c\"\n\t.file 1 \"x.c\"\n\t.loc 1 1 0\n\tnop\n";
// The number in front is the line in the listing, where `.file 0` stands third. The quoted part is
// that line with its tab kept.
const std::string gcc_message = "003: '.file': invalid format: open file name: \"\t.file 0 \".\" \"x.c\"\"\n";

// `bad` .loc lines that name no file, from line 2 on.
std::string flood(int bad, const std::string& head = "\t.file 1 \"x.c\"\n") {
  // `head` has to be exactly one line for the bad lines to start at 2. It must not declare file 7,
  // or they would no longer be bad.
  std::string s = head;
  for (int i = 0; i < bad; ++i) s += "\t.loc 7 1\n";
  return s;
}
std::string flood_messages(int first, int count, int first_line = 2) {
  std::string s;
  for (int i = first; i < first + count; ++i) {
    char n[8];
    // Three digits are a minimum: the last line of the 1,753-line flood prints as 1754.
    std::snprintf(n, sizeof n, "%03d", first_line + i);
    s += std::string(n) + ": '.loc': invalid format: wrong file number: \"\t.loc 7 1\"\n";
  }
  return s;
}

struct TerminalCase {
  const char* label;
  std::string listing;
  std::vector<const char*> args;
  // Handed to the run as its after_scan hook, to change the listing while the run is under way.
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
  // Both passes must start alike, so each writes its inputs anew and removes x.sss: the hook may
  // have grown x.s during the first pass.
  for (const bool terminal : {true, false}) {
    write_file("x.c", "int x;\n");
    write_file("x.s", c.listing);
    std::filesystem::remove("x.sss");
    RunHooks hooks;
    // Set only when the case has one, so that other runs keep the default hooks.
    if (c.after_scan) hooks.after_scan = c.after_scan;
    std::vector<const char*> args = c.args;
    // run takes its arguments as main does, with the program's name first. The insertion goes into
    // a copy because the parameter is shared by both passes.
    args.insert(args.begin(), "weavasm");
    Capture out, file;
    Terminal tty;
    // Standard output is a plain file in both passes; only the error stream changes, so any
    // difference in the messages comes from that.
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

// The same 25 bad lines with a `nop` added. The listing grows by 5 bytes, which the run must
// notice and report after the messages it already has.
const auto grow_listing = [] { write_file("x.s", flood(25) + "\tnop\n"); };

// Exactly 20 messages bring no count, and 21 bring "and 1 more". In flood_with_hint the `.file`
// message takes one of the 20 places, so 19 of the 1,753 `.loc` messages follow and 1,734 are left
// over. A closing error line stands outside the limit: failure_after_a_flood shows 20, counts 5
// and still prints its error. The usage case checks just the status and a silent error stream,
// since standard output is not compared.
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

// --color: the views and the comparison in colour where a person sees them
// (standard output a terminal that wants colour, or --color=always), never
// into a file or pipe under auto; the annotated listing, the reports, the
// map and the page never. Colour only adds escapes: without them the text
// is the plain run's.
struct ColorCase {
  const char* label;
  std::vector<const char*> args;
  bool out_is_terminal;
  const char* no_color;  // NO_COLOR's value, or null for unset
  const char* term;      // TERM's value, or null for unset
  bool colored;          // standard output (or out.txt, when written)
};

void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.label; }

class Colors : public ::testing::TestWithParam<ColorCase> {};

// Skips from the escape character to the next 'm', and the outer loop steps over the 'm' itself:
// "\033[1mab\033[0m" becomes "ab". It fits colour escapes, which end in 'm'; another kind would
// take ordinary text with it.
std::string without_escapes(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\033') {
      while (i < s.size() && s[i] != 'm') ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

// Sets an environment variable for the scope, and puts back what was there.
class ScopedEnv {
 public:
  // A null value unsets the variable, while "" sets it to an empty string; the NO_COLOR cases need
  // both.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    // Kept apart from old_ so that a variable that was empty is put back as empty and not unset.
    had_ = old != nullptr;
    // Copied before the change, because setenv and unsetenv may invalidate what getenv returned.
    if (had_) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // The pointer alone is kept, so the name has to outlive the guard, as the string literals used
  // here do.
  const char* name_;
  bool had_;
  std::string old_;
};

TEST_P(Colors, GoWhereAPersonSeesThem) {
  const ColorCase& c = GetParam();
  ScratchDir dir;
  write_file("x.c", "int f(int a) {\n  return a + 1;\n}\n");
  const std::string listing =
      "\t.file 1 \"x.c\"\n\t.text\n\t.globl f\n\t.type f, @function\nf:\n\t.loc 1 1 0\n\tpushq %rbp # frame\n"
      "\t.loc 1 2 0\n\tleal 1(%rdi), %eax\n.L2:\n\tpopq %rbp\n\tret\n\t.size f, .-f\n";
  write_file("x.s", listing);
  // y.s is x.s cut off before `popq` and closed again with `ret` and `.size`, so the comparisons
  // have one instruction to report.
  write_file("y.s", listing.substr(0, listing.find("\tpopq")) + "\tret\n\t.size f, .-f\n");
  // One run's result wherever it went: out.txt if the run wrote it, otherwise its standard output.
  // The error text comes back through err.
  const auto run_once = [&](std::vector<const char*> args, bool terminal, std::string& err) {
    args.insert(args.begin(), "weavasm");
    Capture file, errors;
    Terminal tty;
    // Without this, the out.txt of the coloured run could be taken for the result of the plain
    // one.
    std::filesystem::remove("out.txt");
    run(static_cast<int>(args.size()), args.data(), terminal ? tty.file() : file.file(), errors.file());
    err = errors.text();
    const std::string out = terminal ? tty.text() : file.text();
    return testing::file_exists("out.txt") ? testing::read_file("out.txt") : out;
  };
  std::string err;
  std::string got;
  {
    // The guards last for this block only. The plain run below has the test's own environment,
    // which cannot matter to it because it is given --color=never.
    const ScopedEnv no_color("NO_COLOR", c.no_color), term("TERM", c.term);
    got = run_once(c.args, c.out_is_terminal, err);
  }
  EXPECT_EQ(err, "");
  EXPECT_EQ(got.find('\033') != std::string::npos, c.colored) << got;
  // The same run, plain, into a file.
  std::vector<const char*> plain = c.args;
  plain.push_back("--color=never");  // the last one given decides
  const std::string want = run_once(plain, false, err);
  // Two empty outputs would pass the comparison below, so the plain run has to have printed
  // something.
  EXPECT_NE(want, "");
  EXPECT_EQ(want.find('\033'), std::string::npos);
  EXPECT_EQ(without_escapes(got), want);
}

// Under auto an unset or empty NO_COLOR allows colour and "1" forbids it; TERM=dumb forbids it and
// an unset TERM does not. --color=always, or a bare --color, overrides NO_COLOR and the kind of
// output. The last cases give always to outputs that stay plain all the same. Labels become test
// names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Runs, Colors,
    ::testing::Values(
        ColorCase{"view_at_a_terminal", {"--view", "x.s"}, true, nullptr, "xterm", true},
        ColorCase{"view_into_a_file", {"--view", "x.s"}, false, nullptr, "xterm", false},
        ColorCase{"view_auto", {"--color=auto", "--view", "x.s"}, true, nullptr, "xterm", true},
        ColorCase{"view_never", {"--color=never", "--view", "x.s"}, true, nullptr, "xterm", false},
        ColorCase{"view_always_into_a_file", {"--color=always", "--view", "x.s"}, false, nullptr, "xterm", true},
        ColorCase{"view_bare_option", {"--color", "--view", "x.s"}, false, nullptr, "xterm", true},
        ColorCase{"view_no_color", {"--view", "x.s"}, true, "1", "xterm", false},
        ColorCase{"view_no_color_empty", {"--view", "x.s"}, true, "", "xterm", true},
        ColorCase{"view_no_color_but_always", {"--color=always", "--view", "x.s"}, true, "1", "xterm", true},
        ColorCase{"view_dumb_terminal", {"--view", "x.s"}, true, nullptr, "dumb", false},
        ColorCase{"view_no_term", {"--view", "x.s"}, true, nullptr, nullptr, true},
        ColorCase{"view_to_a_file_from_a_terminal", {"--view", "-o", "out.txt", "x.s"}, true, nullptr, "xterm", false},
        ColorCase{"view_always_to_a_file", {"--color=always", "--view", "-o", "out.txt", "x.s"}, true, nullptr, "xterm",
                  true},
        ColorCase{"view_kept", {"--view", "--keep=directives,labels,comments", "x.s"}, true, nullptr, "xterm", true},
        ColorCase{"selection", {"--function=f", "x.s"}, true, nullptr, "xterm", true},
        ColorCase{"selection_into_a_file", {"--function=f", "x.s"}, false, nullptr, "xterm", false},
        ColorCase{"view_of_a_function", {"--view", "--function=f", "x.s"}, true, nullptr, "xterm", true},
        ColorCase{"diff", {"--diff", "x.s", "y.s"}, true, nullptr, "xterm", true},
        ColorCase{"diff_into_a_file", {"--diff", "x.s", "y.s"}, false, nullptr, "xterm", false},
        ColorCase{"diff_stat", {"--diff-stat", "x.s", "y.s"}, true, nullptr, "xterm", true},
        ColorCase{"diff_json", {"--color=always", "--diff", "--json=-", "x.s", "y.s"}, true, nullptr, "xterm", false},
        ColorCase{"annotated_listing", {"--color=always", "-o", "-", "x.s"}, true, nullptr, "xterm", false},
        ColorCase{"function_list", {"--color=always", "--list-functions", "x.s"}, true, nullptr, "xterm", false},
        ColorCase{"summary", {"--color=always", "--summary", "x.s"}, true, nullptr, "xterm", false},
        ColorCase{"map", {"--color=always", "--json=-", "x.s"}, true, nullptr, "xterm", false}),
    [](const ::testing::TestParamInfo<ColorCase>& i) { return std::string(i.param.label); });

TEST(Colors, AnUnknownWhenIsRefused) {
  ScratchDir dir;
  // No x.s is written here, so the expected text also shows that the option is refused before a
  // missing listing is reported.
  std::vector<const char*> args = {"weavasm", "--color=sometimes", "--view", "x.s"};
  Capture out, err;
  EXPECT_EQ(run(static_cast<int>(args.size()), args.data(), out.file(), err.file()), exit_failure);
  EXPECT_EQ(err.text(),
            "weavasm: invalid --color 'sometimes' (auto, always, never)\nTry 'weavasm --help' for more information.\n");
}

}  // namespace
}  // namespace weavasm
