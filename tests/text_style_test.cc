// The colours of the text views: which part of an assembler line gets
// which, on each target's syntax; a selection's lines coloured whole,
// however its text is cut; and that colour only adds escapes.
#include "views/text_style.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_util.h"

namespace weavasm {
namespace {

// Escapes spelt out, so that an expected line reads as what it shows.
const std::string G = "\033[32m", GB = "\033[1;32m", B = "\033[1m", C = "\033[36m", M = "\033[35m", E = "\033[m";

// One line and the exact bytes expected for it. The label also becomes the end of the test's name,
// so it has to be unique and hold only letters, digits and underscores; dialect must be a name
// that dialect_named knows, since its result is dereferenced unchecked.
struct LineCase {
  const char* label;
  const char* dialect;
  std::string line;
  std::string styled;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineCase; without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.label; }

class AsmLineColours : public ::testing::TestWithParam<LineCase> {};

TEST_P(AsmLineColours, TellLabelsMnemonicsAndCommentsApart) {
  const LineCase& c = GetParam();
  std::string out;
  append_annotated_line(out, *dialect_named(c.dialect), c.line);
  EXPECT_EQ(out, c.styled);
}

// Several cases matter as pairs. '#' opens a comment on x86, while on arm "#1" is an operand and
// '@' opens the comment. "#; " with a space is a line of a source block, "#;x" a plain comment. A
// block line numbered 0 is bold green, one numbered -1 plain green. Directives and assignments get
// no colour except in a trailing comment, and the blanks before a comment stay outside its
// escapes.
INSTANTIATE_TEST_SUITE_P(
    Lines, AsmLineColours,
    ::testing::Values(
        LineCase{"instruction", "x86", "\tmovl\t$1, %eax", "\t" + C + "movl" + E + "\t$1, %eax"},
        LineCase{"no_operands", "x86", "\tret", "\t" + C + "ret" + E},
        LineCase{"trailing_comment", "x86", "\taddl\t%ecx, %edx # s += x", "\t" + C + "addl" + E + "\t%ecx, %edx " + M + "# s += x" + E},
        LineCase{"comment_in_quotes", "x86", "\t.string\t\"a # b\"", "\t.string\t\"a # b\""},
        LineCase{"prefix", "x86", "\trep movsb", "\t" + C + "rep movsb" + E},
        LineCase{"prefix_alone", "x86", "\tlock", "\t" + C + "lock" + E},
        LineCase{"label", "x86", "main:", B + "main:" + E},
        LineCase{"local_label", "x86", ".L3:", B + ".L3:" + E},
        LineCase{"quoted_label", "x86", "\"foo bar\":", B + "\"foo bar\":" + E},
        LineCase{"label_and_code", "x86", ".L2:\tnop", B + ".L2:" + E + "\t" + C + "nop" + E},
        LineCase{"label_and_comment", "x86", "f: # entry", B + "f:" + E + " " + M + "# entry" + E},
        LineCase{"directive", "x86", "\t.quad\t.LC2", "\t.quad\t.LC2"},
        LineCase{"directive_comment", "x86", "\t.byte\t0x1 # uleb128", "\t.byte\t0x1 " + M + "# uleb128" + E},
        LineCase{"assignment", "x86", "x = 3", "x = 3"},
        LineCase{"comment_line", "x86", "\t# 12 \"x.c\" 1", "\t" + M + "# 12 \"x.c\" 1" + E},
        LineCase{"app_marker", "x86", "#APP", M + "#APP" + E},
        LineCase{"blank", "x86", "\t ", "\t "},
        LineCase{"empty", "x86", "", ""},
        LineCase{"arm_immediate_is_no_comment", "arm", "\tmov\tr0, #1\t@ one", "\t" + C + "mov" + E + "\tr0, #1\t" + M + "@ one" + E},
        LineCase{"aarch64_comment", "aarch64", "\tadd\tw0, w0, 1 // x", "\t" + C + "add" + E + "\tw0, w0, 1 " + M + "// x" + E},
        LineCase{"m68k_comment", "m68k", "\tmove.l %d0,%d1 | copy", "\t" + C + "move.l" + E + " %d0,%d1 " + M + "| copy" + E},
        LineCase{"block_line", "x86", "#;   [ 00004 ] (\"demo.c\")", G + "#;   [ 00004 ] (\"demo.c\")" + E},
        LineCase{"block_context", "x86", "#; -1;     int y = x + x;", G + "#; -1;     int y = x + x;" + E},
        LineCase{"block_hit", "x86", "#;  0;     return y;", GB + "#;  0;     return y;" + E},
        LineCase{"block_empty", "x86", "#; ", G + "#; " + E},
        LineCase{"not_a_block", "x86", "#;x", M + "#;x" + E}),
    [](const ::testing::TestParamInfo<LineCase>& i) { return std::string(i.param.label); });

// Text cut anywhere comes out as whole lines, each in its colours; a line
// too long to hold comes out as it is; the last line needs no line feed.
TEST(StyledLines, ColourWholeLinesWhereverTheTextIsCut) {
  // The text has 28 bytes and no line feed at its end. With pieces of 5 the first two are
  // "f:\n\tn" and "op\n#;", so both the mnemonic and the block line arrive in halves.
  const std::string text = "f:\n\tnop\n#;  0; x;\n\tret # end";
  const std::string want = B + "f:" + E + "\n\t" + C + "nop" + E + "\n" + GB + "#;  0; x;" + E + "\n\t" + C + "ret" + E +
                           " " + M + "# end" + E;
  for (std::size_t piece = 1; piece <= text.size(); ++piece) {
    // A new directory each round, so that a result left by the round before cannot pass for this
    // one's.
    testing::ScratchDir dir;
    {
      OutputFile out;
      out.create("out.txt");
      StyledLines lines(out, x86_dialect());
      for (std::size_t at = 0; at < text.size(); at += piece)
        lines.put(text.data() + at, std::min(piece, text.size() - at));
      // The last line has no line feed to end it, so finish() has to come before commit() for the
      // line to be in the file.
      lines.finish();
      out.commit();
    }
    EXPECT_EQ(testing::read_file("out.txt"), want) << "pieces of " << piece;
  }
  testing::ScratchDir dir;
  // It has a mnemonic and a comment, so a styled result would differ from the input; the expected
  // text has no escapes in it.
  const std::string long_line = "\tmovl $1, %eax # " + std::string(100000, 'x') + "\n";
  {
    OutputFile out;
    out.create("out.txt");
    StyledLines lines(out, x86_dialect());
    // The line is 100018 bytes, given in 101 pieces, the last of 18. The template argument is
    // spelt out because 1000 is an int and the other operand a std::size_t.
    for (std::size_t at = 0; at < long_line.size(); at += 1000) lines.put(long_line.data() + at, std::min<std::size_t>(1000, long_line.size() - at));
    // A short line after the long one shows that colouring starts again at the next line feed.
    lines.put("\tnop\n", 5);
    lines.finish();
    out.commit();
  }
  EXPECT_EQ(testing::read_file("out.txt"), long_line + "\t" + C + "nop" + E + "\n");
}

}  // namespace
}  // namespace weavasm
