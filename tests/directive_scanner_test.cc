/*
 * Runs pass 1 over small listings and checks what it leaves in a DirectiveIndex (source files,
 * .loc marks, demangled labels) and the messages it puts in a Diagnostics. The helper scan()
 * flattens both into strings and counts that the tables of cases can compare. Many tests repeat a
 * listing with several chunk sizes, because the result must not depend on where the listing is
 * cut; a random test also compares the chunked scan with a line-by-line one. The directive rules
 * are covered once without --dwarf5 and once with it. Sources and listings are written and opened
 * by relative names, so a test sets up its ScratchDir before anything else.
 */
#include "index/directive_scanner.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "driver/run.h"
#include "index/number_reader.h"
#include "io/line_cursor.h"
#include "io/line_reader.h"
#include "jobs/pipeline.h"
#include "io/listing_file.h"
#include "io/listing_reader.h"
#include "io/parallel.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::Capture;
using testing::ScratchDir;
using testing::write_file;

struct Scan {
  std::string diagnostics;
  std::vector<std::string> files;   // "number name" per record
  std::vector<std::string> marks;   // "asm_line file line [<<]" per mark
  // Runs parallel to files. A file that has no mark keeps 0 here.
  std::vector<std::uint32_t> first_lines;
  bool dwarf5_forms = false;
};

// Pass 1 as the run does it, the listing cut into chunks of `chunk` bytes.
Scan scan(const std::string& listing, std::size_t chunk = 64, const ScanOptions& options = ScanOptions{},
          std::size_t workers = 0) {
  // These two sources exist in the current directory for every listing that goes through scan(),
  // so a case that needs a name not to open has to use another one, such as missing.c. A test that
  // changes directory first gets them written there.
  write_file("a.c", "int a;\n");
  write_file("b.c", "int b;\n");
  write_file("x.s", listing);
  ListingFile file;
  EXPECT_TRUE(file.open("x.s"));
  DirectiveIndex index;
  Capture err;
  {
    // Diagnostics holds its messages until it is flushed or destroyed. The block ends its life
    // before err.text() is read; without it the text could come back incomplete.
    Diagnostics diag(err.file());
    LineScanner scanner(index, diag, options);
    WorkerPool pool(workers);
    ListingChunks chunks;
    scan_listing(pool, file, chunk, scanner, chunks);
  }
  Scan out;
  out.diagnostics = err.text();
  out.dwarf5_forms = index.dwarf5_forms;
  for (std::size_t i = 0; i < index.source_files.item_count(); ++i) {
    SourceFile& f = index.source_files[i];
    out.files.push_back(std::to_string(f.number) + " " + f.name);
    out.first_lines.push_back(f.first_src_line);
    // A built-in name such as <built-in> gets a record but no source behind it. Any other record
    // has to have one, since a name that cannot be opened gets no record.
    EXPECT_EQ(f.source != nullptr, !f.is_builtin);
  }
  for (std::size_t i = 0; i < index.loc_marks.item_count(); ++i) {
    const LocMark& m = index.loc_marks[i];
    // file_index is a position in source_files, not the number the directive gave, so the number
    // is looked up through the record. With files 1 and 2 declared in order, a mark for file 2 has
    // index 1.
    out.marks.push_back(std::to_string(m.asm_line()) + " " +
                        std::to_string(index.source_files[m.file_index].number) + " " + std::to_string(m.src_line) +
                        (m.backward ? " <<" : ""));
  }
  return out;
}

// Used by two suites: DirectiveDiagnostics scans without --dwarf5 and ignores `after`,
// Dwarf5Directives scans with it. The record of file 1 from the listing's first line is included
// in `files`, so a case whose own line adds nothing expects 1.
struct DiagCase {
  std::string line;        // the second line of a listing whose first is `.file 1 "a.c"`
  const char* diagnostic;  // expected message for line 002, or "" for none
  int files;               // records after the scan
  int marks;
  const char* after = "";  // what the message has after the quoted line
};

// GoogleTest finds this by argument lookup when it prints a parameter. The cut at 60 characters
// matters for the case whose file name is longer than PATH_MAX.
void PrintTo(const DiagCase& c, std::ostream* os) { *os << '"' << c.line.substr(0, 60) << '"'; }

class DirectiveDiagnostics : public ::testing::TestWithParam<DiagCase> {};

// The scanner settles most lines inside the chunk they lie in, a vector at a
// time, and the others through the line reader: every case goes each way.
struct Layout {
  const char* name;
  std::size_t chunk;
  std::string padding;  // ends the first line and follows the second
  const char* eol;
};

