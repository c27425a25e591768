// The compiler's remarks through the whole run (--remarks): records written
// by hand in the three formats, placed in the annotated listing's blocks,
// under the view's headers, counted in the summary, in the map and the
// page's data, compared by --diff; the record's file matched to the
// listing's however either spells it; and what a record that is missing,
// malformed or for another source does.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "driver/run.h"
#include "tests/run_tool.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::Capture;
using testing::run_tool;
using testing::ToolRun;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;


// The leading spaces matter: the annotated blocks show a line with its indentation, while the view
// and the reports show it without.
const char* const source = "int f(void) {\n  int x = 1;\n  x += 2 + 3;\n  return x; }\n";

// f's code comes from lines 2, 3 and 4; line 3 has three marks.
std::string listing(const std::string& file_lines = "\t.file 1 \"t.c\"\n") {
  // The .file lines come first and can be replaced, so a test can name the source in another way
  // under the same code. The marks all use file number 1, which a replacement must therefore
  // define. The lines are visited in the order 2, 3, 3, 4, 3, 4.
  return file_lines +
         "\t.text\n"
         "\t.globl\tf\n"
         "\t.type\tf, @function\n"
         "f:\n"
         "\t.loc 1 2 0\n"
         "\tmovl\t$1, %eax\n"
         "\t.loc 1 3 0\n"
         "\taddl\t$2, %eax\n"
         "\t.loc 1 3 5\n"
         "\taddl\t$3, %eax\n"
         "\t.loc 1 4 0\n"
         "\ttestl\t%eax, %eax\n"
         "\t.loc 1 3 0\n"
         "\taddl\t$4, %eax\n"
         "\t.loc 1 4 0\n"
         "\tret\n"
         "\t.size\tf, .-f\n";
}

// Blocks of --context=0.
std::string block(int line, const char* text, bool backward = false, const std::string& remarks = "") {
  std::string b = "#; \n#; ";
  b += backward ? "<<" : "  ";
  b += "[ 0000" + std::to_string(line) + " ] (\"t.c\")\n#; \n#; ===\n#;  0; " + text + "\n#; ===\n";
  // The remarks go between the closing === and the last empty comment line. Each must bring its
  // own "#; " and line feed, and with none the block is as it would be without remarks.
  return b + remarks + "#; \n";
}

// The annotated listing, with `remarks` in the first block of line 3.
std::string annotated(const std::string& remarks) {
  // The marker << stands on a block whose line is not above the highest one shown so far. For the
  // visits 2, 3, 3, 4, 3, 4 this gives plain blocks to 2, the first 3 and the first 4, and << to
  // the other three. The remarks go to the first 3 alone. The listing ends with one more empty
  // line.
  return "\t.file 1 \"t.c\"\n\t.text\n\t.globl\tf\n\t.type\tf, @function\nf:\n"
         "\t.loc 1 2 0\n" + block(2, "  int x = 1;") + "\tmovl\t$1, %eax\n"
         "\t.loc 1 3 0\n" + block(3, "  x += 2 + 3;", false, remarks) + "\taddl\t$2, %eax\n"
         "\t.loc 1 3 5\n" + block(3, "  x += 2 + 3;", true) + "\taddl\t$3, %eax\n"
         "\t.loc 1 4 0\n" + block(4, "  return x; }") + "\ttestl\t%eax, %eax\n"
         "\t.loc 1 3 0\n" + block(3, "  x += 2 + 3;", true) + "\taddl\t$4, %eax\n"
         "\t.loc 1 4 0\n" + block(4, "  return x; }", true) + "\tret\n\t.size\tf, .-f\n\n";
}

// gcc's -fopt-info text: no pass, no function. Line 9 has no code.
const char* const opt_info =
    "t.c:3:5: optimized: folded 2 + 3\n"
    "t.c:3:5: optimized: folded 2 + 3\n"
    "t.c:3:1: missed: not vectorized: no loop\n"
    "t.c:9:1: missed: nowhere\n";

const char* const line3_remarks =
    "#; remark: missed: not vectorized: no loop\n"
    "#; remark: folded 2 + 3 (2 times)\n";

