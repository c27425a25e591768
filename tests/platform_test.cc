#include "io/platform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::ScratchDir;
using testing::write_file;

TEST(Platform, OpensRegularFilesOnlyAndNeverBlocks) {
  ScratchDir dir;
  write_file("a.c", "12345");
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);  // opening it for reading would wait for a writer
  ASSERT_EQ(::symlink("a.c", "link.c"), 0);
  platform::FileInfo info;
  EXPECT_TRUE(platform::can_read("a.c", &info));
  EXPECT_EQ(info.size, 5);
  EXPECT_TRUE(info.id == testing::file_id("link.c"));
  for (const char* name : {".", "fifo", "/dev/zero", "/dev/null", "missing.c", ""})
    EXPECT_FALSE(platform::can_read(name)) << name;
}

TEST(Platform, PositionedReadsStopAtTheEnd) {
  ScratchDir dir;
  write_file("a.c", "0123456789");
  const int fd = platform::open_regular("a.c");
  ASSERT_GE(fd, 0);
  char buf[16];
  bool failed = false;
  EXPECT_EQ(platform::read_at(fd, 7, buf, sizeof buf, failed), 3u);
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(platform::read_at(fd, 20, buf, sizeof buf, failed), 0u);
  EXPECT_FALSE(failed);
  platform::close_fd(fd);
}

TEST(Platform, FileIdentityFollowsLinks) {
  ScratchDir dir;
  write_file("a.c", "x");
  write_file("b.c", "x");
  ASSERT_EQ(::symlink("a.c", "l.c"), 0);
  EXPECT_TRUE(testing::file_id("a.c") == testing::file_id("l.c"));
  EXPECT_FALSE(testing::file_id("a.c") == testing::file_id("b.c"));
  EXPECT_FALSE(testing::file_id("missing") == testing::file_id("missing"));
}

}  // namespace
}  // namespace weavasm
