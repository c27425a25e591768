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

}  // namespace
}  // namespace weavasm