TEST_P(DirectiveDiagnostics, ReportsTheFirstFailedCheck) {
  ScratchDir dir;
  const DiagCase& c = GetParam();
  const std::string pad(80, ' ');
  const Layout layouts[] = {
      {"small blocks", 64, "", "\n"},
      {"vector path", 4096, pad, "\n"},
      {"carriage returns", 4096, pad, "\r\n"},
  };
  for (const Layout& l : layouts) {
    // The padding is put after the first line and not on the tested one: a message quotes its line
    // whole, so trailing blanks there would have to appear in the expected text.
    std::string listing = std::string("\t.file 1 \"a.c\"") + l.padding + l.eol + c.line + l.eol;
    if (!l.padding.empty())
      for (int i = 0; i < 3; ++i) listing += "\tnop" + l.padding + l.eol;
    const Scan s = scan(listing, l.chunk);
    // An empty diagnostic means that nothing at all may be reported. The expected text is the same
    // for the layout with carriage returns, so the quoted line must come without its CR.
    const std::string want = *c.diagnostic ? std::string("002: ") + c.diagnostic + ": \"" + c.line + "\"\n" : "";
    EXPECT_EQ(s.diagnostics, want) << c.line << " (" << l.name << ")";
    EXPECT_EQ(static_cast<int>(s.files.size()), c.files) << c.line << " (" << l.name << ")";
    EXPECT_EQ(static_cast<int>(s.marks.size()), c.marks) << c.line << " (" << l.name << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DirectiveDiagnostics,
    ::testing::Values(
        DiagCase{"\t.file \"a.c\"", "", 1, 0},  // the unit's name: no number, no record
        DiagCase{"\t.file", "", 1, 0},
        DiagCase{"\t.file   ", "", 1, 0},
        DiagCase{"\t.file 2 \"b.c\"", "", 2, 0},
        DiagCase{"\t.file 2 b.c", "'.file': invalid format: start file name", 1, 0},
        DiagCase{"\t.file 2", "'.file': invalid format: start file name", 1, 0},
        DiagCase{"\t.file 2 \"b.c", "'.file': invalid format: end file name", 1, 0},
        DiagCase{"\t.file 2 \"missing.c\"", "'.file': invalid format: open file name", 1, 0},
        DiagCase{"\t.file 0 \"missing.c\"", "'.file': invalid format: open file name", 1, 0},
        DiagCase{"\t.file 2 \"\"", "'.file': invalid format: open file name", 1, 0},
        DiagCase{"\t.file 2 \".\"", "'.file': invalid format: open file name", 1, 0},
        DiagCase{"\t.file 2 \"/dev/zero\"", "'.file': invalid format: open file name", 1, 0},
        DiagCase{"\t.file 0 \"b.c\"", "'.file': invalid format: get file number", 1, 0},
        DiagCase{"\t.file two \"b.c\"", "'.file': invalid format: get file number", 1, 0},
        DiagCase{"\t.filename 1 \"b.c\"", "'.file': invalid format: get file number", 1, 0},
        DiagCase{"\t.file1\"b.c\"", "", 1, 0},  // file 1 again: checked, not kept
        DiagCase{"\t.file 3 \"b.c\" \"ignored\"", "", 2, 0},
        DiagCase{"\t.file 3 \"<built-in>\"", "", 2, 0},
        DiagCase{"\t.file 3 \"<built-in> \"", "'.file': invalid format: open file name", 1, 0},
        DiagCase{"\t.file -1 \"b.c\"", "", 2, 0},  // "%u" makes it 4294967295
        DiagCase{"\t.loc 1 5", "", 1, 1},
        DiagCase{"\t.loc 1 5 3 view .LVU1", "", 1, 1},
        DiagCase{"\t.loc1 5", "", 1, 1},
        DiagCase{" \t\v\f .loc 1 5", "", 1, 1},
        DiagCase{"\t.loc 1", "'.loc': invalid format: get file/line number", 1, 0},
        DiagCase{"\t.loc", "'.loc': invalid format: get file/line number", 1, 0},
        DiagCase{"\t.local buf", "'.loc': invalid format: get file/line number", 1, 0},
        DiagCase{"\t.loc_mark_labels 1", "'.loc': invalid format: get file/line number", 1, 0},
        DiagCase{"\t.loc 1 0", "'.loc': invalid format: zero line number", 1, 0},
        DiagCase{"\t.loc 0 0", "'.loc': invalid format: zero line number", 1, 0},
        DiagCase{"\t.loc 0 5", "'.loc': invalid format: wrong file number", 1, 0},
        DiagCase{"\t.loc 9 5", "'.loc': invalid format: wrong file number", 1, 0},
        DiagCase{"\t.loc 1 -1", "", 1, 1},
        DiagCase{"\t.LOC 1 5", "", 1, 0},
        DiagCase{"label: .loc 1 5", "", 1, 0},
        DiagCase{"\tmovl $1, %eax # .loc 1 5", "", 1, 0}));

// Read without --dwarf5, the forms only --dwarf5 reads are noticed (the
// run hints at the option), whatever else the line gets; others are not.
struct FormCase {
  const char* line;
  bool dwarf5_form;
};

class Dwarf5Forms : public ::testing::TestWithParam<FormCase> {};

TEST_P(Dwarf5Forms, AreNoticedWithoutTheOption) {
  ScratchDir dir;
  const FormCase& c = GetParam();
  for (std::size_t chunk : {std::size_t{64}, std::size_t{4096}}) {
    // The lines around the tested one keep it from being the first or the last of the listing.
    const Scan s = scan(std::string("\t.text\n") + c.line + "\n\tnop\n", chunk);
    EXPECT_EQ(s.dwarf5_forms, c.dwarf5_form) << c.line << " (chunks of " << chunk << ")";
  }
  // With the option on, these forms are simply read, so the flag must stay false even for the
  // lines that set it above.
  ScanOptions dwarf5;
  dwarf5.dwarf5 = true;
  EXPECT_FALSE(scan(std::string(c.line) + "\n", 64, dwarf5).dwarf5_forms) << c.line << " (with --dwarf5)";
}

// Three things mark the newer form: file number 0, a second quoted string, and md5 after the name.
// The false cases come close to them: 10 contains a 0 but is not file 0, and an md5 behind a # is
// a comment.
INSTANTIATE_TEST_SUITE_P(
    Lines, Dwarf5Forms,
    ::testing::Values(FormCase{"\t.file 0 \".\" \"a.c\"", true}, FormCase{"\t.file 0 \"a.c\"", true},
                      FormCase{"\t.file 0 \"/build\" \"a.c\" md5 0x0123456789abcdef0123456789abcdef", true},
                      FormCase{"\t.file 1 \"/build\" \"a.c\"", true}, FormCase{"\t.file 1 \"dir\"\t\"a.c\"", true},
                      FormCase{"\t.file 1 \"a.c\" md5 0x0123456789abcdef0123456789abcdef", true},
                      FormCase{"\t.file 1 \"a.c\"", false}, FormCase{"\t.file 10 \"a.c\"", false},
                      FormCase{"\t.file \"a.c\"", false}, FormCase{"\t.file 1 \"a.c\" # md5 of nothing", false},
                      FormCase{"\tmovl $0, %eax # .file 0 \"a.c\"", false}));

TEST(DirectiveScanner, EarlierLocDoesNotSeeALaterFile) {
  ScratchDir dir;
  const Scan s = scan("\t.loc 2 5\n\t.file 2 \"b.c\"\n\t.loc 2 6\n");
  EXPECT_EQ(s.diagnostics, "001: '.loc': invalid format: wrong file number: \"\t.loc 2 5\"\n");
  EXPECT_EQ(s.marks, (std::vector<std::string>{"3 2 6"}));
}

TEST(DirectiveScanner, DuplicateNumbersAndBuiltInRecords) {
  ScratchDir dir;
  const Scan s = scan(
      "\t.file 1 \"a.c\"\n\t.file 1 \"b.c\"\n\t.file 2 \"<built-in>\"\n\t.file 2 \"a.c\"\n"
      "\t.loc 1 4\n\t.loc 2 4\n");
  // One record per number: the earliest line decides.
  EXPECT_EQ(s.files, (std::vector<std::string>{"1 a.c", "2 <built-in>"}));
  // The second `.file 2` names a source that exists, but the built-in record came first and stays.
  // With no source behind file 2, a .loc to it counts as a wrong file number.
  EXPECT_EQ(s.diagnostics, "006: '.loc': invalid format: wrong file number: \"\t.loc 2 4\"\n");
  EXPECT_EQ(s.first_lines, (std::vector<std::uint32_t>{4, 0}));
}

TEST(DirectiveScanner, BackwardFlagsSpanAllFiles) {
  ScratchDir dir;
  const Scan s = scan(
      "\t.file 1 \"a.c\"\n\t.file 2 \"b.c\"\n"
      "\t.loc 1 10\n\t.loc 1 10\n\t.loc 2 4\n\t.loc 2 11\n\t.loc 1 20\n\t.loc 1 12\n\t.loc 1 30\n");
  EXPECT_EQ(s.marks, (std::vector<std::string>{"3 1 10", "4 1 10 <<", "5 2 4 <<", "6 2 11", "7 1 20",
                                               "8 1 12 <<", "9 1 30"}));
  EXPECT_EQ(s.first_lines, (std::vector<std::uint32_t>{10, 4}));
  EXPECT_EQ(s.diagnostics, "");
}

TEST(DirectiveScanner, CountsEveryPhysicalLine) {
  ScratchDir dir;
  const Scan s = scan("\t.file 1 \"a.c\"\n\n   \n\r\n\tnop\n\t.loc 1 2\r\n");
  EXPECT_EQ(s.marks, (std::vector<std::string>{"6 1 2"}));
}

TEST(DirectiveScanner, DiagnosticsShowTheLineAsReadAndNumberInFull) {
  ScratchDir dir;
  std::string listing;
  // Runs from 1 to 1233, so the line added after the loop is number 1234.
  for (int i = 1; i < 1234; ++i) listing += "\tnop\n";
  listing += "  \t.loc 1\r\n";                                 // line 1234, CR dropped
  listing += "\t.file 5 \"b.c" + std::string(3000, 'q') + "\n";  // 1235, cut at 2048
  const Scan s = scan(listing);
  // The text up to and including b.c is 13 characters long, tab and quote included, which leaves
  // 2035 of the 3000 q's inside the 2048 that are kept.
  const std::string cut = "\t.file 5 \"b.c" + std::string(2048 - 13, 'q');
  EXPECT_EQ(s.diagnostics,
            "1234: '.loc': invalid format: get file/line number: \"  \t.loc 1\"\n"
            "1235: '.file': invalid format: end file name: \"" + cut + "\"\n");
}

TEST(DirectiveScanner, ThreeDigitLineNumbers) {
  ScratchDir dir;
  // File 1 is never declared, so both directives are reported. Their lines, 1 and 7, come out
  // padded with zeros to three digits.
  const Scan s = scan("\t.loc 1 1\n\n\n\n\n\n\t.loc 1 1\n");
  EXPECT_EQ(s.diagnostics,
            "001: '.loc': invalid format: wrong file number: \"\t.loc 1 1\"\n"
            "007: '.loc': invalid format: wrong file number: \"\t.loc 1 1\"\n");
}

TEST(DirectiveScanner, DirectiveBeyondTheLimitIsNotSeen) {
  ScratchDir dir;
  // The blanks use up all 2048 characters that are read of a line, so the directive starts just
  // past them. Had it been seen, it would have been reported, because file 1 is not declared.
  const Scan s = scan(std::string(2048, ' ') + ".loc 1 1\n");
  EXPECT_EQ(s.diagnostics, "");
  EXPECT_TRUE(s.marks.empty());
}

}  // namespace
}  // namespace weavasm

