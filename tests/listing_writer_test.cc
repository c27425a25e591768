/*
 * Checks the annotated listing that a run writes to x.sss, and the messages beside it, byte for
 * byte. The hand-written cases go through annotate, which writes the input, runs the tool without
 * and with workers, and hands back the output for comparison with a literal text. A randomized
 * case compares the tool with a slow second implementation that borrows only the file records and
 * marks of the tool's first pass. The last case compares the two worker settings with each other.
 * Inputs have relative names, so each test makes its ScratchDir before writing them.
 */
#include "listing/listing_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "driver/run.h"
#include "index/directive_scanner.h"
#include "io/diagnostics.h"
#include "io/output_file.h"
#include "io/line_reader.h"
#include "jobs/pipeline.h"
#include "io/listing_file.h"
#include "io/parallel.h"
#include "source/line_offsets.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::Capture;
using testing::ScratchDir;
using testing::write_file;

// The run over `listing` in x.s with `options`, the listing cut into
// chunks of `chunk` bytes; returns the output. It runs on the caller alone
// and with three workers, which must write the same bytes and messages.
std::string annotate(const std::string& listing, std::string* messages = nullptr, std::size_t chunk = 4096,
                     std::vector<const char*> options = {}) {
  write_file("x.s", listing);
  std::vector<const char*> argv = {"weavasm"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("x.s");
  std::string outputs[2], errors[2];
  for (int workers : {0, 3}) {
    RunHooks hooks;
    hooks.workers = workers;
    hooks.chunk = chunk;
    Capture out, err;
    EXPECT_EQ(run(static_cast<int>(argv.size()), argv.data(), out.file(), err.file(), hooks), exit_ok);
    // Both runs write the same x.sss, so it has to be read before the next round replaces it. Slot
    // 0 holds the run on the caller alone, slot 1 the one with workers.
    outputs[workers ? 1 : 0] = testing::read_file("x.sss");
    errors[workers ? 1 : 0] = err.text();
  }
  EXPECT_EQ(outputs[1], outputs[0]) << "with workers";
  EXPECT_EQ(errors[1], errors[0]) << "with workers";
  if (messages) *messages = errors[0];
  return outputs[0];
}

const char* const ten_lines = "L1\nL2\nL3\nL4\nL5\nL6\nL7\nL8\nL9\nL10\n";

TEST(ListingWriter, WorkedExample) {
  ScratchDir dir;
  write_file("demo.c",
             "int twice(int x)\n{\n    int y = x + x;\n    return y;\n}\n\nint main(void)\n{\n    return twice(21);\n}\n");
  std::string listing = "\t.file 1 \"demo.c\"\n";
  for (int i = 2; i <= 16; ++i) listing += "\tnop\n";
  listing += "\t.loc 1 4 0\n\tret\n\t.loc 1 2 0\n\t.loc 1 9 0\n";
  const std::string out = annotate(listing);
  std::string want = "\t.file 1 \"demo.c\"\n";
  for (int i = 2; i <= 16; ++i) want += "\tnop\n";
  want +=
      "\t.loc 1 4 0\n"
      "#; \n"
      "#;   [ 00004 ] (\"demo.c\")\n"
      "#; \n"
      "#; -3; int twice(int x)\n"
      "#; -2; {\n"
      "#; -1;     int y = x + x;\n"
      "#; ===\n"
      "#;  0;     return y;\n"
      "#; ===\n"
      "#; +1; }\n"
      "#; +2; \n"
      "#; +3; int main(void)\n"
      "#; \n"
      "\tret\n"
      "\t.loc 1 2 0\n"
      "#; \n"
      "#; <<[ 00002 ] (\"demo.c\")\n"
      "#; \n"
      "#; -1; int twice(int x)\n"
      "#; ===\n"
      "#;  0; {\n"
      "#; ===\n"
      "#; +1;     int y = x + x;\n"
      "#; +2;     return y;\n"
      "#; +3; }\n"
      "#; \n"
      "\t.loc 1 9 0\n"
      "#; \n"
      "#;   [ 00009 ] (\"demo.c\")\n"
      "#; \n"
      "#; -3; \n"
      "#; -2; int main(void)\n"
      "#; -1; {\n"
      "#; ===\n"
      "#;  0;     return twice(21);\n"
      "#; ===\n"
      "#; +1; }\n"
      "#; +2; \n"
      "#; \n"
      "\n";
  EXPECT_EQ(out, want);
}

TEST(ListingWriter, WindowsNearTheFirstLine) {
  ScratchDir dir;
  write_file("w.c", ten_lines);
  const std::string out = annotate("\t.file 1 \"w.c\"\n.loc 1 1\n.loc 1 2\n.loc 1 3\n.loc 1 4\n");
  EXPECT_EQ(out,
            "\t.file 1 \"w.c\"\n"
            ".loc 1 1\n#; \n#;   [ 00001 ] (\"w.c\")\n#; \n"
            "#; ===\n#;  0; L1\n#; ===\n#; +1; L2\n#; +2; L3\n#; +3; L4\n#; \n"
            ".loc 1 2\n#; \n#;   [ 00002 ] (\"w.c\")\n#; \n"
            "#; -1; L1\n#; ===\n#;  0; L2\n#; ===\n#; +1; L3\n#; +2; L4\n#; +3; L5\n#; \n"
            ".loc 1 3\n#; \n#;   [ 00003 ] (\"w.c\")\n#; \n"
            "#; -2; L1\n#; -1; L2\n#; ===\n#;  0; L3\n#; ===\n#; +1; L4\n#; +2; L5\n#; +3; L6\n#; \n"
            ".loc 1 4\n#; \n#;   [ 00004 ] (\"w.c\")\n#; \n"
            "#; -3; L1\n#; -2; L2\n#; -1; L3\n#; ===\n#;  0; L4\n#; ===\n#; +1; L5\n#; +2; L6\n#; +3; L7\n#; \n"
            "\n");
}

TEST(ListingWriter, WindowsAtTheEndOfTheFile) {
  ScratchDir dir;
  write_file("w.c", ten_lines);
  write_file("n.c", "A\nB\nC");  // no final line feed
  const std::string out = annotate(
      "\t.file 1 \"w.c\"\n\t.file 2 \"n.c\"\n.loc 1 11\n.loc 2 3\n.loc 1 14\n.loc 1 15\n.loc 2 7\n.loc 2 8");
  // The << marker appears where a mark's line is not above the highest one so far, whatever the
  // file: .loc 2 8 carries it although it follows .loc 2 7, because 15 came earlier. The listing
  // has no final line feed, so no empty line closes the output.
  EXPECT_EQ(out,
            "\t.file 1 \"w.c\"\n\t.file 2 \"n.c\"\n"
            // the empty line after the final line feed is the referenced line
            ".loc 1 11\n#; \n#;   [ 00011 ] (\"w.c\")\n#; \n"
            "#; -3; L8\n#; -2; L9\n#; -1; L10\n#; ===\n#;  0; \n#; ===\n#; \n"
            // the last line lacks a line feed: it is the last one shown
            ".loc 2 3\n#; \n#; <<[ 00003 ] (\"n.c\")\n#; \n"
            "#; -2; A\n#; -1; B\n#; ===\n#;  0; C\n#; ===\n#; \n"
            // window starting at the empty line after the final line feed
            ".loc 1 14\n#; \n#;   [ 00014 ] (\"w.c\")\n#; \n#; -3; \n#; \n"
            // window starting beyond the end: the four fixed lines
            ".loc 1 15\n#; \n#;   [ 00015 ] (\"w.c\")\n#; \n#; \n"
            ".loc 2 7\n#; \n#; <<[ 00007 ] (\"n.c\")\n#; \n#; \n"
            // the .loc line is the last input line: its block follows it
            ".loc 2 8\n#; \n#; <<[ 00008 ] (\"n.c\")\n#; \n#; \n");
}

TEST(ListingWriter, SourceFileEndingBeforeItsFirstWindow) {
  ScratchDir dir;
  write_file("s.c", "one\ntwo\n");  // three lines, the last empty
  std::string messages;
  const std::string out = annotate("\t.file 1 \"s.c\"\n.loc 1 9\n.loc 1 10\n", &messages);
  EXPECT_EQ(messages, "file name \"s.c\": has no line number 6\n");
  EXPECT_EQ(out,
            "\t.file 1 \"s.c\"\n"
            ".loc 1 9\n#; \n#;   [ 00009 ] (\"s.c\")\n#; \n#; -3; \n#; \n"
            ".loc 1 10\n#; \n#;   [ 00010 ] (\"s.c\")\n#; \n#; \n"
            "\n");
}

TEST(ListingWriter, LargeLineNumbers) {
  ScratchDir dir;
  write_file("w.c", ten_lines);
  write_file("v.c", ten_lines);
  std::string messages;
  const std::string out =
      annotate("\t.file 1 \"w.c\"\n\t.file 2 \"v.c\"\n.loc 1 123456\n.loc 1 4294967293\n.loc 2 4294967295\n",
               &messages);
  EXPECT_EQ(messages,
            "file name \"w.c\": has no line number 123453\n"
            "file name \"v.c\": has no line number 4294967292\n");
  EXPECT_EQ(out,
            "\t.file 1 \"w.c\"\n\t.file 2 \"v.c\"\n"
            // all digits; the window starts at the end the seeding kept
            ".loc 1 123456\n#; \n#;   [ 123456 ] (\"w.c\")\n#; \n#; -3; \n#; \n"
            ".loc 1 4294967293\n#; \n#;   [ 4294967293 ] (\"w.c\")\n#; \n#; \n"
            // src_line + 3 wraps below the start: no source lines at all,
            // although the cache has an offset for the window's first line
            ".loc 2 4294967295\n#; \n#;   [ 4294967295 ] (\"v.c\")\n#; \n#; \n"
            "\n");
}

TEST(ListingWriter, RejectedLocLinesGetNoBlock) {
  ScratchDir dir;
  write_file("w.c", ten_lines);
  std::string messages;
  const std::string out = annotate("\t.file 1 \"w.c\"\n.loc 1 0\n.loc 2 1\n.loc 1\n", &messages);
  EXPECT_EQ(out, "\t.file 1 \"w.c\"\n.loc 1 0\n.loc 2 1\n.loc 1\n\n");
  EXPECT_NE(messages, "");
}

TEST(ListingWriter, CopiesLinesWholeAndDropsOnlyCarriageReturns) {
  ScratchDir dir;
  write_file("w.c", "x\r\ny" + std::string(3000, 'y') + "\r\nz\n");
  const std::string long_input(5000, 'i');
  // The explicit length 5 keeps the bytes after the NUL; built from the bare literal, the string
  // would end at the a.
  const std::string listing = "\t.file 1 \"w.c\"\r\n" + long_input + "\r\n" + std::string("a\0b\r\n", 5) +
                              "\t.loc 1 1\r\nend";
  // Chunks of one and three bytes make cuts fall inside lines and between a carriage return and
  // its line feed. Listing lines are copied at any length, while the source line of 3001 letters
  // is cut to 2048.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
    const std::string out = annotate(listing, nullptr, chunk);
    EXPECT_EQ(out, "\t.file 1 \"w.c\"\n" + long_input + "\n" + std::string("a\0b\n", 4) +
                       "\t.loc 1 1\n#; \n#;   [ 00001 ] (\"w.c\")\n#; \n"
                       "#; ===\n#;  0; x\n#; ===\n#; +1; y" + std::string(2047, 'y') + "\n#; +2; z\n#; +3; \n#; \n"
                       "end\n")
        << "chunk " << chunk;
  }
}

