#include "io/listing_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "io/line_reader.h"
#include "io/listing_file.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::ScratchDir;
using testing::write_file;

std::string next_line(ListingReader& in) {
  char buf[64];
  testing::read_line(buf, 63, in);
  return buf;
}

TEST(ListingReader, ReadsOnFromItsOffsetWhateverOthersDo) {
  ScratchDir dir;
  write_file("x.s", "one\ntwo\n");
  ListingFile file;
  ASSERT_TRUE(file.open("x.s"));
  for (std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
    ListingReader first(file.descriptor(), 0, block);
    ListingReader second(file.descriptor(), 4, block);
    EXPECT_EQ(next_line(first), "one");
    EXPECT_EQ(first.tell(), 4);
    EXPECT_EQ(next_line(second), "two");
    EXPECT_EQ(next_line(first), "two");
    EXPECT_FALSE(first.eof());
    EXPECT_EQ(next_line(first), "");  // the empty line after the final line feed
    EXPECT_TRUE(first.eof());
    EXPECT_FALSE(first.fill());  // stays at the end
    EXPECT_FALSE(first.failed());
  }
}

TEST(ListingReader, ReadErrorEndsReadingLikeTheEnd) {
  // The kernel refuses to read this file at offset 0 (where nothing is mapped).
  ListingFile file;
  if (!file.open("/proc/self/mem")) GTEST_SKIP() << "/proc/self/mem is not readable here";
  ListingReader in(file.descriptor(), 0);
  int lines = 0;
  while (!in.eof() && lines < 10) {
    next_line(in);
    ++lines;
  }
  EXPECT_EQ(lines, 1);
  EXPECT_TRUE(in.failed());
  EXPECT_EQ(in.error(), EIO);
}

TEST(ListingFile, OnlyRegularFilesOpen) {
  ScratchDir dir;
  std::filesystem::create_directory("d.s");
  for (const char* name : {"d.s", "missing.s", "/dev/zero"}) {
    ListingFile file;
    EXPECT_FALSE(file.open(name)) << name;
    EXPECT_NE(file.error(), 0) << name;
  }
}

// The state taken at open tells a rewritten listing from the one read, at
// any size.
TEST(ListingFile, KnowsWhetherItIsUnchanged) {
  ScratchDir dir;
  struct Case {
    const char* what;
    const char* now;  // the file's text afterwards, or null: left alone
    bool unchanged;
  };
  for (const Case& c : {Case{"left alone", nullptr, true}, Case{"grown", "\tnop\n\tret\n\tnop\n", false},
                        Case{"cut short", "\tnop", false}}) {
    write_file("x.s", "\tnop\n\tret\n");
    ListingFile file;
    ASSERT_TRUE(file.open("x.s"));
    EXPECT_EQ(file.size(), 10);
    if (c.now) write_file("x.s", c.now);
    int error = 0;
    EXPECT_EQ(file.unchanged(error), c.unchanged) << c.what;
    EXPECT_EQ(error, 0) << c.what;
  }
}

}  // namespace
}  // namespace weavasm