namespace weavasm {
namespace {

// The diagnostics, then every mark with all its fields.
std::string describe(std::string out, const DirectiveIndex& index) {
  // The messages come in through `out` and the marks are added to the same string, so one
  // comparison covers both. The raw file_index is enough here, since the two scans being compared
  // must build their records in the same order.
  for (std::size_t i = 0; i < index.loc_marks.item_count(); ++i) {
    const LocMark& m = index.loc_marks[i];
    out += std::to_string(m.line()) + " " + std::to_string(m.file_index) + " " + std::to_string(m.src_line) +
           (m.backward ? " <<" : "") + "\n";
  }
  return out;
}

// Scans `listing` either as the run does, in chunks of `chunk` bytes on
// `workers` threads, or the plain way: every line through the line reader,
// then the directive rules. The chunks' quick paths must find exactly what
// the plain way does.
std::string scan_with(const std::string& listing, std::size_t chunk, std::size_t workers, bool plain) {
  write_file("x.s", listing);
  ListingFile file;
  EXPECT_TRUE(file.open("x.s"));
  DirectiveIndex index;
  Capture err;
  // One more than the limit, for the terminating null that the strlen below relies on.
  char line_buf[line_limit + 1];
  {
    Diagnostics diag(err.file());
    LineScanner scanner(index, diag, ScanOptions{});
    if (plain) {
      ListingReader in(file.descriptor(), 0, 4096);
      std::uint64_t line = 0;
      while (!in.eof()) {
        testing::read_line(line_buf, line_limit, in);
        // strlen stops at the first null byte, so whatever follows one in the buffer is not passed
        // on. The random listings contain null bytes, and the chunked scan has to agree on such
        // lines. The line number is raised before the call, so the first line is 1.
        scanner.scan_line(line_buf, std::strlen(line_buf), ++line);
      }
    } else {
      WorkerPool pool(workers);
      ListingChunks chunks;
      scan_listing(pool, file, chunk, scanner, chunks);
    }
  }
  // As in scan(), the Diagnostics is gone by now, so the captured text is complete.
  return describe(err.text(), index);
}

TEST(DirectiveScanner, QuickPathsFindWhatThePlainReaderFinds) {
  ScratchDir dir;
  write_file("a.c", "x\n");
  // The fixed seed gives the same listings on each run of a build, so a round named in a failure
  // can be run again.
  std::mt19937 rng(777);
  // Whole directives are mixed with near misses (.lo, .long, .local), with names that have a
  // carriage return inside, with numbers that are negative or too large for 32 bits, and with lone
  // quotes. The piece "\0" is an empty C string and stands for one null byte.
  const char* const pieces[] = {
      ".loc", ".file", ".l\roc", ".fi\rle", "\r.loc", ".lo", ".long", ".local", ".f", ".L1:", " ", "\t", "\v",
      "\f", "\r", "1", "2", " 3", "-4", "99999999999", "\"a.c\"", "\"", "x", "\0", "nop", "#",
      ".loc 1 2 3", "\t.file 1 \"a.c\"", "\t.loc 1 1"};
  for (int round = 0; round < 400; ++round) {
    std::string listing;
    const int lines = static_cast<int>(rng() % 40);
    for (int i = 0; i < lines; ++i) {
      // Gives a run of 2046 to 2049 characters, so that what follows begins just before or just
      // after the 2048-character limit of a line. Half of these runs are carriage returns instead
      // of blanks.
      if (rng() % 17 == 0) listing += std::string(2046 + rng() % 4, rng() % 2 ? ' ' : '\r');
      if (rng() % 23 == 0) listing += std::string(rng() % 300, 'z');
      const int n = static_cast<int>(rng() % 6);
      for (int k = 0; k < n; ++k) {
        const char* piece = pieces[rng() % (sizeof pieces / sizeof *pieces)];
        // Building a string from the empty piece would add nothing, so a null byte is appended
        // explicitly.
        listing += *piece ? std::string(piece) : std::string(1, '\0');
      }
      // About one line in nine gets no line end and runs into the next one; when it is the last,
      // the listing ends without a newline. Of the others, about one in five ends in CR LF.
      if (rng() % 9) listing += rng() % 5 ? "\n" : "\r\n";
    }
    // The chunk and worker arguments are not used on the plain path, which is why they are 0.
    const std::string plain = scan_with(listing, 0, 0, true);
    // A size of 1 is smaller than any directive, while 4096 holds many of the listings whole. With
    // both worker counts this makes eight chunked scans of each listing, and all must give the
    // same text, whichever thread finishes first.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{100}, std::size_t{4096}}) {
      for (std::size_t workers : {std::size_t{0}, std::size_t{3}})
        ASSERT_EQ(scan_with(listing, chunk, workers, false), plain)
            << "round " << round << ", chunk " << chunk << ", workers " << workers;
    }
  }
}

}  // namespace
}  // namespace weavasm