// A line ends at a line feed or at the end of the input, and each is written with a line feed. So
// "a" gains one, and "a\n" is two lines, the second empty.
TEST(ListingWriter, EmptyInputGivesOneEmptyLine) {
  ScratchDir dir;
  EXPECT_EQ(annotate(""), "\n");
  EXPECT_EQ(annotate("a"), "a\n");
  EXPECT_EQ(annotate("a\n"), "a\n\n");
}

TEST(ListingWriter, NoRepeatLeavesOutTheBlockOfTheLineJustShown) {
  ScratchDir dir;
  write_file("w.c", "A\nB\n");
  write_file("v.c", "A\nB\n");
  // Marks: w.c:1, w.c:1 again (left out), a rejected one between (no block,
  // so it changes nothing), w.c:1 again (left out), v.c:1 (another file),
  // w.c:2, w.c:1.
  const std::string out = annotate("\t.file 1 \"w.c\"\n\t.file 2 \"v.c\"\n.loc 1 1\n.loc 1 1\n.loc 9 1\n.loc 1 1\n"
                                   ".loc 2 1\n.loc 1 2\n.loc 1 1\n",
                                   nullptr, 4096, {"--no-repeat"});
  EXPECT_EQ(out,
            "\t.file 1 \"w.c\"\n\t.file 2 \"v.c\"\n"
            ".loc 1 1\n#; \n#;   [ 00001 ] (\"w.c\")\n#; \n#; ===\n#;  0; A\n#; ===\n#; +1; B\n#; +2; \n#; \n"
            ".loc 1 1\n.loc 9 1\n.loc 1 1\n"
            ".loc 2 1\n#; \n#; <<[ 00001 ] (\"v.c\")\n#; \n#; ===\n#;  0; A\n#; ===\n#; +1; B\n#; +2; \n#; \n"
            ".loc 1 2\n#; \n#;   [ 00002 ] (\"w.c\")\n#; \n#; -1; A\n#; ===\n#;  0; B\n#; ===\n#; +1; \n#; \n"
            ".loc 1 1\n#; \n#; <<[ 00001 ] (\"w.c\")\n#; \n#; ===\n#;  0; A\n#; ===\n#; +1; B\n#; +2; \n#; \n"
            "\n");
}

