#include "io/diagnostics.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_util.h"

namespace weavasm {
namespace {

TEST(Diagnostics, NumbersAreZeroFilledToTheirWidthAndOtherwiseWhole) {
  testing::Capture cap;
  {
    Diagnostics d(cap.file());
    for (std::uint32_t v : {0u, 7u, 42u, 123u, 1234u, 4294967295u}) {
      d.put_number(v, 3);
      d.put(' ');
    }
    d.put_number(5);
  }
  EXPECT_EQ(cap.text(), "000 007 042 123 1234 4294967295 5");
}

TEST(Diagnostics, KeepsTheOrderOfLargeAmounts) {
  testing::Capture cap;
  std::string want;
  {
    Diagnostics d(cap.file());
    for (int i = 0; i < 20000; ++i) {
      const std::string line = "line " + std::to_string(i) + "\n";
      d.put(line);
      want += line;
    }
  }
  EXPECT_EQ(cap.text(), want);
}

// Messages about one of two listings name it at the start of each line,
// however the line was put together.
TEST(Diagnostics, APrefixBeginsEveryLine) {
  testing::Capture cap;
  {
    Diagnostics d(cap.file());
    d.put("plain\n");
    d.set_line_prefix("old.s: ");
    d.put("00");
    d.put_number(4, 1);
    d.put(": one\ntwo\n");
    d.put('\n');
    d.set_line_prefix(std::string());
    d.put("after\n");
  }
  EXPECT_EQ(cap.text(), "plain\nold.s: 004: one\nold.s: two\nold.s: \nafter\n");
}


// A run inside another keeps its messages in memory: none reach a stream,
// and each flush adds what was put since, prefixes and all.
TEST(Diagnostics, KeptMessagesStayInMemory) {
  std::string kept = "before\n";
  {
    Diagnostics d(kept);
    d.put("one\n");
    EXPECT_EQ(kept, "before\n");  // not before a flush
    d.flush();
    EXPECT_EQ(kept, "before\none\n");
    d.set_line_prefix("x.s: ");
    d.put("two\nthree");
    d.put_number(7, 2);
  }
  EXPECT_EQ(kept, "before\none\nx.s: two\nx.s: three07");
}

// Past a limit, lines are counted, whole, however they were put together;
// the count is one line with its thousands grouped, and after it every line
// is written again (the error line that ends a run).
struct LimitCase {
  const char* label;
  std::uint64_t limit;
  std::uint64_t lines;  // "m0\n", "m1\n", ... put in three pieces each
  const char* count;    // the count line, or empty for none
};

class DiagnosticsLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(DiagnosticsLimit, CountsTheLinesPastIt) {
  const LimitCase& c = GetParam();
  testing::Capture cap;
  {
    Diagnostics d(cap.file());
    d.put("before\n");
    d.limit_lines(c.limit);
    for (std::uint64_t i = 0; i < c.lines; ++i) {
      d.put("m");
      d.put_number(static_cast<std::uint32_t>(i));
      d.put('\n');
    }
    d.end_limit();
    d.put("error: x.s\n");
  }
  std::string want = "before\n";
  for (std::uint64_t i = 0; i < c.lines && i < c.limit; ++i) want += "m" + std::to_string(i) + "\n";
  want += c.count;
  want += "error: x.s\n";
  EXPECT_EQ(cap.text(), want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiagnosticsLimit,
    ::testing::Values(LimitCase{"none", 20, 0, ""}, LimitCase{"under", 20, 19, ""}, LimitCase{"at", 20, 20, ""},
                      LimitCase{"one_past", 20, 21, "\xe2\x80\xa6 and 1 more\n"},
                      LimitCase{"hundreds", 20, 999 + 20, "\xe2\x80\xa6 and 999 more\n"},
                      LimitCase{"thousands", 20, 1753, "\xe2\x80\xa6 and 1,733 more\n"},
                      LimitCase{"millions", 2, 1234567 + 2, "\xe2\x80\xa6 and 1,234,567 more\n"},
                      LimitCase{"zero", 0, 3, "\xe2\x80\xa6 and 3 more\n"}),
    [](const ::testing::TestParamInfo<LimitCase>& i) { return std::string(i.param.label); });

// A line begun under the limit is written whole; one begun past it not at
// all, whatever the pieces. The count has no listing's prefix: it is about
// both.
TEST(Diagnostics, ALimitTakesLinesWholeAndTheCountHasNoPrefix) {
  testing::Capture cap;
  {
    Diagnostics d(cap.file());
    d.set_line_prefix("old.s: ");
    d.limit_lines(1);
    d.put("one ");
    d.put("and the same\ntwo ");
    d.put("still two\nthree\n");
    d.end_limit();
    d.set_line_prefix(std::string());
  }
  EXPECT_EQ(cap.text(), "old.s: one and the same\n\xe2\x80\xa6 and 2 more\n");
}

}  // namespace
}  // namespace weavasm
