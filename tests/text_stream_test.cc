#include "driver/text_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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

namespace weavasm {
namespace {

// Many streams sharing a pool much smaller than their files: every read at a
// random place, after evictions and reopenings, gives the bytes of the file.
TEST(TextStream, SharedBlocksAlwaysGiveTheFileBytes) {
  ScratchDir dir;
  std::mt19937 rng(99);
  const int files = 5;
  std::string content[files];
  std::string names[files];
  for (int f = 0; f < files; ++f) {
    for (int i = 0; i < 3000; ++i) {
      content[f] += "f" + std::to_string(f) + " line " + std::to_string(i);
      content[f] += (rng() % 5 ? "\n" : "\r\n");
    }
    if (f % 2) content[f] += "tail without line feed";
    names[f] = "s" + std::to_string(f) + ".c";
    write_file(names[f], content[f]);
  }
  StreamPool pool(2, 6, 64);  // two open files, six blocks of 64 bytes
  TextStream s[files];
  for (int f = 0; f < files; ++f) s[f].attach(pool, pool.open(names[f].c_str()), names[f].c_str());
  char buf[128];
  for (int i = 0; i < 20000; ++i) {
    const int f = static_cast<int>(rng() % files);
    const std::string& c = content[f];
    const std::size_t at = i % 1000 == 0 ? c.size() + 1 : rng() % (c.size() + 2);
    s[f].seek(static_cast<std::int64_t>(at));
    get_text_line(buf, 127, &s[f]);
    std::string want;
    std::size_t k = at;
    for (; k < c.size() && c[k] != '\n'; ++k)
      if (c[k] != '\r' && want.size() < 127) want += c[k];
    ASSERT_EQ(std::string(buf), want) << "file " << f << " at " << at;
    ASSERT_EQ(s[f].eof(), k >= c.size()) << "file " << f << " at " << at;
    // Past the end, the position stays where the seek put it, as with stdio.
    ASSERT_EQ(s[f].tell(), static_cast<std::int64_t>(k < c.size() ? k + 1 : std::max(at, c.size())));
    ASSERT_LE(pool.open_count(), 2u);
  }
}

}  // namespace
}  // namespace weavasm