// clang's YAML, in its own layout.
std::string yaml_remark(const char* tag, const char* pass, const char* name, int line, int column,
                        const char* message, const char* function = "f") {
  // One whole document, from its tag to its "..." line, so that calls can be joined into a record.
  // The message is put between single quotes as it is, so an apostrophe in it would have to be
  // doubled by the caller.
  return std::string("--- !") + tag + "\nPass:            " + pass + "\nName:            " + name +
         "\nDebugLoc:        { File: t.c, Line: " + std::to_string(line) + ", Column: " + std::to_string(column) +
         " }\nFunction:        " + function + "\nArgs:\n  - String:          '" + message + "'\n...\n";
}

TEST(Remarks, StandInTheFirstBlockOfTheirSourceLine) {
  ScratchDir dir;
  write_file("t.c", source);
  write_file("t.s", listing());
  write_file("t.txt", opt_info);
  // No -o is given, so the listing made from t.s is read back from t.sss.
  const ToolRun r = run_tool({"--dwarf5", "--context=0", "--remarks=t.txt", "t.s"});
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file("t.sss"), annotated(line3_remarks));
  // Without --remarks, the listing is as it always was.
  const ToolRun plain = run_tool({"--dwarf5", "--context=0", "t.s"});
  EXPECT_EQ(plain.status, exit_ok);
  EXPECT_EQ(read_file("t.sss"), annotated(""));
}

// The remarks must come before #NO_APP, since they are comment lines of the same block as the
// source text. The searched text reaches from the mark to the instruction, so a remark placed
// after the closing marker would not match.
TEST(Remarks, StayInsideTheBlockBetweenItsAppMarkers) {
  ScratchDir dir;
  write_file("t.c", source);
  write_file("t.s", listing());
  write_file("t.txt", opt_info);
  const ToolRun r = run_tool({"--dwarf5", "--context=0", "--app-wrap=always", "--remarks=t.txt", "t.s"});
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_NE(read_file("t.sss").find("\t.loc 1 3 0\n#APP\n" + block(3, "  x += 2 + 3;", false, line3_remarks) +
                                    "#NO_APP\n\taddl\t$2, %eax\n"),
            std::string::npos)
      << read_file("t.sss");
}

