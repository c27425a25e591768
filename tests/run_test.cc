/*
 * Runs the whole tool in-process through run_tool and checks the exit status, the captured
 * standard output and error, and the files left on disk. A ScratchDir comes before any file is
 * touched, since the tests use short relative names such as x.s and would otherwise meet each
 * other's leftovers. The inputs are written first, then the run is made, then the output and the
 * inputs are read back. RunHooks lets a test act in the middle of a run: after_scan fires between
 * the two passes, and before_commit just before the finished output takes its name. Two forms of
 * error line recur: the plain "error: NAME", and the same with a reason after it when --dwarf5 is
 * given.
 */
#include "driver/run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include <filesystem>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "jobs/session.h"
#include "tests/run_tool.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::Capture;
using testing::run_tool;
using testing::ToolRun;
using testing::file_exists;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;


// The text for a wrong number of arguments without options. It is compared whole, and is not the
// text that --help prints.
const char* const usage = "Usage: weavasm <file.ss>\nWill generate <file.sss>\n";

// Zero, two and three arguments are tried, so one is the only count left out. The usage goes to
// standard output while the status is still a failure, and a.sss must not appear, which shows that
// the first of several names is not processed on its own.
TEST(Run, WrongArgumentCountShowsUsage) {
  ScratchDir dir;
  for (const auto& args : {std::vector<const char*>{}, std::vector<const char*>{"a.s", "b.s"},
                           std::vector<const char*>{"a.s", "b.s", "c.s"}}) {
    const ToolRun r = run_tool(args);
    EXPECT_EQ(r.status, exit_failure);
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_FALSE(file_exists("a.sss"));
}

// One row of the name table. The out field is read only when accepted is true, so refused rows
// carry "" there.
struct NameCase {
  const char* in;
  bool accepted;
  const char* out;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NameCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.in << '"'; }

class Names : public ::testing::TestWithParam<NameCase> {};

// The output name is asked for only after the extension has been accepted, so the table makes no
// promise about make_out_name for a refused name.
TEST_P(Names, ExtensionDecidesAndGivesTheOutputName) {
  const NameCase& c = GetParam();
  EXPECT_EQ(has_listing_extension(c.in), c.accepted) << c.in;
  if (c.accepted) {
    EXPECT_EQ(make_out_name(c.in), c.out) << c.in;
  }
}

// The match ignores case but the new extension is lower case: PROG.SS gives PROG.sss. Only the
// last extension is replaced, so a.b.s gives a.b.sss, and a dot in a directory does not count, so
// src.old/prog has no extension. A name that is all extension, .s, is accepted. The row with a
// byte above 0x7f matters where char is signed, because such a byte is negative there.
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

// A wrong extension and a missing file give the same line, with the argument exactly as it was
// passed; the empty argument therefore gives "error: " and a line feed. missing.s passes the
// extension test and fails only when the file is looked for, so it is the case that could leave an
// output behind.
TEST(Run, RefusedNamesReportTheArgumentAndCreateNothing) {
  ScratchDir dir;
  for (const char* name : {"prog.c", "prog.sss", "prog", "src.old/prog", "", "missing.s"}) {
    const ToolRun r = run_tool({name});
    EXPECT_EQ(r.status, exit_failure) << name;
    EXPECT_EQ(r.err, std::string("error: ") + name + "\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(file_exists("missing.sss"));
  EXPECT_FALSE(file_exists("prog.sss"));
}

// The name d.s has a good extension, and a directory can be opened for reading on POSIX systems,
// so neither the name nor a successful open is enough to accept an input.
TEST(Run, InputThatIsNotARegularFileIsRefusedBeforeAnyOutput) {
  ScratchDir dir;
  std::filesystem::create_directory("d.s");
  const ToolRun r = run_tool({"d.s"});
  EXPECT_EQ(r.status, exit_failure);
  EXPECT_EQ(r.err, "error: d.s\n");
  EXPECT_FALSE(file_exists("d.sss"));
}

TEST(Run, OutputThatCannotBeCreatedReportsItsName) {
  ScratchDir dir;
  write_file("p.s", "\tnop\n");
  // A directory holds the output's name, so no file can take it. The error must name p.sss and not
  // the input, which is in order.
  std::filesystem::create_directory("p.sss");
  const ToolRun r = run_tool({"p.s"});
  EXPECT_EQ(r.status, exit_failure);
  EXPECT_EQ(r.err, "error: p.sss\n");
}

TEST(Run, OutputThatIsTheInputIsRefusedAndTheInputKept) {
  ScratchDir dir;
  write_file("p.s", "\tnop\n");
  // The two names differ but lead to one file, so comparing the spellings would not find the
  // clash. Writing through the link would destroy the listing, hence the check of its contents at
  // the end.
  std::filesystem::create_symlink("p.s", "p.sss");
  const ToolRun r = run_tool({"p.s"});
  EXPECT_EQ(r.status, exit_failure);
  EXPECT_EQ(r.err, "error: p.sss\n");
  EXPECT_EQ(read_file("p.s"), "\tnop\n");
}

TEST(Run, CompleteRunWithDiagnosticsSucceeds) {
  ScratchDir dir;
  write_file("a.c", "int a;\n");
  write_file("P.SS", "\t.file 1 \"a.c\"\n\t.loc 1 1\n\t.loc 7 1\n");
  write_file("P.sss", "old contents that must go");
  const ToolRun r = run_tool({"P.SS"});
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_EQ(r.err, "003: '.loc': invalid format: wrong file number: \"\t.loc 7 1\"\n");
  EXPECT_EQ(read_file("P.sss"),
            "\t.file 1 \"a.c\"\n\t.loc 1 1\n#; \n#;   [ 00001 ] (\"a.c\")\n#; \n"
            "#; ===\n#;  0; int a;\n#; ===\n#; +1; \n#; \n\t.loc 7 1\n\n");
}

// A listing with enough marks and text to pass through many hand-offs.
std::string busy_listing() {
  // The line number i % 9 + 1 runs from 1 to 9 and so stays one digit. Each pair of lines is then
  // 12 + 15 = 27 bytes, and the listing is 15 + 30000 * 27 = 810015 bytes.
  std::string listing = "\t.file 1 \"a.c\"\n";
  for (int i = 0; i < 30000; ++i) listing += "\t.loc 1 " + std::to_string(i % 9 + 1) + " 0\n\tmovl\t$1, %eax\n";
  return listing;
}

// The listing changes between the passes: the run fails on the input and
// the old output stays.
struct Change {
  // Printed with each failed check, to tell which of the changes was at work.
  const char* what;
  std::function<void()> apply;
};

TEST(Run, AListingChangedBetweenThePassesFailsAndReplacesNothing) {
  ScratchDir dir;
  const std::string listing = busy_listing();
  // Cutting at 100000 bytes ends inside a line: after the 15 bytes of the .file line and 3703
  // pairs, 4 bytes of a .loc line remain. The last change puts a tab in front and drops the final
  // line feed, so the size is the same and every line starts one byte later; a check of the size
  // alone would miss it. The lambdas hold listing by reference, so it must outlive the array.
  const Change changes[] = {
      {"cut short", [] { std::filesystem::resize_file("x.s", 100000); }},
      {"emptied", [] { std::filesystem::resize_file("x.s", 0); }},
      {"grown", [&] { write_file("x.s", listing + "\tnop\n"); }},
      {"lines moved", [&] { write_file("x.s", "\t" + listing.substr(0, listing.size() - 1)); }},
  };
  for (const Change& c : changes) {
    // Every round starts from fresh files, because the change made in the round before has damaged
    // x.s.
    write_file("a.c", "int a;\n");
    write_file("x.s", listing);
    write_file("x.sss", "the old output\n");
    RunHooks hooks;
    hooks.after_scan = c.apply;
    const ToolRun r = run_tool({"x.s"}, hooks);
    EXPECT_EQ(r.status, exit_failure) << c.what;
    EXPECT_EQ(r.err, "error: x.s\n") << c.what;
    EXPECT_EQ(read_file("x.sss"), "the old output\n") << c.what;
  }
}

TEST(Run, AFailedRunLeavesTheOldOutputAndNothingElse) {
  ScratchDir dir;
  write_file("x.s", "\tnop\n");
  write_file("x.sss", "the old output\n");
  RunHooks hooks;
  // The exception starts inside the run, so run() has to catch it and turn it into a status. No
  // file is to blame, hence the word unknown in place of a name.
  hooks.after_scan = [] { throw std::bad_alloc(); };
  const ToolRun r = run_tool({"x.s"}, hooks);
  EXPECT_EQ(r.status, exit_failure);
  EXPECT_EQ(r.err, "error: unknown\n");
  EXPECT_EQ(read_file("x.sss"), "the old output\n");
  // The iterator leaves out "." and "..", so the count covers real entries only.
  const auto entries = std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 2);  // x.s and x.sss: no temporary file left
}

TEST(Run, TheOutputHasTheModeOfANewFile) {
  ScratchDir dir;
  write_file("x.s", "\tnop\n");
  write_file("x.sss", "old");
  // The old output gets mode 0600 so that a mode carried over from it would show. A new file gets
  // 0666 & ~027 = 0640, which also differs from what a private temporary file would have.
  std::filesystem::permissions("x.sss", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The mask belongs to the whole process. It is put back straight after the run, before the
  // ASSERT below, which could leave the test early.
  const mode_t old_mask = ::umask(027);
  const ToolRun r = run_tool({"x.s"});
  ::umask(old_mask);
  EXPECT_EQ(r.status, exit_ok);
  struct stat st;
  ASSERT_EQ(::stat("x.sss", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(read_file("x.sss"), "\tnop\n\n");
}

// Here the link leads to a file that the listing names in a .file line, not to the listing itself.
// Following it would overwrite a.c, so the run must know its sources before it settles on the
// output. The link has to survive the refusal too.
TEST(Run, AnOutputLinkedToASourceIsRefused) {
  ScratchDir dir;
  write_file("a.c", "int a;\n");
  write_file("x.s", "\t.file 1 \"a.c\"\n\t.loc 1 1\n");
  std::filesystem::create_symlink("a.c", "x.sss");
  const ToolRun r = run_tool({"x.s"});
  EXPECT_EQ(r.status, exit_failure);
  EXPECT_EQ(r.err, "error: x.sss\n");
  EXPECT_EQ(read_file("a.c"), "int a;\n");
  EXPECT_TRUE(std::filesystem::is_symlink("x.sss"));
}

// The reports' files get the listing's safety: never the listing or a
// source, never both outputs one file, and nothing else is written.
TEST(Run, AReportNeverReplacesWhatTheRunReads) {
  ScratchDir dir;
  write_file("a.c", "int a;\n");
  const std::string listing = "\t.file 1 \"a.c\"\n\t.type f, @function\nf:\n\t.loc 1 1\n\tret\n\t.size f, .-f\n";
  write_file("x.s", listing);
  struct Case {
    std::vector<const char*> args;
    const char* err;
  };
  // The first four rows name a file the run reads and get the plain error line. The others are
  // options that contradict each other or have a bad value, and get a message with the hint about
  // --help.
  const Case cases[] = {
      {{"--json=a.c", "x.s"}, "error: a.c\n"},
      {{"--json=x.s", "x.s"}, "error: x.s\n"},
      {{"--list-functions", "-o", "a.c", "x.s"}, "error: a.c\n"},
      {{"--summary", "-o", "x.s", "x.s"}, "error: x.s\n"},
      {{"--list-functions", "--json=m.json", "-o", "m.json", "x.s"},
       "weavasm: -o and --json name the same file\nTry 'weavasm --help' for more information.\n"},
      {{"--json=m.json", "-o", "out", "x.s"},
       "weavasm: -o has nothing to name: --json writes the only output\nTry 'weavasm --help' for more information.\n"},
      {{"--json=-", "--summary", "x.s"},
       "weavasm: --json=- and the other reports would share standard output\nTry 'weavasm --help' for more "
       "information.\n"},
      {{"--view", "--list-functions", "x.s"},
       "weavasm: --view writes a listing, not a report: not with --list-functions, --summary or --json\nTry "
       "'weavasm --help' for more information.\n"},
      {{"--keep=labels", "x.s"}, "weavasm: --keep goes with --view\nTry 'weavasm --help' for more information.\n"},
      {{"--context=4", "x.s"}, "weavasm: invalid --context '4' (0 to 3)\nTry 'weavasm --help' for more information.\n"},
      {{"--function=/a(/", "x.s"},
       "weavasm: invalid --function '/a(/': missing ): a(\nTry 'weavasm --help' for more information.\n"},
      {{"--sort=name", "x.s"}, "weavasm: invalid --sort 'name' (size or listing)\nTry 'weavasm --help' for more information.\n"},
      {{"--top=0", "x.s"}, "weavasm: invalid --top '0' (1 or more)\nTry 'weavasm --help' for more information.\n"},
      {{"--view", "--keep=labels,dirs", "x.s"},
       "weavasm: invalid --keep 'labels,dirs' (directives, labels, comments)\nTry 'weavasm --help' for more "
       "information.\n"},
  };
  // The files are not written again between the rows, so the checks of a.c and x.s in one round
  // also vouch for the start of the next.
  for (const Case& c : cases) {
    const ToolRun r = run_tool(c.args);
    EXPECT_EQ(r.status, exit_failure) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_EQ(read_file("a.c"), "int a;\n");
    EXPECT_EQ(read_file("x.s"), listing);
    EXPECT_FALSE(file_exists("x.sss") || file_exists("m.json") || file_exists("out")) << c.args[0];
  }
  // And where nothing is wrong, the report and the map, and no listing.
  const ToolRun r = run_tool({"--list-functions", "-o", "list.txt", "--json=m.json", "x.s"});
  EXPECT_EQ(r.status, exit_ok) << r.err;
  EXPECT_EQ(read_file("list.txt"), "1  1  a.c:1  f\n");
  // The 23 characters are the fixed start of the map, up to the line feed after the opening
  // bracket. The rest is left to fits_schema, which puts its reason into why for the failure
  // message.
  EXPECT_EQ(read_file("m.json").compare(0, 23, "{\"version\":1,\"files\":[\n"), 0);
  std::string why;
  EXPECT_TRUE(testing::fits_schema(read_file("m.json"), why)) << why;
  EXPECT_FALSE(file_exists("x.sss"));
}

TEST(Run, AnOutputLinkIsFollowedAndKept) {
  ScratchDir dir;
  std::filesystem::create_directory("out");
  write_file("x.s", "\tnop\n");
  write_file("out/real.sss", "old");
  // A rename onto x.sss would replace the link itself. The run has to work out where the link
  // leads and put the new output there, in another directory than the link's.
  std::filesystem::create_symlink("out/real.sss", "x.sss");
  const ToolRun r = run_tool({"x.s"});
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_TRUE(std::filesystem::is_symlink("x.sss"));
  EXPECT_EQ(read_file("out/real.sss"), "\tnop\n\n");
}

TEST(Run, OutputGoesWhereTheOptionSays) {
  ScratchDir dir;
  write_file("x.s", "\tnop\n");
  ToolRun r = run_tool({"-o", "elsewhere.lst", "x.s"});
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_EQ(read_file("elsewhere.lst"), "\tnop\n\n");
  EXPECT_FALSE(file_exists("x.sss"));
  // The option follows the file name here, which must work as well as the other order. The name
  // "-" stands for standard output, so no file may appear.
  r = run_tool({"x.s", "--output=-"});
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_EQ(r.out, "\tnop\n\n");
  EXPECT_FALSE(file_exists("x.sss"));
  // The same safety as the default name: the listing itself is refused.
  r = run_tool({"-o", "x.s", "x.s"});
  EXPECT_EQ(r.status, exit_failure);
  EXPECT_EQ(r.err, "error: x.s\n");
  EXPECT_EQ(read_file("x.s"), "\tnop\n");
}

// The views are read, not assembled: they go to standard output unless -o
// names a file, and nothing that does not assemble takes the annotated
// listing's name (x.sss of x.s, however it is spelt or reached); the
// annotated listing itself may.
struct Destination {
  // Also used as the test's name, so it may hold only letters, digits and underscores and must be
  // unique in the table.
  const char* label;
  std::vector<const char*> args;
  // Written as a number because the runs do not share one failure status: a refused --diff gives 2
  // where the other refusals give 1.
  int status;
  // An empty string matches whatever was printed, as a comparison of zero characters succeeds.
  const char* out_begins;  // the start of standard output
  const char* file;        // the file written, or null
  const char* err;
};

void PrintTo(const Destination& d, std::ostream* os) { *os << d.label; }

class ViewDestinations : public ::testing::TestWithParam<Destination> {};

TEST_P(ViewDestinations, AreStandardOutputOrTheFileNamed) {
  const Destination& d = GetParam();
  ScratchDir dir;
  std::filesystem::create_directory("sub");
  // The link is made before x.sss exists and dangles in the first round. It must be recognised as
  // leading to the annotated listing's name even then.
  std::filesystem::create_symlink("x.sss", "link.txt");
  write_file("a.c", "int a;\n");
  write_file("x.s", "\t.file 1 \"a.c\"\n\t.type f, @function\nf:\n\t.loc 1 1\n\tret\n\t.size f, .-f\n");
  // Each row runs twice in one directory, without and with an earlier x.sss. A refusal must not
  // depend on the file being there, and when it is there its contents must stay.
  for (const bool old_output : {false, true}) {
    std::filesystem::remove("x.sss");
    std::filesystem::remove("view.txt");
    if (old_output) write_file("x.sss", "the annotated listing\n");
    const ToolRun r = run_tool(d.args);
    EXPECT_EQ(r.status, d.status) << r.err;
    EXPECT_EQ(r.err, d.err);
    EXPECT_EQ(r.out.compare(0, std::strlen(d.out_begins), d.out_begins), 0) << r.out;
    // The null test comes first, since a std::string must not be made from a null pointer.
    const bool annotated = d.file && std::string(d.file) == "x.sss";
    if (d.file && !annotated) {
      EXPECT_TRUE(file_exists(d.file));
    }
    if (!annotated) {
      if (old_output) EXPECT_EQ(read_file("x.sss"), "the annotated listing\n");
      else EXPECT_FALSE(file_exists("x.sss"));
    } else {
      // The annotated listing begins with the input's own first line, 14 characters without its
      // line feed, while a view begins with a "# A view" comment. This tells which of the two was
      // written.
      EXPECT_EQ(read_file("x.sss").compare(0, 14, "\t.file 1 \"a.c\""), 0);
    }
  }
}

// The refused spellings reach x.sss directly, through sub/.., through ./ and through a link, and
// the error repeats the spelling given. sub/x.sss is allowed because only the name beside the
// listing is reserved, not every file called x.sss. The last two rows show that the annotated
// listing may take the name, asked for or by default.
INSTANTIATE_TEST_SUITE_P(
    Runs, ViewDestinations,
    ::testing::Values(
        Destination{"view", {"--view", "x.s"}, 0, "# A view of x.s for reading", nullptr, ""},
        Destination{"function", {"--function=f", "x.s"}, 0, "# A selection of the functions of x.s", nullptr, ""},
        Destination{"view_function", {"--view", "--function=f", "x.s"}, 0, "# A view of x.s", nullptr, ""},
        Destination{"view_to_stdout", {"--view", "-o", "-", "x.s"}, 0, "# A view of x.s", nullptr, ""},
        Destination{"view_to_a_file", {"--view", "-o", "view.txt", "x.s"}, 0, "", "view.txt", ""},
        Destination{"view_as_x_sss", {"--view", "-o", "x.sss", "x.s"}, 1, "", nullptr, "error: x.sss\n"},
        Destination{"view_as_x_sss_elsewhere", {"--view", "-o", "sub/../x.sss", "x.s"}, 1, "", nullptr,
                    "error: sub/../x.sss\n"},
        Destination{"view_through_a_link", {"--view", "-o", "link.txt", "x.s"}, 1, "", nullptr, "error: link.txt\n"},
        Destination{"view_reason", {"--dwarf5", "--view", "-o", "./x.sss", "x.s"}, 1, "", nullptr,
                    "error: ./x.sss: is the annotated listing's name (this output does not assemble)\n"},
        Destination{"function_as_x_sss", {"--function=f", "-o", "x.sss", "x.s"}, 1, "", nullptr, "error: x.sss\n"},
        Destination{"report_as_x_sss", {"--list-functions", "-o", "x.sss", "x.s"}, 1, "", nullptr, "error: x.sss\n"},
        Destination{"map_as_x_sss", {"--json=x.sss", "x.s"}, 1, "", nullptr, "error: x.sss\n"},
        Destination{"page_as_x_sss", {"--html=x.sss", "x.s"}, 1, "", nullptr, "error: x.sss\n"},
        Destination{"diff_as_x_sss", {"--diff", "-o", "x.sss", "x.s", "x.s"}, 2, "", nullptr, "error: x.sss\n"},
        Destination{"other_name_in_sub", {"--view", "-o", "sub/x.sss", "x.s"}, 0, "", "sub/x.sss", ""},
        Destination{"annotated_as_x_sss", {"-o", "x.sss", "x.s"}, 0, "", "x.sss", ""},
        Destination{"annotated_by_default", {"x.s"}, 0, "", "x.sss", ""}),
    [](const ::testing::TestParamInfo<Destination>& i) { return std::string(i.param.label); });

TEST(Run, HelpVersionAndRefusedOptions) {
  ScratchDir dir;
  write_file("x.s", "\tnop\n");
  ToolRun r = run_tool({"--help"});
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_EQ(r.out.compare(0, 32, "Usage: weavasm [OPTION]... FILE\n"), 0);
  EXPECT_NE(r.out.find("gcc 11 and later and of clang want --dwarf5"), std::string::npos);
  r = run_tool({"--version"});
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_EQ(r.out, "weavasm " WEAVASM_VERSION "\n");
  r = run_tool({"--bogus", "x.s"});
  EXPECT_EQ(r.status, exit_failure);
  EXPECT_EQ(r.out, "");
  // getopt prints its complaint to the process's own standard error and not to the stream handed
  // to run(), so only the second line is captured.
  EXPECT_EQ(r.err, "Try 'weavasm --help' for more information.\n");  // after getopt's own line
  EXPECT_FALSE(file_exists("x.sss"));
}

// A limit on file size stands in for a full disk. The output needs at least 200000 * 15 = 3000000
// bytes and the limit is 1048576, so writing fails partway, after much of the output has gone out.
TEST(Run, FullDiskIsOneErrorLineAndTheOldOutputStays) {
  ScratchDir dir;
  std::string listing;
  for (int i = 0; i < 200000; ++i) listing += "\tmovl\t$1, %eax\n";
  write_file("big.s", listing);
  write_file("big.sss", "the old output\n");
  ToolRun r;
  {
    // The limit holds only inside this block. big.s is larger than the limit and so is written
    // before it, and the checks run after it is lifted; r is declared outside to outlive the
    // block.
    const testing::FileSizeLimit limit(1 << 20);
    r = run_tool({"big.s"});
  }
  EXPECT_EQ(r.status, exit_failure);
  EXPECT_EQ(r.err, "error: big.sss\n");
  EXPECT_EQ(read_file("big.sss"), "the old output\n");
}

// A device and a FIFO are tried. Opening a FIFO for writing normally waits for a reader, and there
// is none here, so a run that opened it that way before looking at its type would hang instead of
// failing.
TEST(Run, AnOutputThatIsNoRegularFileIsRefused) {
  ScratchDir dir;
  write_file("x.s", "\tnop\n");
  std::filesystem::create_symlink("/dev/full", "x.sss");
  ASSERT_EQ(::mkfifo("f.sss", 0600), 0);
  write_file("f.s", "\tnop\n");
  for (const char* in : {"x.s", "f.s"}) {
    const ToolRun r = run_tool({in});
    EXPECT_EQ(r.status, exit_failure) << in;
    EXPECT_EQ(r.err, std::string("error: ") + (in[0] == 'x' ? "x.sss" : "f.sss") + "\n");
  }
}

TEST(Run, ReadErrorOnTheInputIsFatal) {
  ScratchDir dir;
  // On Linux this looks like a regular file and opens, but reading it at offset 0 fails because
  // nothing is mapped at that address. It therefore gets past the checks on the input and reaches
  // the read error.
  std::filesystem::create_symlink("/proc/self/mem", "mem.s");
  const ToolRun r = run_tool({"mem.s"});
  EXPECT_EQ(r.status, exit_failure);
  EXPECT_EQ(r.err, "error: mem.s\n");
}

}  // namespace
}  // namespace weavasm

namespace weavasm {
namespace {

// The last line of a listing, with no line feed after it, is a line like any
// other: a `.loc` gets its block and a C++ label its comment, also when the
// line straddles one of the reader's blocks (256 KiB).
TEST(Run, TheLastLineWithoutALineFeedIsAnnotated) {
  ScratchDir dir;
  write_file("a.c", "int a;\n");
  const std::string block = "#; \n#;   [ 00001 ] (\"a.c\")\n#; \n#; ===\n#;  0; int a;\n#; ===\n#; +1; \n#; \n";
  struct Case {
    const char* what;
    std::size_t padding;  // bytes of plain lines before the last one
    const char* last;
    std::vector<const char*> options;
    // The output supplies the line feed the input lacks and adds no empty line. Where the input
    // does end in a line feed, as in the other tests, the output has one more after it.
    std::string tail;  // what must follow the padding in the output
  };
  // With 256 KiB = 262144 bytes, a padding of 262140 leaves the 4 bytes "\t.lo" in the first block
  // and "c 1 1" in the next. For the label, 3 bytes are left, so it splits into "_Z1" and "fv:".
  const Case cases[] = {
      {"a short listing", 0, "\t.loc 1 1", {}, "\t.loc 1 1\n" + block},
      {"across a read block", 256 * 1024 - 4, "\t.loc 1 1", {}, "\t.loc 1 1\n" + block},
      {"a label", 0, "_Z1fv:", {"-C"}, "_Z1fv:\n#; f()\n"},
      {"a label across a read block", 256 * 1024 - 3, "_Z1fv:", {"-C"}, "_Z1fv:\n#; f()\n"},
  };
  for (const Case& c : cases) {
    // A comment line of the length that puts the last line where it must be.
    std::string padding = "\t.file 1 \"a.c\"\n";
    // The .file line takes 15 bytes, and the "#" and the line feed take 2. For a padding of 262140
    // that leaves 262123 x's. With a padding of 0 the .file line alone comes before the last line.
    if (c.padding > padding.size()) padding += "#" + std::string(c.padding - padding.size() - 2, 'x') + "\n";
    write_file("x.s", padding + c.last);
    std::vector<const char*> args = c.options;
    args.push_back("x.s");
    const ToolRun r = run_tool(args);
    EXPECT_EQ(r.status, exit_ok) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    const std::string out = read_file("x.sss");
    // This must stop the test when the output is too short, because substr throws if it starts
    // past the end.
    ASSERT_GE(out.size(), padding.size()) << c.what;
    EXPECT_EQ(out.substr(0, padding.size()), padding) << c.what;
    EXPECT_EQ(out.substr(padding.size()), c.tail) << c.what;
  }
}

}  // namespace
}  // namespace weavasm

namespace weavasm {
namespace {

// With --dwarf5 an error line says why; without options it is the one text
// it always was.
TEST(Run, ErrorLinesSayWhyInTheModernMode) {
  ScratchDir dir;
  write_file("a.c", "int a;\n");
  write_file("x.s", "\t.file 1 \"a.c\"\n\t.loc 1 1\n");
  std::filesystem::create_directory("d.s");
  struct Case {
    const char* what;
    // Runs just before the tool, after x.sss has been cleared, so each row can build its own
    // obstacle there.
    std::function<void()> setup;
    std::vector<const char*> args;  // after --dwarf5 (or none)
    const char* text;
    const char* why;
  };
  // The reasons tell apart cases that share one plain line: x.sss is refused as the listing, as a
  // source and as no regular file. An empty output name still gets its reason, so the line reads
  // "error: : No such file or directory".
  const Case cases[] = {
      {"a missing listing", [] {}, {"missing.s"}, "missing.s", "No such file or directory"},
      {"a directory", [] {}, {"d.s"}, "d.s", "not a regular file"},
      {"a bad extension", [] {}, {"x.c"}, "x.c", "extension is not .s or .ss"},
      {"an output in a missing directory", [] {}, {"-o", "no/such/x.sss", "x.s"}, "no/such/x.sss",
       "No such file or directory"},
      {"an output that is the listing", [] { std::filesystem::create_symlink("x.s", "x.sss"); }, {"x.s"}, "x.sss",
       "is the listing"},
      {"an output that is a source", [] { std::filesystem::create_symlink("a.c", "x.sss"); }, {"x.s"}, "x.sss",
       "is a source of the listing"},
      {"an output that is a directory", [] { std::filesystem::create_directory("x.sss"); }, {"x.s"}, "x.sss",
       "not a regular file"},
      {"an empty output name", [] {}, {"-o", "", "x.s"}, "", "No such file or directory"},
  };
  for (const bool modern : {false, true}) {
    for (const Case& c : cases) {
      // The row before may have left a link or a directory here. remove_all takes away a link
      // without following it, so x.s and a.c survive.
      std::filesystem::remove_all("x.sss");
      c.setup();
      std::vector<const char*> args = c.args;
      // The option goes in front of a copy, leaving the table as it was for the other mode.
      if (modern) args.insert(args.begin(), "--dwarf5");
      const ToolRun r = run_tool(args);
      EXPECT_EQ(r.status, exit_failure) << c.what;
      EXPECT_EQ(r.err, std::string("error: ") + c.text + (modern ? std::string(": ") + c.why : "") + "\n") << c.what;
      EXPECT_EQ(read_file("a.c"), "int a;\n") << c.what;
    }
  }
  std::filesystem::remove_all("x.sss");
  RunHooks hooks;
  hooks.after_scan = [] { throw std::bad_alloc(); };
  // An exception that belongs to no file follows the same rule: the reason appears only with
  // --dwarf5.
  EXPECT_EQ(run_tool({"--dwarf5", "x.s"}, hooks).err, "error: unknown: out of memory\n");
  EXPECT_EQ(run_tool({"x.s"}, hooks).err, "error: unknown\n");
  EXPECT_FALSE(file_exists("x.sss"));
}

TEST(Run, AListingRewrittenAtTheSameSizeFails) {
  ScratchDir dir;
  write_file("a.c", "int a;\nint b;\n");
  std::string listing = "\t.file 1 \"a.c\"\n";
  for (int i = 0; i < 2000; ++i) listing += "\t.loc 1 1 0\n\tnop\n";
  // Every line where it was, but the .loc lines name line 2: only the
  // file's times tell that the copy would put line 1's blocks after them.
  std::string moved = "\t.file 1 \"a.c\"\n";
  for (int i = 0; i < 2000; ++i) moved += "\t.loc 1 2 0\n\tnop\n";
  // If the sizes differed, a plain size check would catch the change and the test would prove
  // nothing about the times.
  ASSERT_EQ(moved.size(), listing.size());
  for (const bool modern : {false, true}) {
    write_file("x.s", listing);
    RunHooks hooks;
    hooks.after_scan = [&] { write_file("x.s", moved); };
    const ToolRun r = run_tool(modern ? std::vector<const char*>{"--dwarf5", "x.s"} : std::vector<const char*>{"x.s"},
                              hooks);
    EXPECT_EQ(r.status, exit_failure);
    EXPECT_EQ(r.err, modern ? "error: x.s: changed while it was read\n" : "error: x.s\n");
    EXPECT_FALSE(file_exists("x.sss"));
  }
}

// A source left in its file (one too large to hold: here every one) that
// is written to, cut or grown before the output is in place fails the run,
// and the old output stays as it was.
TEST(Run, ASourceLeftInItsFileThatChangesBeforeTheEndFails) {
  ScratchDir dir;
  write_file("x.s", "\t.file 1 \"a.c\"\n\t.loc 1 2 0\n\tnop\n");
  // The first change keeps the size at 14 bytes, so only the file's time can give it away. The
  // other two alter the size, to 7 and to 21 bytes.
  const std::function<void()> changes[] = {
      [] {
        write_file("a.c", "int A;\nint B;\n");
        // The first entry is the access time, left alone, and the second the modification time.
        // Setting it outright makes it differ even when both writes fall within one tick of the
        // file system's clock.
        const struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, "a.c", later, 0), 0);
      },
      [] { write_file("a.c", "int a;\n"); },
      [] { write_file("a.c", "int a;\nint b;\nint c;\n"); },
  };
  for (const bool modern : {false, true}) {
    for (const auto& change : changes) {
      write_file("a.c", "int a;\nint b;\n");
      write_file("x.sss", "old\n");
      RunHooks hooks;
      // No size is as small as -1, so even this tiny source counts as too large to hold.
      hooks.whole_source_max = -1;
      // By now the output is complete but does not yet have its name, so this is the last moment
      // at which a change can still be noticed and x.sss kept.
      hooks.before_commit = change;
      const ToolRun r = run_tool(modern ? std::vector<const char*>{"--dwarf5", "x.s"} : std::vector<const char*>{"x.s"},
                                hooks);
      EXPECT_EQ(r.status, exit_failure);
      EXPECT_EQ(r.err, modern ? "error: a.c: changed while it was read\n" : "error: a.c\n");
      EXPECT_EQ(read_file("x.sss"), "old\n");
    }
    // Unchanged, the same source read whole or left in its file.
    write_file("a.c", "int a;\nint b;\n");
    RunHooks left;
    left.whole_source_max = -1;
    const ToolRun r = run_tool({"x.s"}, left);
    EXPECT_EQ(r.status, exit_ok);
    EXPECT_EQ(read_file("x.sss"), "\t.file 1 \"a.c\"\n\t.loc 1 2 0\n#; \n#;   [ 00002 ] (\"a.c\")\n#; \n#; -1; int a;\n"
                                  "#; ===\n#;  0; int b;\n#; ===\n#; +1; \n#; \n\tnop\n\n");
  }
}

// A source is read as pass 1 found it: removing its name later changes
// nothing.
TEST(Run, ASourceRemovedAfterPass1IsShownAsItWas) {
  ScratchDir dir;
  write_file("a.c", "int a;\n");
  write_file("x.s", "\t.file 1 \"a.c\"\n\t.loc 1 1\n");
  RunHooks hooks;
  // Unlike a rewrite, removing the name leaves the contents as they were, so the run succeeds with
  // a full block and no diagnostic.
  hooks.after_scan = [] { std::filesystem::remove("a.c"); };
  const ToolRun r = run_tool({"x.s"}, hooks);
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file("x.sss"), "\t.file 1 \"a.c\"\n\t.loc 1 1\n#; \n#;   [ 00001 ] (\"a.c\")\n#; \n"
                                "#; ===\n#;  0; int a;\n#; ===\n#; +1; \n#; \n\n");
}

// In the modern mode a source that is not found, or a name that is no
// file, is said once, on its .file line; its .loc lines say nothing and get
// no block.
TEST(Run, AMissingSourceIsReportedOnce) {
  ScratchDir dir;
  write_file("a.c", "int a;\n");
  write_file("x.s", "\t.file 1 \"gone.c\"\n\t.file 2 \"<stdin>\"\n\t.file 3 \"a.c\"\n"
                    "\t.loc 1 1\n\t.loc 2 1\n\t.loc 1 2\n\t.loc 3 1\n\t.loc 4 1\n");
  const ToolRun r = run_tool({"--dwarf5", "--source-dir=/nowhere", "x.s"});
  EXPECT_EQ(r.status, exit_ok);
  // File 1 is reported at 001 with the places searched, the current directory and then the one
  // from --source-dir. File 2 adds nothing to the expected text, and 008 shows that an undeclared
  // number is still an error of its own.
  EXPECT_EQ(r.err, "001: '.file': invalid format: source not found: \"\t.file 1 \"gone.c\"\" (looked in: ., /nowhere)\n"
                   "008: '.loc': invalid format: wrong file number: \"\t.loc 4 1\"\n");
  EXPECT_EQ(read_file("x.sss"), "\t.file 1 \"gone.c\"\n\t.file 2 \"<stdin>\"\n\t.file 3 \"a.c\"\n"
                                "\t.loc 1 1\n\t.loc 2 1\n\t.loc 1 2\n\t.loc 3 1\n#; \n#;   [ 00001 ] (\"a.c\")\n#; \n"
                                "#; ===\n#;  0; int a;\n#; ===\n#; +1; \n#; \n\t.loc 4 1\n\n");
}

// A failure to put the complete output in its place is reported, and
// leaves nothing behind.
TEST(Run, AFailedRenameAtTheEndIsReported) {
  ScratchDir dir;
  write_file("x.s", "\tnop\n");
  RunHooks hooks;
  // Another process makes a directory of that name at the last moment.
  hooks.before_commit = [] {
    // A file cannot be renamed over a directory. This is done in before_commit because a directory
    // present from the start would be refused earlier, before the rename is reached.
    std::filesystem::create_directory("x.sss");
    // With a file inside, the directory cannot be taken away as an empty one could.
    write_file("x.sss/inside", "");
  };
  const ToolRun r = run_tool({"--dwarf5", "x.s"}, hooks);
  EXPECT_EQ(r.status, exit_failure);
  // Only the 14 characters up to the reason are compared, since the wording after them is not
  // fixed by this test.
  EXPECT_EQ(r.err.compare(0, 14, "error: x.sss: "), 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_directory("x.sss"));
  const auto entries = std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator());
  // The iterator does not descend, so the file inside the directory is not counted.
  EXPECT_EQ(entries, 2);  // x.s and the directory: no temporary file left
}

}  // namespace
}  // namespace weavasm
