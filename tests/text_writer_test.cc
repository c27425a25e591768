/*
 * Checks that what goes into a TextWriter comes out in order, and that a failed write is thrown as
 * the output's name, once, from a put or from the close.
 */
#include "driver/text_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_util.h"

namespace weavasm {
namespace {

TEST(TextWriter, KeepsOrderAcrossSmallAndLargeWrites) {
  testing::Capture cap;
  std::string want;
  {
    TextWriter w(cap.file(), nullptr, 16);
    for (int i = 0; i < 50; ++i) {
      // Lengths run 0, 3, 6 up to 39, then 2, 5 and on, so empty pieces and pieces longer than 16
      // both occur.
      const std::string piece(static_cast<std::size_t>(i * 3 % 40), static_cast<char>('a' + i % 26));
      w.put(piece.data(), piece.size());
      w.put('|');
      want += piece + "|";
    }
    w.flush();
  }
  EXPECT_EQ(cap.text(), want);
}

TEST(TextWriter, FullDiskIsReportedOnceThenQuiet) {
  std::FILE* fp = std::fopen("/dev/full", "w");
  if (!fp) GTEST_SKIP() << "no /dev/full";
  const char* name = "out.sss";
  TextWriter w(fp, name, 64);
  int thrown = 0;
  for (int i = 0; i < 100; ++i) {
    try {
      w.put("0123456789", 10);
    } catch (const char* text) {
      EXPECT_STREQ(text, name);
      ++thrown;
    }
  }
  // The close is counted too: a second report from it would make two.
  try {
    w.close();
  } catch (const char*) {
    ++thrown;
  }
  EXPECT_EQ(thrown, 1);
  EXPECT_TRUE(w.failed());
}

TEST(TextWriter, FailureAtTheFinalFlushIsReported) {
  std::FILE* fp = std::fopen("/dev/full", "w");
  if (!fp) GTEST_SKIP() << "no /dev/full";
  TextWriter w(fp, "x.sss", 1024);
  // Five bytes fit in 1024, so the error can only show at the close.
  w.put("short", 5);
  EXPECT_THROW(w.close(), const char*);
}

}  // namespace
}  // namespace weavasm