TEST(Remarks, KindsAndPassesChooseWhatIsShown) {
  ScratchDir dir;
  write_file("t.c", source);
  write_file("t.s", listing());
  write_file("t.opt.yaml", yaml_remark("Passed", "loop-vectorize", "Vectorized", 3, 5, "vectorized loop") +
                               yaml_remark("Analysis", "loop-vectorize", "Note", 3, 5, "an analysis") +
                               yaml_remark("Missed", "inline", "NeverInline", 3, 1, "g not inlined into f"));
  struct Case {
    std::vector<const char*> args;
    std::string remarks;
  };
  const Case cases[] = {
      {{"--remarks"},
       "#; remark: missed: inline: g not inlined into f\n#; remark: loop-vectorize: vectorized loop\n"},
      {{"--remarks=missed"}, "#; remark: missed: inline: g not inlined into f\n"},
      {{"--remarks=all"},
       "#; remark: missed: inline: g not inlined into f\n#; remark: loop-vectorize: vectorized loop\n"
       "#; remark: analysis: loop-vectorize: an analysis\n"},
      {{"--remarks=all", "--remarks-pass=^loop"},
       "#; remark: loop-vectorize: vectorized loop\n#; remark: analysis: loop-vectorize: an analysis\n"},
  };
  for (const Case& c : cases) {
    // The case's options go before the listing, and c.args.back(), the option that matters most,
    // names the case when a check fails.
    std::vector<const char*> args{"--dwarf5", "--context=0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("t.s");
    const ToolRun r = run_tool(args);
    EXPECT_EQ(r.status, exit_ok) << c.args.back();
    EXPECT_EQ(r.err, "") << c.args.back();
    EXPECT_EQ(read_file("t.sss"), annotated(c.remarks)) << c.args.back();
  }
}

TEST(Remarks, OfASelectionStandInItsFirstBlockOfTheLine) {
  ScratchDir dir;
  write_file("t.c", source);
  write_file("t.s", listing());
  write_file("t.txt", opt_info);
  const ToolRun r = run_tool({"--dwarf5", "--context=0", "--remarks=t.txt", "--function=f", "-o", "-", "t.s"});
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_NE(r.out.find("\t.loc 1 3 0\n" + block(3, "  x += 2 + 3;", false, line3_remarks)), std::string::npos)
      << r.out;
}

// A record's file, however spelt, is the listing's file however the
// listing names it; a file the listing lacks is said once.
struct Spelling {
  const char* what;
  std::string file_lines;  // the listing's .file lines (ROOT: the scratch directory)
  std::string record_file;
  // Whether the remark is to appear. When it is not, the test expects the one message on standard
  // error instead.
  bool placed;
};

void PrintTo(const Spelling& s, std::ostream* os) { *os << s.what; }

class Spellings : public ::testing::TestWithParam<Spelling> {};

// Each search starts from the beginning again, so root must not hold the word ROOT itself, or the
// loop would not end. Text without the word comes back unchanged.
std::string with_root(std::string text, const std::string& root) {
  for (std::size_t at; (at = text.find("ROOT")) != std::string::npos;) text.replace(at, 4, root);
  return text;
}

// A record that matches nothing is not a failure of the run: the status is exit_ok in both cases
// and the message alone tells them apart.
TEST_P(Spellings, MatchTheListingsFiles) {
  ScratchDir dir;
  const Spelling& c = GetParam();
  write_file("t.c", source);
  write_file("t.s", listing(with_root(c.file_lines, dir.path())));
  write_file("t.txt", with_root(c.record_file, dir.path()) + ":3:1: missed: not vectorized: no loop\n");
  const ToolRun r = run_tool({"--dwarf5", "--context=0", "--remarks=t.txt", "t.s"});
  EXPECT_EQ(r.status, exit_ok);
  const std::string out = read_file("t.sss");
  // The empty comment line after the remark is part of the search, so the remark has to be the
  // last line inside its block and not merely somewhere in the output.
  const bool placed = out.find("#; remark: missed: not vectorized: no loop\n#; \n") != std::string::npos;
  EXPECT_EQ(placed, c.placed) << out;
  EXPECT_EQ(r.err, c.placed ? "" : "remarks: t.txt names no source of t.s\n");
}

// The paths must be compared by their text: sub/../t.c has to match although no directory sub is
// made. A relative name is completed by the listing's directory, so t.c and ROOT/t.c meet, and the
// doubled slash in ROOT//t.c counts as one. The last row shows that an equal base name is not
// enough.
INSTANTIATE_TEST_SUITE_P(
    Table, Spellings,
    ::testing::Values(
        Spelling{"as the listing", "\t.file 1 \"t.c\"\n", "t.c", true},
        Spelling{"with ./", "\t.file 1 \"t.c\"\n", "./t.c", true},
        Spelling{"through ..", "\t.file 1 \"t.c\"\n", "sub/../t.c", true},
        Spelling{"whole, the listing relative to its directory", "\t.file 0 \"ROOT\" \"t.c\"\n\t.file 1 \"t.c\"\n",
                 "ROOT/t.c", true},
        Spelling{"relative, the listing whole", "\t.file 0 \"ROOT\" \"ROOT/t.c\"\n\t.file 1 \"ROOT/t.c\"\n", "t.c",
                 true},
        Spelling{"a directory and a name", "\t.file 0 \"ROOT\" \"t.c\"\n\t.file 1 \"ROOT\" \"t.c\"\n", "ROOT//t.c",
                 true},
        Spelling{"another file", "\t.file 1 \"t.c\"\n", "u.c", false},
        Spelling{"a file of that name elsewhere", "\t.file 1 \"t.c\"\n", "/elsewhere/t.c", false}));

TEST(Remarks, OfOneFileUnderTwoNumbersStandOnce) {
  ScratchDir dir;
  write_file("t.c", source);
  // gcc names its primary source as file 0 and file 1; the marks use 1.
  std::string two = listing("\t.file 0 \"" + dir.path() + "\" \"t.c\"\n\t.file 1 \"t.c\"\n");
  write_file("t.s", two);
  write_file("t.txt", opt_info);
  const ToolRun r = run_tool({"--dwarf5", "--context=0", "--remarks=t.txt", "t.s"});
  EXPECT_EQ(r.status, exit_ok);
  const std::string out = read_file("t.sss");
  std::size_t count = 0;
  // The step by one after a hit moves the search past its start, without which the same place
  // would be found again for ever.
  for (std::size_t at = 0; (at = out.find("#; remark: folded 2 + 3 (2 times)\n", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 1u) << out;
}

// What a record that cannot be shown does: one message, and the run as
// without remarks.
struct Trouble {
  const char* what;
  // The name decides how the record is found: t.opt.yaml and t.c.opt-record.json.gz are looked for
  // by a bare --remarks, while r.txt has to be named in the option.
  std::string record_name;  // written beside the listing ("": none)
  std::string record;
  std::vector<const char*> args;
  // Must not be empty, since the test looks at its last character. The short form is for errors
  // whose exact words are checked with the readers, where only the name of the record matters
  // here.
  std::string message;  // the whole message, or its start (ending in ':')
};

void PrintTo(const Trouble& t, std::ostream* os) { *os << t.what; }

class Troubles : public ::testing::TestWithParam<Trouble> {};

// The listing is compared with the one that has no remarks, so a record that fails part of the way
// may not leave some of its remarks behind.
TEST_P(Troubles, AreOneMessageAndTheRunGoesOn) {
  ScratchDir dir;
  const Trouble& c = GetParam();
  write_file("t.c", source);
  write_file("t.s", listing());
  if (!c.record_name.empty()) write_file(c.record_name, c.record);
  std::vector<const char*> args{"--dwarf5", "--context=0"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.push_back("t.s");
  const ToolRun r = run_tool(args);
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_EQ(read_file("t.sss"), annotated(""));
  // This must stop the test when there is no message, because the next check takes one from the
  // size.
  ASSERT_FALSE(r.err.empty());
  // The first line feed being the last character means that there is exactly one line.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
  if (c.message.back() == ':') EXPECT_EQ(r.err.compare(0, c.message.size(), c.message), 0) << r.err;
  else EXPECT_EQ(r.err, c.message + "\n");
}

// The record for another source is the usual one with t.c changed to u.c; the text is made twice
// because the position has to be found in an equal string. The first 60 bytes of the YAML end just
// after the word Inlined, before its line feed, so Function and the closing line are lacking. The
// gzip bytes are given with their length because they hold zeros, and six of them are less than a
// gzip header.
INSTANTIATE_TEST_SUITE_P(
    Table, Troubles,
    ::testing::Values(
        Trouble{"none beside the listing", "", "", {"--remarks"},
                "remarks: no record beside t.s (t.opt.yaml, t.c.opt-record.json.gz, ...)"},
        Trouble{"a record given that is not there", "", "", {"--remarks=gone.yaml"},
                "remarks: gone.yaml: No such file or directory"},
        Trouble{"for another source", "t.opt.yaml", yaml_remark("Passed", "inline", "Inlined", 3, 1, "x").replace(
                                                        yaml_remark("Passed", "inline", "Inlined", 3, 1, "x").find("t.c"), 3, "u.c"),
                {"--remarks"}, "remarks: t.opt.yaml names no source of t.s"},
        Trouble{"YAML cut short", "t.opt.yaml", yaml_remark("Passed", "inline", "Inlined", 3, 1, "x").substr(0, 60),
                {"--remarks"}, "remarks: t.opt.yaml:"},
        Trouble{"YAML of another kind", "t.opt.yaml", "--- !Frobbed\nPass: x\nName: y\nFunction: f\n...\n",
                {"--remarks"}, "remarks: t.opt.yaml:"},
        Trouble{"JSON cut short", "t.c.opt-record.json.gz", "[{\"format\":\"1\"},[],[{\"kind\":\"success\",", {"--remarks"},
                "remarks: t.c.opt-record.json.gz:"},
        Trouble{"a gzip stream cut short", "t.c.opt-record.json.gz", std::string("\x1f\x8b\x08\x00\x00\x00", 6),
                {"--remarks"}, "remarks: t.c.opt-record.json.gz:"},
        Trouble{"text that holds no remark", "r.txt", "just some words\n", {"--remarks=r.txt"}, "remarks: r.txt:"}));

// The two names are tried one after the other in the same directory. clang's record has to be
// removed first, because its name is looked for before gcc's and it would hide the second record.
TEST(Remarks, BesideTheListingAreFoundInClangsAndGccsNames) {
  ScratchDir dir;
  write_file("t.c", source);
  write_file("t.s", listing());
  write_file("t.opt.yaml", yaml_remark("Passed", "loop-vectorize", "Vectorized", 3, 5, "vectorized loop"));
  ToolRun r = run_tool({"--dwarf5", "--context=0", "--remarks", "t.s"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file("t.sss"), annotated("#; remark: loop-vectorize: vectorized loop\n"));
  std::remove("t.opt.yaml");
  // gcc's, not gzipped here: the content tells.
  write_file("t.c.opt-record.json.gz",
             "[{\"format\":\"1\"},[{\"id\":\"0x1\",\"name\":\"vect\"}],[{\"kind\":\"failure\",\"location\":{\"file\":\"t.c\","
             "\"line\":3,\"column\":1},\"pass\":\"0x1\",\"message\":[\"couldn't vectorize loop\"],\"function\":\"f\"}]]");
  // The kind failure is shown as missed, and the pass id 0x1 is replaced by the name vect from the
  // record's list of passes.
  r = run_tool({"--dwarf5", "--context=0", "--remarks", "t.s"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file("t.sss"), annotated("#; remark: missed: vect: couldn't vectorize loop\n"));
}

TEST(Remarks, InliningChainsAreNamed) {
  ScratchDir dir;
  write_file("t.c", source);
  write_file("t.s", listing());
  write_file("r.json",
             "[{\"format\":\"1\"},[{\"id\":\"0x1\",\"name\":\"vect\"}],[{\"kind\":\"success\",\"location\":{\"file\":"
             "\"t.c\",\"line\":3,\"column\":1},\"pass\":\"0x1\",\"message\":[\"loop vectorized\"],\"function\":\"f\","
             "\"inlining_chain\":[{\"fndecl\":\"inner\"},{\"fndecl\":\"f\",\"site\":{\"file\":\"t.c\",\"line\":12,"
             "\"column\":3}}]}]]");
  const ToolRun r = run_tool({"--dwarf5", "--context=0", "--remarks=r.json", "t.s"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file("t.sss"), annotated("#; remark: vect: loop vectorized, inlined from f at t.c:12\n"));
}

TEST(Remarks, StandUnderTheirLinesFirstHeaderInTheView) {
  ScratchDir dir;
  write_file("t.c", source);
  write_file("t.s", listing());
  write_file("t.txt", opt_info);
  const ToolRun r = run_tool({"--dwarf5", "--view", "--remarks=t.txt", "-o", "-", "t.s"});
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "# A view of t.s for reading: it does not assemble.\n"
            "f:\n"
            "# t.c:2: int x = 1;\n"
            "\tmovl\t$1, %eax\n"
            "# t.c:3: x += 2 + 3;\n"
            "# remark: missed: not vectorized: no loop\n"
            "# remark: folded 2 + 3 (2 times)\n"
            "\taddl\t$2, %eax\n"
            "\taddl\t$3, %eax\n"
            "# t.c:4: return x; }\n"
            "\ttestl\t%eax, %eax\n"
            "# t.c:3: x += 2 + 3;\n"
            "\taddl\t$4, %eax\n"
            "# t.c:4: return x; }\n"
            "\tret\n");
}

TEST(Remarks, AreCountedPerFunctionInTheSummary) {
  ScratchDir dir;
  write_file("t.c", source);
  write_file("t.s", listing());
  write_file("t.txt", opt_info);
  const ToolRun r = run_tool({"--dwarf5", "--summary", "--top=1", "--remarks=t.txt", "t.s"});
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_EQ(r.err, "");
  // The text names no function: a remark belongs to the function with
  // code from its line (line 9 has none).
  EXPECT_EQ(r.out,
            "f  t.c:2  6 instructions, 3 source lines, 0.0% from other files; remarks: 1 passed, 1 missed\n"
            "  3   50.0%  t.c:3  x += 2 + 3;\n"
            "  3   50.0%  (2 more)\n");
}

TEST(Remarks, AreTheMapsRemarksArray) {
  ScratchDir dir;
  write_file("t.c", source);
  write_file("t.s", listing());
  write_file("t.txt", opt_info);
  const ToolRun r = run_tool({"--dwarf5", "--json=-", "--remarks=t.txt", "t.s"});
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_EQ(r.err, "");
  const std::string tail =
      "],\n\"remarks\":[\n"
      "{\"file\":0,\"line\":3,\"column\":1,\"kind\":\"missed\",\"pass\":null,\"name\":null,"
      "\"message\":\"not vectorized: no loop\",\"function\":null,\"count\":1,\"inlined\":[]},\n"
      "{\"file\":0,\"line\":3,\"column\":5,\"kind\":\"passed\",\"pass\":null,\"name\":null,"
      "\"message\":\"folded 2 + 3\",\"function\":null,\"count\":2,\"inlined\":[]},\n"
      "{\"file\":0,\"line\":9,\"column\":1,\"kind\":\"missed\",\"pass\":null,\"name\":null,"
      "\"message\":\"nowhere\",\"function\":null,\"count\":1,\"inlined\":[]}]}\n";
  // A shorter output has to stop the test here, since the subtraction below would wrap around and
  // substr would throw.
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
  // Without --remarks the map has no such member.
  const ToolRun plain = run_tool({"--dwarf5", "--json=-", "t.s"});
  EXPECT_EQ(plain.out.find("remarks"), std::string::npos);
}

TEST(Remarks, AreInThePagesData) {
  ScratchDir dir;
  write_file("t.c", source);
  write_file("t.s", listing());
  write_file("t.txt", opt_info);
  const ToolRun r = run_tool({"--dwarf5", "--html=-", "--remarks=t.txt", "t.s"});
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_NE(r.out.find(",\"remarks\":[[0,3,\"remark: missed: not vectorized: no loop\"],"
                       "[0,3,\"remark: folded 2 + 3 (2 times)\"],[0,9,\"remark: missed: nowhere\"]]}"),
            std::string::npos);
}

// Two builds: the same code, their records apart.
TEST(Remarks, ThatChangeBetweenBuildsAreADifference) {
  ScratchDir dir;
  write_file("t.c", source);
  write_file("a.s", listing());
  write_file("b.s", listing());
  // This remark is in both records, so it must not show as a change, but it still counts in each
  // side's total of 3.
  const std::string inlined = yaml_remark("Passed", "inline", "Inlined", 2, 3, "g inlined into f");
  write_file("a.opt.yaml", inlined + yaml_remark("Passed", "loop-vectorize", "Vectorized", 3, 5, "vectorized loop") +
                               yaml_remark("Passed", "loop-unroll", "Unrolled", 4, 1, "unrolled"));
  write_file("b.opt.yaml", inlined + yaml_remark("Missed", "loop-vectorize", "MissedDetails", 3, 5, "loop not vectorized") +
                               yaml_remark("Missed", "gvn", "LoadClobbered", 3, 7, "load clobbered"));
  ToolRun r = run_tool({"--dwarf5", "--diff", "a.s", "b.s"});
  EXPECT_EQ(r.status, exit_ok);  // the code is the same; remarks not asked for
  EXPECT_EQ(r.out, "");
  // A bare --remarks finds a record for each listing by itself: a.opt.yaml beside a.s and
  // b.opt.yaml beside b.s.
  r = run_tool({"--dwarf5", "--diff", "--remarks", "a.s", "b.s"});
  EXPECT_EQ(r.status, exit_differ);
  EXPECT_EQ(r.err, "");
  // The remarks of loop-vectorize stand at the same place, 3:5, and so are shown as one change
  // with ~, although kind, name and message differ. The ones without a partner get + or -. The
  // header's -3 +3 counts all remarks of each side and not the changes alone.
  EXPECT_EQ(r.out,
            "@@ f @@  -3 +3 remarks\n"
            "t.c:3   x += 2 + 3;\n"
            "~remark: loop-vectorize: vectorized loop \xe2\x86\x92 missed: loop not vectorized\n"
            "+remark: missed: gvn: load clobbered\n"
            "t.c:4   return x; }\n"
            "-remark: loop-unroll: unrolled\n");
  // The records named: OLD's, then NEW's.
  r = run_tool({"--dwarf5", "--diff", "--remarks=b.opt.yaml", "--remarks=a.opt.yaml", "a.s", "b.s"});
  EXPECT_EQ(r.status, exit_differ);
  // Cut at the end of the line with ~, which is enough to show that the sides were exchanged: the
  // arrow now leads from missed to vectorized.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n', r.out.find('~'))),
            "@@ f @@  -3 +3 remarks\nt.c:3   x += 2 + 3;\n"
            "~remark: loop-vectorize: missed: loop not vectorized \xe2\x86\x92 vectorized loop");
  r = run_tool({"--dwarf5", "--diff-stat", "--remarks", "a.s", "b.s"});
  EXPECT_EQ(r.status, exit_differ);
  EXPECT_EQ(r.out,
            "OLD  NEW  DELTA  NAME\n"
            "  6    6      0  total\n"
            "\n"
            "OLD  NEW  DELTA  REMARKS\n"
            "  3    3      0  f\n"
            "  1    2     +1    t.c:3\n"
            "  1    0     -1    t.c:4\n"
            "  3    3      0  total\n");
  r = run_tool({"--dwarf5", "--diff", "--json=-", "--remarks", "a.s", "b.s"});
  EXPECT_EQ(r.status, exit_differ);
  // A change has both old and new, an added remark has old null, and a removed one has new null.
  // The unchanged inline remark is not listed.
  const std::string tail =
      ",\n\"remarks\":[\n"
      "{\"function\":\"f\",\"file\":\"t.c\",\"line\":3,\"old\":{\"column\":5,\"kind\":\"passed\",\"pass\":\"loop-vectorize\","
      "\"name\":\"Vectorized\",\"message\":\"vectorized loop\",\"inlined\":[]},\"new\":{\"column\":5,\"kind\":\"missed\","
      "\"pass\":\"loop-vectorize\",\"name\":\"MissedDetails\",\"message\":\"loop not vectorized\",\"inlined\":[]}},\n"
      "{\"function\":\"f\",\"file\":\"t.c\",\"line\":3,\"old\":null,\"new\":{\"column\":7,\"kind\":\"missed\","
      "\"pass\":\"gvn\",\"name\":\"LoadClobbered\",\"message\":\"load clobbered\",\"inlined\":[]}},\n"
      "{\"function\":\"f\",\"file\":\"t.c\",\"line\":4,\"old\":{\"column\":1,\"kind\":\"passed\",\"pass\":\"loop-unroll\","
      "\"name\":\"Unrolled\",\"message\":\"unrolled\",\"inlined\":[]},\"new\":null}]}\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
  // The page: the changes on the newer side's lines.
  r = run_tool({"--dwarf5", "--diff", "--html=-", "--remarks", "a.s", "b.s"});
  EXPECT_EQ(r.status, exit_differ);
  EXPECT_NE(r.out.find(",\"remarks\":[[0,3,\"~remark: loop-vectorize: vectorized loop \xe2\x86\x92 missed: loop not "
                       "vectorized\"],[0,3,\"+remark: missed: gvn: load clobbered\"],[0,4,\"-remark: loop-unroll: "
                       "unrolled\"]]}"),
            std::string::npos);
  // The same records on both sides: no difference.
  r = run_tool({"--dwarf5", "--diff", "--remarks=a.opt.yaml", "--remarks=a.opt.yaml", "a.s", "b.s"});
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_EQ(r.out, "");
}

// The two halves use the same files, with the records written anew between them. First the remarks
// belong to f, the chosen function, and differ in their message alone.
TEST(Remarks, OfFunctionsNotChosenAreNotCompared) {
  ScratchDir dir;
  write_file("t.c", source);
  write_file("a.s", listing());
  write_file("b.s", listing());
  write_file("a.opt.yaml", yaml_remark("Passed", "inline", "Inlined", 3, 1, "in f"));
  write_file("b.opt.yaml", yaml_remark("Passed", "inline", "Inlined", 3, 1, "in f, again"));
  ToolRun r = run_tool({"--dwarf5", "--diff", "--remarks", "--function=f", "a.s", "b.s"});
  EXPECT_EQ(r.status, exit_differ);
  EXPECT_NE(r.out.find("@@ f @@  -1 +1 remarks\n"), std::string::npos) << r.out;
  // A remark of a function neither listing has: its own hunk, left out
  // when functions are chosen.
  write_file("a.opt.yaml", yaml_remark("Passed", "inline", "Inlined", 9, 1, "gone", "g"));
  // An empty record is a valid one without remarks, so NEW has 0 and OLD's remark counts as
  // removed. The source has four lines, so t.c:9 stands without any text after it.
  write_file("b.opt.yaml", "");
  r = run_tool({"--dwarf5", "--diff", "--remarks", "a.s", "b.s"});
  EXPECT_EQ(r.status, exit_differ);
  EXPECT_EQ(r.out, "@@ g @@  -1 +0 remarks\nt.c:9\n-remark: inline: gone\n");
  // With f chosen, g's remark is the only difference and is left out, so the exit status also has
  // to say that nothing differs.
  r = run_tool({"--dwarf5", "--diff", "--remarks", "--function=f", "a.s", "b.s"});
  EXPECT_EQ(r.status, exit_ok);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace weavasm
