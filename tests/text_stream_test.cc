#include "driver/text_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/line_reader.h"
#include "driver/platform.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::ScratchDir;
using testing::write_file;

std::string read_line_at(TextStream& s, std::int64_t offset) {
  s.seek(offset);
  char buf[64];
  get_text_line(buf, 63, &s);
  return buf;
}

TEST(TextStream, SeekClearsEndOfFileAndReadsAgain) {
  ScratchDir dir;
  write_file("a.c", "one\ntwo\n");
  StreamPool pool(4, 4, 4);
  TextStream s;
  s.attach(pool, pool.open("a.c"), "a.c");
  EXPECT_EQ(read_line_at(s, 4), "two");
  char buf[8];
  get_text_line(buf, 7, &s);
  EXPECT_TRUE(s.eof());
  EXPECT_EQ(read_line_at(s, 0), "one");
  EXPECT_FALSE(s.eof());
  EXPECT_EQ(read_line_at(s, 100), "");  // past the end: nothing, end of file
  EXPECT_TRUE(s.eof());
}

TEST(TextStream, PoolClosesAndReopensStreamsBeyondItsBudget) {
  ScratchDir dir;
  const char* names[] = {"a.c", "b.c", "c.c"};
  for (const char* n : names) write_file(n, std::string(n) + " line 1\n" + n + " line 2\n");
  StreamPool pool(2, 1, 8);  // two open files, one buffer
  TextStream s[3];
  for (int i = 0; i < 3; ++i) {
    std::FILE* fp = pool.open(names[i]);
    ASSERT_NE(fp, nullptr);
    s[i].attach(pool, fp, names[i]);
    EXPECT_LE(pool.open_count(), 2u);
  }
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(read_line_at(s[i], 11), std::string(names[i]) + " line 2");
      EXPECT_LE(pool.open_count(), 2u);
    }
}

TEST(TextStream, NotARegularFileCannotBeOpened) {
  ScratchDir dir;
  EXPECT_EQ(platform::open_for_reading("."), nullptr);
  EXPECT_EQ(platform::open_for_reading("missing.c"), nullptr);
  EXPECT_EQ(platform::open_for_reading(""), nullptr);
  EXPECT_EQ(platform::open_for_reading("/dev/zero"), nullptr);
}

TEST(TextStream, ReadErrorEndsReadingLikeTheEnd) {
  // The kernel refuses to read this file at offset 0 (where nothing is mapped).
  std::FILE* fp = platform::open_for_reading("/proc/self/mem");
  if (!fp) GTEST_SKIP() << "/proc/self/mem is not readable here";
  TextStream s;
  s.adopt(fp, 4096);
  char buf[16];
  int lines = 0;
  while (!s.eof() && lines < 10) {
    get_text_line(buf, 15, &s);
    ++lines;
  }
  EXPECT_EQ(lines, 1);
  EXPECT_TRUE(s.failed());
}

}  // namespace
}  // namespace weavasm