TEST(ListingWriter, DemangledNamesFollowTheirLabels) {
  ScratchDir dir;
  write_file("w.c", "A\n");
  // The second label ends in a carriage return and the last one has no line feed; both must still
  // be recognized as labels and be followed by their readable name.
  const std::string out = annotate("\t.file 1 \"w.c\"\n_Z1fv:\n\t.loc 1 1\n_ZN1a1bEi:\r\n\tret\n_Z1gv:", nullptr, 4096, {"-C"});
  EXPECT_EQ(out,
            "\t.file 1 \"w.c\"\n_Z1fv:\n#; f()\n"
            "\t.loc 1 1\n#; \n#;   [ 00001 ] (\"w.c\")\n#; \n#; ===\n#;  0; A\n#; ===\n#; +1; \n#; \n"
            "_ZN1a1bEi:\n#; a::b(int)\n\tret\n_Z1gv:\n#; g()\n");
}

TEST(ListingWriter, SourceLinesWithNulAndOverlongTextAreCut) {
  ScratchDir dir;
  write_file("w.c", std::string("ab\0cd\n", 6) + std::string(2100, 'q') + "\n");
  const std::string out = annotate("\t.file 1 \"w.c\"\n.loc 1 1\n");
  EXPECT_EQ(out, "\t.file 1 \"w.c\"\n.loc 1 1\n#; \n#;   [ 00001 ] (\"w.c\")\n#; \n"
                 "#; ===\n#;  0; ab\n#; ===\n#; +1; " + std::string(2048, 'q') + "\n#; +2; \n#; \n\n");
}

}  // namespace
}  // namespace weavasm

