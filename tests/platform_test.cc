#include "io/platform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cerrno>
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
  int error = 0;
  const int fd = platform::open_regular("link.c", &info, error);
  ASSERT_GE(fd, 0);
  platform::close_fd(fd);
  EXPECT_EQ(info.size, 5);
  EXPECT_TRUE(info.id == testing::file_id("a.c"));
  struct Refused {
    const char* name;
    int error;
  };
  for (const Refused& r : {Refused{".", platform::not_regular}, Refused{"fifo", platform::not_regular},
                           Refused{"/dev/zero", platform::not_regular}, Refused{"missing.c", ENOENT},
                           Refused{"", ENOENT}, Refused{"a.c/x", ENOTDIR}}) {
    error = 0;
    EXPECT_EQ(platform::open_regular(r.name, nullptr, error), -1) << r.name;
    EXPECT_EQ(error, r.error) << r.name;
  }
  EXPECT_EQ(platform::describe_error(platform::not_regular), "not a regular file");
  EXPECT_EQ(platform::describe_error(ENOENT), "No such file or directory");
}

TEST(Platform, PositionedReadsStopAtTheEnd) {
  ScratchDir dir;
  write_file("a.c", "0123456789");
  int error = 0;
  const int fd = platform::open_regular("a.c", nullptr, error);
  ASSERT_GE(fd, 0);
  char buf[16];
  EXPECT_EQ(platform::read_at(fd, 7, buf, sizeof buf, error), 3u);
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(platform::read_at(fd, 20, buf, sizeof buf, error), 0u);
  EXPECT_EQ(error, 0);
  platform::close_fd(fd);
}

TEST(Platform, AFileChangedInPlaceHasAnotherState) {
  ScratchDir dir;
  write_file("a.c", "0123456789");
  platform::FileInfo before, after;
  int error = 0;
  const int fd = platform::open_regular("a.c", &before, error);
  ASSERT_GE(fd, 0);
  // The same size, a moment later: only the times tell.
  struct timespec times[2] = {{0, 0}, {before.mtime_ns / 1000000000 + 5, 0}};
  ASSERT_EQ(::futimens(fd, times), 0);
  ASSERT_TRUE(platform::state_of(fd, after, error));
  EXPECT_EQ(after.size, before.size);
  EXPECT_TRUE(after.id == before.id);
  EXPECT_FALSE(after.same_state(before));
  EXPECT_TRUE(before.same_state(before));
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