namespace weavasm {
namespace {

ScanOptions dwarf5() {
  ScanOptions o;
  o.dwarf5 = true;
  return o;
}

// With --dwarf5: the second line of a listing whose first is `.file 1 "a.c"`.
class Dwarf5Directives : public ::testing::TestWithParam<DiagCase> {};

TEST_P(Dwarf5Directives, FollowTheAssemblersRules) {
  ScratchDir dir;
  const DiagCase& c = GetParam();
  // With 5 bytes a chunk is shorter than the word .file, so the tested line cannot fit into one;
  // with 4096 a short listing fits whole.
  for (std::size_t chunk : {std::size_t{5}, std::size_t{64}, std::size_t{4096}}) {
    const Scan s = scan(std::string("\t.file 1 \"a.c\"\n") + c.line + "\n", chunk, dwarf5());
    // c.after goes between the closing quote of the quoted line and the newline. That is where the
    // list of directories searched is written.
    const std::string want =
        *c.diagnostic ? std::string("002: ") + c.diagnostic + ": \"" + c.line + "\"" + c.after + "\n" : "";
    EXPECT_EQ(s.diagnostics, want) << c.line;
    EXPECT_EQ(static_cast<int>(s.files.size()), c.files) << c.line;
    EXPECT_EQ(static_cast<int>(s.marks.size()), c.marks) << c.line;
  }
}

// Both \056 (octal 56, a dot) and \x62 (the letter b) decode to the name b.c, which exists. An
// escaped quote does not end a name, so `"b.c\"` has no end. A missing source is reported with the
// directory part of its name, "." when there is none and "sub" for sub/missing.c. A name longer
// than PATH_MAX gets the open message instead, with no list of places. Scanned without the option,
// .local and .loc1 were taken for .loc; here they are other directives and pass silently.
INSTANTIATE_TEST_SUITE_P(
    Rules, Dwarf5Directives,
    ::testing::Values(
        // A directive's name ends at white space.
        DiagCase{"\t.local buf", "", 1, 0}, DiagCase{"\t.localentry f, .Lfe1-f", "", 1, 0},
        DiagCase{"\t.loc_mark_labels 1", "", 1, 0}, DiagCase{"\t.file_x 2 \"b.c\"", "", 1, 0},
        DiagCase{"\t.loc1 5", "", 1, 0},
        // Line 0 is code of no source line: no block, no message.
        DiagCase{"\t.loc 1 0 5", "", 1, 0}, DiagCase{"\t.loc 1 5 view .LVU1", "", 1, 1},
        DiagCase{"\t.loc 1", "'.loc': invalid format: get file/line number", 1, 0},
        DiagCase{"\t.loc 0 5", "'.loc': invalid format: wrong file number", 1, 0},
        // File 0, directories, md5, escapes.
        DiagCase{"\t.file 0 \".\" \"b.c\"", "", 2, 0}, DiagCase{"\t.file 2 \".\" \"b.c\"", "", 2, 0},
        DiagCase{"\t.file 2 \"b.c\" md5 0x18e76d1b5f92749bc998a1a90e592d17", "", 2, 0},
        DiagCase{"\t.file 2 \"b\\056c\"", "", 2, 0}, DiagCase{"\t.file 2 \"\\x62.c\"", "", 2, 0},
        DiagCase{"\t.file 2 \"b\\x2ec\"", "'.file': invalid format: source not found", 1, 0,
                 " (looked in: .)"},  // greedy: 0xec
        DiagCase{"\t.file 2 \"b.c\\\"\"", "'.file': invalid format: source not found", 1, 0, " (looked in: .)"},
        DiagCase{"\t.file \"b.c\"", "", 1, 0}, DiagCase{"\t.file 2 \"<built-in>\"", "", 2, 0},
        DiagCase{"\t.file 2 b.c", "'.file': invalid format: start file name", 1, 0},
        DiagCase{"\t.file 2 \"b.c", "'.file': invalid format: end file name", 1, 0},
        DiagCase{"\t.file 2 \"b.c\\\"", "'.file': invalid format: end file name", 1, 0},
        DiagCase{"\t.file 2 \"inc\" \"b.c", "'.file': invalid format: end file name", 1, 0},
        DiagCase{"\t.file 2 \"missing.c\"", "'.file': invalid format: source not found", 1, 0,
                 " (looked in: .)"},
        DiagCase{"\t.file 2 \"sub/missing.c\"", "'.file': invalid format: source not found", 1, 0,
                 " (looked in: sub)"},
        DiagCase{"\t.file 2 \"" + std::string(PATH_MAX + 1, 'n') + "\"", "'.file': invalid format: open file name",
                 1, 0},
        // Names that are no file: never looked for, never reported.
        DiagCase{"\t.file 2 \"<stdin>\"", "", 2, 0}, DiagCase{"\t.file 2 \"<command-line>\"", "", 2, 0},
        DiagCase{"\t.file 2 \"<other>\"", "'.file': invalid format: source not found", 1, 0, " (looked in: .)"},
        DiagCase{"\t.file x \"b.c\"", "'.file': invalid format: get file number", 1, 0}));

TEST(Dwarf5Directives, NamesAreShownAsTheDirectiveGivesThem) {
  ScratchDir dir;
  std::filesystem::create_directories("inc");
  write_file("inc/h.h", "int h;\n");
  write_file("q\"uote.c", "int q;\n");
  write_file("Jos\xc3\xa9.c", "int j;\n");
  const std::string here = std::filesystem::current_path().string();
  // Covers the ways a shown name is put together. The directory of file 0 is left off, a relative
  // DIR is put in front of its NAME (inc/h.h), and an absolute NAME stands alone, whatever its
  // DIR. The octal escapes \303\251 become the bytes c3 a9, as in the name of the file written
  // above.
  const Scan s = scan("\t.file 0 \"" + here + "\" \"a.c\"\n\t.file 1 \"inc\" \"h.h\"\n\t.file 2 \"q\\\"uote.c\"\n"
                      "\t.file 3 \"Jos\\303\\251.c\"\n\t.file 4 \"inc\" \"" + here + "/b.c\"\n"
                      "\t.loc 0 1\n\t.loc 1 1\n\t.loc 2 1\n\t.loc 3 1\n\t.loc 4 1\n",
                      4096, dwarf5());
  EXPECT_EQ(s.diagnostics, "");
  EXPECT_EQ(s.files, (std::vector<std::string>{"0 a.c", "1 inc/h.h", "2 q\"uote.c", "3 Jos\xc3\xa9.c",
                                               "4 " + here + "/b.c"}));
  EXPECT_EQ(s.marks, (std::vector<std::string>{"6 0 1", "7 1 1 <<", "8 2 1 <<", "9 3 1 <<", "10 4 1 <<"}));
}

TEST(Dwarf5Directives, RelativeNamesAreFoundThroughTheCompilationDirectory) {
  ScratchDir dir;
  std::filesystem::create_directories("build/inc");
  write_file("build/inc/h.h", "int h;\n");
  write_file("build/main.c", "int m;\n");
  const std::string comp = std::filesystem::current_path().string() + "/build";
  std::filesystem::create_directories("elsewhere");
  // Neither main.c nor inc/h.h exists below this directory, so the scan can find them only through
  // the directory that file 0 gives. scan() writes its own a.c, b.c and x.s here.
  std::filesystem::current_path("elsewhere");
  const std::string listing = "\t.file 0 \"" + comp + "\" \"main.c\"\n\t.file 1 \"main.c\"\n\t.file 2 \"inc/h.h\"\n";
  EXPECT_EQ(scan(listing, 4096, dwarf5()).diagnostics, "");
  // Without --dwarf5 the names are opened from where the run is.
  EXPECT_EQ(scan(listing, 4096).diagnostics,
            "001: '.file': invalid format: open file name: \"\t.file 0 \"" + comp + "\" \"main.c\"\"\n"
            "002: '.file': invalid format: open file name: \"\t.file 1 \"main.c\"\"\n"
            "003: '.file': invalid format: open file name: \"\t.file 2 \"inc/h.h\"\"\n");
}

// Listings compiled in a directory that is gone, read beside a copy of the
// tree: every name under the compilation directory is found from here, by
// its place under it; nothing else is (a system header the copy happens to
// have a file of the same name for stays not found).
struct ElsewhereCase {
  const char* what;
  std::string listing;  // GONE stands for the compilation directory's parent
  // Compares the path the source was opened by, not the name shown for it.
  std::vector<std::string> found;  // "number path" per record
  std::string diagnostics;
};

void PrintTo(const ElsewhereCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

class CompiledElsewhere : public ::testing::TestWithParam<ElsewhereCase> {};

TEST_P(CompiledElsewhere, SourcesAreFoundFromACopyOfTheTree) {
  ScratchDir dir;
  const ElsewhereCase& c = GetParam();
  // Nothing is ever created at this path, so a lookup by the recorded directory has to fail, and a
  // source can be found only through the copy.
  const std::string gone = std::filesystem::current_path().string() + "/gone";
  const auto expand = [&](std::string t) {
    // The search starts at the beginning again after each replacement, so the loop ends only
    // because the path put in does not itself contain GONE.
    for (std::size_t at; (at = t.find("GONE")) != std::string::npos;) t.replace(at, 4, gone);
    return t;
  };
  std::filesystem::create_directories("lib");
  // Lies beside copy/, not in it, for the cases whose NAME goes above the compilation directory:
  // from copy/ it is reached as ../lib/k.h.
  write_file("lib/k.h", "int k;\n");
  std::filesystem::create_directories("copy/inc");
  std::filesystem::create_directories("copy/src");
  std::filesystem::current_path("copy");
  // stdio.h is there as bait: a listing that names GONE/usr/include/stdio.h must not be given this
  // one. No b.c is written, and the last case depends on that; scan() would create one, so the
  // steps of pass 1 are spelt out below.
  for (const char* f : {"a.c", "inc/h.h", "inc/h2.h", "stdio.h", "src/m.c"}) write_file(f, "int x;\n");
  write_file("x.s", expand(c.listing));
  ListingFile file;
  ASSERT_TRUE(file.open("x.s"));
  DirectiveIndex index;
  Capture err;
  {
    Diagnostics diag(err.file());
    LineScanner scanner(index, diag, dwarf5());
    WorkerPool pool(0);
    ListingChunks chunks;
    scan_listing(pool, file, 4096, scanner, chunks);
  }
  std::vector<std::string> found;
  for (std::size_t i = 0; i < index.source_files.item_count(); ++i) {
    const SourceFile& f = index.source_files[i];
    // A record without a source would show as "(none)" and fail the comparison, instead of a null
    // pointer being followed.
    found.push_back(std::to_string(f.number) + " " + (f.source ? f.source->path : std::string("(none)")));
  }
  EXPECT_EQ(found, c.found);
  EXPECT_EQ(err.text(), expand(c.diagnostics));
}

// A recorded directory is cut down to its part below the compilation directory: with file 0 in
// GONE/build, GONE/build/inc and h2.h give inc/h2.h. The comparison goes by whole path components
// after dots are resolved. GONE/buildx merely starts with the same letters, and GONE/build/../inc
// is really GONE/inc, so neither counts as below it. Each message lists the places tried, and the
// copy is among them only for names below the compilation directory.
INSTANTIATE_TEST_SUITE_P(
    Lookup, CompiledElsewhere,
    ::testing::Values(
        ElsewhereCase{"clang, DWARF 5",
                      "\t.file\t\"a.c\"\n\t.file\t0 \"GONE/build\" \"a.c\"\n\t.file\t1 \"GONE/build\" \"inc/h.h\"\n"
                      "\t.file\t2 \"GONE/build/inc\" \"h2.h\"\n\t.file\t3 \"./inc\" \"h.h\"\n"
                      "\t.file\t4 \"GONE/usr/include\" \"stdio.h\"\n",
                      {"0 a.c", "1 inc/h.h", "2 inc/h2.h", "3 inc/h.h"},  // 3 is 1's file
                      "006: '.file': invalid format: source not found: \"\t.file\t4 \"GONE/usr/include\" \"stdio.h\"\" "
                      "(looked in: GONE/usr/include)\n"},
        ElsewhereCase{"gcc, DWARF 5: file 0 too",
                      "\t.file\t\"a.c\"\n\t.file 0 \"GONE/build\" \"a.c\"\n\t.file 1 \"a.c\"\n\t.file 2 \"inc/h.h\"\n",
                      {"0 a.c", "1 a.c", "2 inc/h.h"},
                      ""},
        ElsewhereCase{"file 0 with an absolute name under its directory",
                      "\t.file\t0 \"GONE/build\" \"GONE/build/src/m.c\"\n\t.file\t1 \"GONE/build/src/../inc\" \"h.h\"\n",
                      {"0 src/m.c", "1 inc/h.h"},
                      ""},
        ElsewhereCase{"a compilation directory spelt with dots and slashes",
                      "\t.file\t0 \"GONE/./build//\" \"a.c\"\n\t.file\t1 \"GONE/build/inc\" \"h.h\"\n",
                      {"0 a.c", "1 inc/h.h"},
                      ""},
        // A directive's DIR at or under the compilation directory keeps its
        // NAME as written, even one that goes above it (clang's DWARF 4,
        // compiled in src/ with "../inc/u.h").
        ElsewhereCase{"a DIR at the compilation directory, a NAME above it",
                      "\t.file\t0 \"GONE/build\" \"a.c\"\n\t.file\t1 \"GONE/build\" \"../lib/k.h\"\n"
                      "\t.file\t2 \"GONE/build/src\" \"../../lib/k.h\"\n",
                      {"0 a.c", "1 ../lib/k.h", "2 ../lib/k.h"},
                      ""},
        // A name beside the compilation directory, or above it, is not
        // under it.
        ElsewhereCase{"beside or above the compilation directory: not from here",
                      "\t.file\t0 \"GONE/build\" \"a.c\"\n\t.file\t1 \"GONE/buildx\" \"a.c\"\n"
                      "\t.file\t2 \"GONE/build/../inc\" \"h.h\"\n",
                      {"0 a.c"},
                      "002: '.file': invalid format: source not found: \"\t.file\t1 \"GONE/buildx\" \"a.c\"\" "
                      "(looked in: GONE/buildx)\n"
                      "003: '.file': invalid format: source not found: \"\t.file\t2 \"GONE/build/../inc\" \"h.h\"\" "
                      "(looked in: GONE/build/../inc)\n"},
        // clang's DWARF 4 listings have no file 0: the directory of the
        // unit's source stands for the compilation directory from there on.
        ElsewhereCase{"clang, DWARF 4",
                      "\t.file\t\"a.c\"\n\t.file\t1 \"GONE/usr/include\" \"stdio.h\"\n\t.file\t2 \"GONE/build\" \"a.c\"\n"
                      "\t.file\t3 \"GONE/build\" \"./inc/h.h\"\n",
                      {"2 a.c", "3 ./inc/h.h"},
                      "002: '.file': invalid format: source not found: \"\t.file\t1 \"GONE/usr/include\" \"stdio.h\"\" "
                      "(looked in: GONE/usr/include)\n"},
        ElsewhereCase{"clang, DWARF 4, the unit's source under a directory",
                      "\t.file\t\"m.c\"\n\t.file\t1 \"GONE/build\" \"src/m.c\"\n\t.file\t2 \"GONE/build\" \"src/../inc/h.h\"\n",
                      {"1 src/m.c", "2 src/../inc/h.h"},
                      ""},
        ElsewhereCase{"DWARF 4 without the unit's source: no compilation directory",
                      "\t.file\t\"z.c\"\n\t.file\t1 \"GONE/build\" \"a.c\"\n\t.file\t2 \"GONE/build\" \"xa.c\"\n",
                      {},
                      "002: '.file': invalid format: source not found: \"\t.file\t1 \"GONE/build\" \"a.c\"\" "
                      "(looked in: GONE/build)\n"
                      "003: '.file': invalid format: source not found: \"\t.file\t2 \"GONE/build\" \"xa.c\"\" "
                      "(looked in: GONE/build)\n"},
        // What is said when it is not here either: both places.
        ElsewhereCase{"not here either",
                      "\t.file\t0 \"GONE/build\" \"b.c\"\n\t.file\t1 \"GONE/build/inc\" \"b.h\"\n",
                      {},
                      "001: '.file': invalid format: source not found: \"\t.file\t0 \"GONE/build\" \"b.c\"\" "
                      "(looked in: GONE/build, .)\n"
                      "002: '.file': invalid format: source not found: \"\t.file\t1 \"GONE/build/inc\" \"b.h\"\" "
                      "(looked in: GONE/build/inc, inc)\n"}));

TEST(Dwarf5Directives, DirectiveLinesAreReadWhole) {
  ScratchDir dir;
  std::string name;
  while (name.size() < 3000) name += "./";
  // The name is now 3003 characters long, past the 2048 limit of a line, yet it still leads to
  // b.c, because each "./" stays in the same directory.
  name += "b.c";
  const std::string line = "\t.file 2 \"" + name + "\"";
  for (std::size_t chunk : {std::size_t{64}, std::size_t{4096}, std::size_t{65536}}) {
    EXPECT_EQ(scan(line + "\n\t.loc 2 1\n", chunk, dwarf5()).marks, (std::vector<std::string>{"2 2 1"}));
    // As before without the option: the line is cut at 2048 characters.
    EXPECT_EQ(scan(line + "\n", chunk).diagnostics,
              "001: '.file': invalid format: end file name: \"" + line.substr(0, 2048) + "\"\n");
  }
}

TEST(Dwarf5Directives, TheRecordedMd5IsCheckedWhenTheSourceIsRead) {
  ScratchDir dir;
  write_file("a.c", "int a;\n");
  write_file("b.c", "int b;\n");
  // Both files are given the same digest, while their contents differ, so at most one of them can
  // match.
  write_file("x.s", "\t.file 1 \"a.c\" md5 0x18e76d1b5f92749bc998a1a90e592d17\n"
                    "\t.file 2 \"b.c\" md5 0x18e76d1b5f92749bc998a1a90e592d17\n\t.file 3 \"b.c\"\n"
                    "\t.file 4 \"a.c\"\n\t.loc 1 1\n\t.loc 2 1\n\t.loc 3 1\n\t.loc 4 1\n");
  Capture out, err;
  const char* argv[] = {"weavasm", "--dwarf5", "x.s"};
  // A digest that does not match gives a message and leaves the exit status at exit_ok.
  ASSERT_EQ(run(3, argv, out.file(), err.file()), exit_ok);
  // a.c is not the compiled file; b.c is; 3 and 4 have nothing to check.
  EXPECT_EQ(err.text(), "file name \"a.c\": differs from the compiled source (md5)\n");
}

struct QuotedCase {
  const char* text;  // from the opening quote
  std::string decoded;
  int rest;  // characters after the closing quote, -1 when it is missing
};

TEST(ReadQuoted, DecodesAsGnuAsDoes) {
  // Some expected strings are written in pieces because a \x escape in C++ takes in every hex
  // digit after it: "\x01" "8" is two characters, "\x018" would be one. The result for \xg begins
  // with a null byte, so its length is given; otherwise the string would end before the g.
  const QuotedCase cases[] = {
      {"\"plain\"", "plain", 0},
      {"\"a\\\\b\" x", "a\\b", 2},
      {"\"q\\\"uote\"", "q\"uote", 0},
      {"\"Jos\\303\\251\"", "Jos\xc3\xa9", 0},
      {"\"\\101\\1012\"", "AA2", 0},  // at most three octal digits
      {"\"\\18\\0019\"", "\x01" "8" "\x01" "9", 0},  // 8 and 9 are no octal digits: they end the escape
      {"\"\\9\"", "9", 0},
      {"\"\\x41\\x4a4b\"", "AK", 0},  // hex digits as many as follow, low 8 bits kept
      {"\"\\xg\"", std::string("\0g", 2), 0},
      {"\"\\b\\f\\n\\r\\t\"", "\b\f\n\r\t", 0},
      {"\"\\q\"", "q", 0},
      {"\"unended", "", -1},
      {"\"ends in a backslash\\", "", -1},
      {"\"ends at \\\"", "", -1},
  };
  for (const QuotedCase& c : cases) {
    std::string out;
    // Starts out true so that the check below fails if read_quoted never sets it.
    bool too_long = true;
    const char* end = c.text + std::strlen(c.text);
    TextCursor text{c.text, end};
    const bool ended = read_quoted(text, out, 100, too_long);
    EXPECT_EQ(ended, c.rest >= 0) << c.text;
    // With no closing quote there is no result to compare: what is left in `out` and where the
    // cursor stands are not checked.
    if (!ended) continue;
    EXPECT_EQ(out, c.decoded) << c.text;
    // The cursor must stop just past the closing quote. In the second case a blank and an x are
    // left, which makes 2.
    EXPECT_EQ(end - text.p, c.rest) << c.text;
    EXPECT_FALSE(too_long) << c.text;
    // The same through the cursor of whole lines, which drops carriage
    // returns wherever they stand.
    std::string with_crs;
    // Puts a carriage return before every character, even between a backslash and the character it
    // escapes, so an escape has to be decoded across the dropped ones.
    for (const char* p = c.text; *p; ++p) with_crs += std::string("\r") + *p;
    LineCursor line(with_crs.data(), with_crs.data() + with_crs.size());
    std::string again;
    ASSERT_TRUE(read_quoted(line, again, 100, too_long)) << c.text;
    EXPECT_EQ(again, c.decoded) << c.text;
  }
  // What is kept has a bound; the string is read to its end all the same.
  const std::string long_name = "\"" + std::string(50, 'n') + "\" rest";
  TextCursor text{long_name.data(), long_name.data() + long_name.size()};
  std::string out;
  // Starts out false this time, since the call has to set it to true.
  bool too_long = false;
  EXPECT_TRUE(read_quoted(text, out, 20, too_long));
  EXPECT_EQ(out, std::string(20, 'n'));
  EXPECT_TRUE(too_long);
  // Although 20 characters were kept, the cursor has gone past all 50 and the closing quote, so a
  // caller can go on with the rest of the line.
  EXPECT_EQ(std::string(text.p), " rest");
}

TEST(DirectiveScanner, DemangledLabelsAreRecordedWithTheirLines) {
  ScratchDir dir;
  // Holds one label of each kind: plain, followed by CR LF, starting with _Z but not a valid
  // mangled name, indented, not mangled, and last in the file without a newline.
  write_file("x.s", "_Z3fooi:\n\t.loc 1 1\n_ZN1a1bEv:\r\n_Znotmangled:\n  _Z3bari:\nmain:\n_Z3bazv:");
  ScanOptions options;
  options.demangle = true;
  for (std::size_t chunk : {std::size_t{3}, std::size_t{4096}}) {
    ListingFile file;
    ASSERT_TRUE(file.open("x.s"));
    DirectiveIndex index;
    Capture err;
    // No inner block is needed here because the messages are not read. The order still matters:
    // diag is declared after err, so it is destroyed first, while the file it writes to is still
    // there.
    Diagnostics diag(err.file());
    LineScanner scanner(index, diag, options);
    WorkerPool pool(0);
    ListingChunks chunks;
    scan_listing(pool, file, chunk, scanner, chunks);
    std::vector<std::string> got;
    for (std::size_t i = 0; i < index.labels.item_count(); ++i)
      got.push_back(std::to_string(index.labels[i].line) + " " + index.labels[i].demangled);
    EXPECT_EQ(got, (std::vector<std::string>{"1 foo(int)", "3 a::b()", "7 baz()"})) << chunk;
    // The last line counts although no newline ends it: six newlines, seven lines.
    EXPECT_EQ(chunks.lines, 7u);
  }
}

}  // namespace
}  // namespace weavasm