namespace weavasm {
namespace {

// A literal second pass, byte by byte through stdio, as a check on the fast
// one: seeding, the offset list and the windows exactly as described for the
// tool, over the marks the first pass recorded.
struct OracleFile {
  // Stays null for a file that is built in or has no mark; the closing loop relies on that.
  std::FILE* fi = nullptr;
  std::uint32_t first = 0;
  // Element i is the offset where line first + i starts. Seeding puts in the first element, and
  // oracle_find appends more as later windows need them.
  std::vector<long> offs;
};

// Reads through the next line feed or to the end of the file, leaving out carriage returns. With a
// null buf the line is only skipped; otherwise buf needs limit + 1 bytes, one for the closing NUL.
void oracle_line(std::FILE* f, char* buf, std::uint32_t limit) {
  std::uint32_t n = 0;
  for (;;) {
    const int c = std::getc(f);
    if (std::feof(f) || std::ferror(f) || c == '\n') break;
    if (c == '\r') continue;
    // Text past the limit is read and dropped, so the stream still stands at the start of the next
    // line afterwards.
    if (buf && n < limit) buf[n++] = static_cast<char>(c);
  }
  if (buf) buf[n] = '\0';
}

long oracle_find(OracleFile& f, std::uint32_t line) {
  const std::uint64_t last = f.first + f.offs.size() - 1;
  if (line <= last) return f.offs[line - f.first];
  // Seeking also clears the end-of-file state an earlier window may have left, which would
  // otherwise make the first check below fail.
  std::fseek(f.fi, f.offs.back(), SEEK_SET);
  for (std::uint64_t k = last; k < line; ++k) {
    oracle_line(f.fi, nullptr, 0);
    // A line exists once the one before it ended in a line feed, so the empty line after a final
    // line feed counts.
    if (std::feof(f.fi)) return -1;
    f.offs.push_back(std::ftell(f.fi));
  }
  return f.offs.back();
}

std::string oracle(const std::string& listing_name, std::string& messages) {
  // Pass 1 is the tool's own (its rules have their own tests).
  ListingFile scan_in;
  EXPECT_TRUE(scan_in.open(listing_name.c_str()));
  DirectiveIndex index;
  Capture err;
  char line_buf[line_limit + 1];
  {
    Diagnostics diag(err.file());
    LineScanner scanner(index, diag, ScanOptions{});
    WorkerPool pool(0);
    ListingChunks chunks;
    scan_listing(pool, scan_in, 4096, scanner, chunks);
  }
  // Runs parallel to index.source_files, so a mark's file_index serves for both.
  std::vector<OracleFile> files(index.source_files.item_count());
  std::string out;
  char text[64];
  for (std::size_t i = 0; i < files.size(); ++i) {
    SourceFile& rec = index.source_files[i];
    if (rec.is_builtin || rec.first_src_line == 0) continue;
    OracleFile& f = files[i];
    f.fi = std::fopen(rec.name.c_str(), "rb");
    f.offs.push_back(0);
    // The first line the file's earliest window needs: 9 gives 6, and anything below 4 gives 1.
    f.first = rec.first_src_line >= 4 ? rec.first_src_line - 3 : 1;
    for (std::uint32_t k = 1; k < f.first; ++k) {
      if (std::feof(f.fi)) {
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(f.first));
        messages += "file name \"" + rec.name + "\": has no line number " + text + "\n";
        break;
      }
      oracle_line(f.fi, nullptr, 0);
      // Overwrites the single offset instead of appending, because only the start of line first is
      // wanted. If the file ends early, its end stays recorded here.
      f.offs.back() = std::ftell(f.fi);
    }
  }
  std::FILE* fin = std::fopen(listing_name.c_str(), "rb");
  std::size_t next = 0;
  // The end shows only after a read has met it, so an empty listing still gives one line, and a
  // listing ending in a line feed gives a last empty one.
  for (std::uint32_t line_no = 1; !std::feof(fin); ++line_no) {
    for (int c; (c = std::getc(fin)) != EOF && c != '\n';)
      if (c != '\r') out += static_cast<char>(c);
    out += '\n';
    // The marks are taken in listing order with one cursor, which moves on only when its line
    // number is reached.
    if (next == index.loc_marks.item_count() || index.loc_marks[next].asm_line() != line_no) continue;
    const LocMark& m = index.loc_marks[next++];
    const std::size_t k = m.file_index;
    char head[64];
    std::snprintf(head, sizeof head, m.backward ? "#; <<[ %05u ] (\"" : "#;   [ %05u ] (\"", m.src_line);
    out += std::string("#; \n") + head + index.source_files[k].name + "\")\n#; \n";
    // The end is kept in 32 bits on purpose: 4294967293 + 3 wraps to 0, below the start, and the
    // block then has no source lines.
    const std::uint32_t start = m.src_line >= 4 ? m.src_line - 3 : 1, end = m.src_line + 3;
    const long pos = oracle_find(files[k], start);
    if (pos != -1) {
      std::fseek(files[k].fi, pos, SEEK_SET);
      // The counter is wider than the end, since a 32-bit one could not pass an end of 4294967295
      // and the loop would not finish.
      for (std::uint64_t cur = start; cur <= end; ++cur) {
        oracle_line(files[k].fi, line_buf, line_limit);
        if (cur == m.src_line) {
          out += std::string("#; ===\n#;  0; ") + line_buf + "\n#; ===\n";
        } else {
          std::snprintf(text, sizeof text, "#; %+d; ", static_cast<int>(static_cast<std::int64_t>(cur) - m.src_line));
          // Going through a C string cuts the text at its first NUL, as the tool does.
          out += text + std::string(line_buf) + "\n";
        }
        // Tested after the line is written, so a last line without a line feed is still shown.
        if (std::feof(files[k].fi)) break;
      }
    }
    out += "#; \n";
  }
  std::fclose(fin);
  for (OracleFile& f : files)
    if (f.fi) std::fclose(f.fi);
  return out;
}

TEST(ListingWriter, AgreesWithALiteralSecondPass) {
  ScratchDir dir;
  std::mt19937 rng(4242);
  for (int round = 0; round < 150; ++round) {
    for (int s = 1; s <= 3; ++s) {
      std::string src;
      const int lines = static_cast<int>(rng() % 15);
      for (int i = 1; i <= lines; ++i) {
        // Lengths from 2040 to 2059, plus the text added below, fall on both sides of the 2048
        // limit.
        if (rng() % 11 == 0) src += std::string(2040 + rng() % 20, 'w');
        if (rng() % 13 == 0) src += std::string(1, '\0');
        src += "s" + std::to_string(s) + " line " + std::to_string(i) + (rng() % 4 ? "\n" : "\r\n");
      }
      // Removes the final line feed in about half the files; after "\r\n" a lone carriage return
      // stays at the end.
      if (rng() % 2 && !src.empty()) src.pop_back();
      write_file("s" + std::to_string(s) + ".c", src);
    }
    // Number 1 is declared twice. The oracle takes the outcome from the first pass, so this test
    // does not judge how that is settled, only that both second passes act on it alike.
    std::string listing = "\t.file 1 \"s1.c\"\n\t.file 2 \"s2.c\"\n\t.file 3 \"s3.c\"\n\t.file 1 \"s2.c\"\n";
    // Now and then enough marks to go round the workers' ring several times.
    const int marks = static_cast<int>(round % 10 == 0 ? 3000 + rng() % 500 : rng() % 40);
    for (int i = 0; i < marks; ++i) {
      const std::uint32_t line = rng() % 7 ? rng() % 22 + 1 : 4294967295u - rng() % 8;
      listing += "\t.loc " + std::to_string(rng() % 3 + 1) + " " + std::to_string(line) + " 0\n";
      if (rng() % 3 == 0) listing += "\tnop\n";
    }
    write_file("x.s", listing);
    std::string want_messages;
    const std::string want = oracle("x.s", want_messages);

    // On the caller alone, and with workers, in chunks of the run's size
    // and in small ones.
    for (const int workers : {0, 3}) {
      Capture out, err;
      const char* argv[] = {"weavasm", "x.s"};
      RunHooks hooks;
      hooks.workers = workers;
      hooks.chunk = round % 2 ? 0 : rng() % 40 + 1;
      ASSERT_EQ(run(2, argv, out.file(), err.file(), hooks), exit_ok);
      ASSERT_EQ(testing::read_file("x.sss"), want) << "round " << round << ", workers " << workers;
      ASSERT_EQ(err.text(), want_messages) << "round " << round << ", workers " << workers;
    }
  }
}

}  // namespace
}  // namespace weavasm

