#include "io/listing_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "io/line_reader.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::ScratchDir;
using testing::write_file;

std::string next_line(ListingReader& in) {
  char buf[64];
  get_text_line(buf, 63, &in);
  return buf;
}

TEST(ListingReader, ASecondReaderReadsTheFileAgainOnItsOwn) {
  ScratchDir dir;
  write_file("x.s", "one\ntwo\n");
  for (std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
    ListingReader first(block);
    ASSERT_TRUE(first.open("x.s"));
    ListingReader second(block);
    for (int pass = 0; pass < 2; ++pass) {
      ListingReader& in = pass == 0 ? first : second;
      EXPECT_EQ(next_line(in), "one");
      EXPECT_EQ(in.tell(), 4);
      EXPECT_EQ(next_line(in), "two");
      EXPECT_FALSE(in.eof());
      EXPECT_EQ(next_line(in), "");  // the empty line after the final line feed
      EXPECT_TRUE(in.eof());
      EXPECT_FALSE(in.fill());  // stays at the end
      // The second reader starts at the start, wherever the first is.
      if (pass == 0) {
        ASSERT_TRUE(second.open_again(first));
      }
    }
    EXPECT_FALSE(first.failed());
    EXPECT_EQ(second.name(), "x.s");
  }
}

TEST(ListingReader, TellsWhetherABlockHoldsACarriageReturn) {
  ScratchDir dir;
  write_file("x.s", "abcd\r\nefgh\n");
  ListingReader in(6);
  ASSERT_TRUE(in.open("x.s"));
  ASSERT_TRUE(in.fill());
  EXPECT_TRUE(in.block_has_cr());
  in.consume(in.avail());
  ASSERT_TRUE(in.fill());
  EXPECT_FALSE(in.block_has_cr());
}

TEST(ListingReader, ReadErrorEndsReadingLikeTheEnd) {
  // The kernel refuses to read this file at offset 0 (where nothing is mapped).
  ListingReader in(4096);
  if (!in.open("/proc/self/mem")) GTEST_SKIP() << "/proc/self/mem is not readable here";
  int lines = 0;
  while (!in.eof() && lines < 10) {
    next_line(in);
    ++lines;
  }
  EXPECT_EQ(lines, 1);
  EXPECT_TRUE(in.failed());
}

TEST(ListingReader, OnlyRegularFilesOpen) {
  ScratchDir dir;
  ListingReader in;
  EXPECT_FALSE(in.open("."));
  EXPECT_FALSE(in.open("missing.s"));
  EXPECT_FALSE(in.open("/dev/zero"));
}

}  // namespace
}  // namespace weavasm
