#include "listing/listing_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/line_reader.h"
#include "driver/platform.h"
#include "index/directive_scanner.h"
#include "source/line_offsets.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::Capture;
using testing::ScratchDir;
using testing::write_file;

// Both passes over `listing`, as the run does them; returns the output.
std::string annotate(const std::string& listing, std::string* messages = nullptr, std::size_t block = 4096) {
  write_file("x.s", listing);
  TextStream fin;
  fin.adopt(platform::open_for_reading("x.s"), block);
  DirectiveIndex index;
  Capture out, err;
  char line_buf[line_limit + 1];
  {
    TextWriter diag(err.file(), nullptr);
    TextWriter fout(out.file(), nullptr, 64);
    scan_directives(fin, line_buf, index, diag);
    EXPECT_TRUE(fin.rewind());
    seed_line_offsets(index.source_files, diag);
    write_listing(fin, fout, line_buf, index);
    fout.flush();
  }
  if (messages) *messages = err.text();
  return out.text();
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
  const std::string listing = "\t.file 1 \"w.c\"\r\n" + long_input + "\r\n" + std::string("a\0b\r\n", 5) +
                              "\t.loc 1 1\r\nend";
  for (std::size_t block : {std::size_t{3}, std::size_t{4096}}) {
    const std::string out = annotate(listing, nullptr, block);
    EXPECT_EQ(out, "\t.file 1 \"w.c\"\n" + long_input + "\n" + std::string("a\0b\n", 4) +
                       "\t.loc 1 1\n#; \n#;   [ 00001 ] (\"w.c\")\n#; \n"
                       "#; ===\n#;  0; x\n#; ===\n#; +1; y" + std::string(2047, 'y') + "\n#; +2; z\n#; +3; \n#; \n"
                       "end\n")
        << "block " << block;
  }
}

TEST(ListingWriter, EmptyInputGivesOneEmptyLine) {
  ScratchDir dir;
  EXPECT_EQ(annotate(""), "\n");
  EXPECT_EQ(annotate("a"), "a\n");
  EXPECT_EQ(annotate("a\n"), "a\n\n");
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