namespace weavasm {
namespace {

// With --no-repeat and -C, chunks made by workers leave out what the caller
// alone leaves out: the bytes are the same.
TEST(ListingWriter, WorkersAndNoWorkersWriteTheSameBytes) {
  ScratchDir dir;
  std::mt19937 rng(7);
  std::string src;
  for (int i = 1; i <= 300; ++i) src += "line " + std::to_string(i) + "\n";
  write_file("s.c", src);
  std::string listing = "\t.file 1 \"s.c\"\n";
  for (int i = 0; i < 20000; ++i) {
    listing += "\t.loc 1 " + std::to_string(rng() % 4 ? 100 + rng() % 3 : rng() % 320 + 1) + " 0\n";
    if (rng() % 50 == 0) listing += "_Z1fv:\n";
  }
  write_file("x.s", listing);
  std::string outputs[2];
  for (const int workers : {0, 3}) {
    Capture out, err;
    const char* argv[] = {"weavasm", "--no-repeat", "-C", "x.s"};
    RunHooks hooks;
    hooks.workers = workers;
    hooks.chunk = workers ? 333 : 0;
    ASSERT_EQ(run(4, argv, out.file(), err.file(), hooks), exit_ok);
    outputs[workers ? 1 : 0] = testing::read_file("x.sss");
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  // Equal outputs alone would not show that -C had any effect; this makes sure that names were
  // written.
  EXPECT_NE(outputs[0].find("#; f()"), std::string::npos);
}

}  // namespace
}  // namespace weavasm
