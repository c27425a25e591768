#include "io/platform.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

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


struct PathCase {
  const char* name;
  int error;           // 0: resolved
  std::string target;  // where it leads
};

void expect_targets(const std::vector<PathCase>& cases) {
  for (const PathCase& c : cases) {
    std::string target = "unset";
    int error = 0;
    const bool ok = platform::output_target(c.name, target, error);
    EXPECT_EQ(ok, c.error == 0) << c.name;
    if (ok) EXPECT_EQ(target, c.target) << c.name;
    else EXPECT_EQ(error, c.error) << c.name;
  }
}

// Every component is followed as the kernel follows it: a link in the
// middle, "..", a chain of links, a loop, a dangling link.
TEST(Platform, OutputPathsAreFollowedInEveryComponent) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir("real", 0755), 0);
  ASSERT_EQ(::mkdir("real/sub", 0755), 0);
  ASSERT_EQ(::mkdir("other", 0755), 0);
  write_file("file", "x");
  ASSERT_EQ(::symlink("real", "r"), 0);
  ASSERT_EQ(::symlink("r", "rr"), 0);
  ASSERT_EQ(::symlink("real/sub", "s"), 0);
  ASSERT_EQ(::symlink((dir.path() + "/real").c_str(), "abs"), 0);
  ASSERT_EQ(::symlink("loop", "loop"), 0);
  ASSERT_EQ(::symlink("nowhere/x", "dangling"), 0);
  ASSERT_EQ(::symlink("../other", "real/up"), 0);
  expect_targets({
      {"out.sss", 0, "out.sss"},
      {"real/out.sss", 0, "real/out.sss"},
      {"r/out.sss", 0, "real/out.sss"},
      {"rr/out.sss", 0, "real/out.sss"},
      {"./r//out.sss", 0, "real/out.sss"},
      {"s/../out.sss", 0, "real/out.sss"},  // ".." of where the link leads, not of the name
      {"real/up/out.sss", 0, "other/out.sss"},
      {"abs/out.sss", 0, dir.path() + "/real/out.sss"},
      {"r/missing/deeper/../x", 0, "real/missing/deeper/../x"},  // from a missing part on: as given
      {"dangling", 0, "nowhere/x"},
      {"loop/out.sss", ELOOP, ""},
      {"file/out.sss", 0, "file/out.sss"},  // the system will refuse it
      {"../out.sss", 0, "../out.sss"},
      {"real/", 0, "real/"},
  });
  int error = 0;
  EXPECT_TRUE(platform::make_directories("r/new/deeper", error));
  EXPECT_TRUE(platform::kind_of("real/new/deeper") == platform::Kind::other);
  EXPECT_TRUE(platform::make_directories("r/new/deeper", error));  // already there
  EXPECT_FALSE(platform::make_directories("file/x", error));
  EXPECT_EQ(error, ENOTDIR);
  EXPECT_FALSE(platform::make_directories("file", error));
  EXPECT_EQ(error, ENOTDIR);
  EXPECT_FALSE(platform::make_directories("loop/x", error));
  EXPECT_EQ(error, ELOOP);
}

// The kernel's protected_symlinks rule, for every component: in a sticky
// directory anyone may write, a link of another user's is followed only
// when that user owns the directory too. Run as root, with links of
// nobody's.
TEST(Platform, AnotherUsersLinkInAStickyDirectoryIsRefusedAsAnyComponent) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make links of another user's";
  const struct passwd* nobody = ::getpwnam("nobody");
  const uid_t them = nobody ? nobody->pw_uid : 65534;
  const gid_t their_group = nobody ? nobody->pw_gid : 65534;
  ScratchDir dir;
  ASSERT_EQ(::mkdir("real", 0755), 0);
  for (const char* d : {"sticky", "theirs", "open"}) {
    ASSERT_EQ(::mkdir(d, 0777), 0);
    ASSERT_EQ(::chmod(d, std::string(d) == "open" ? 0777 : 01777), 0);
  }
  ASSERT_EQ(::chown("theirs", them, their_group), 0);  // a sticky directory of theirs
  const auto link_of = [](const char* to, const char* name, uid_t owner) {
    ASSERT_EQ(::symlink(to, name), 0);
    ASSERT_EQ(::lchown(name, owner, static_cast<gid_t>(-1)), 0);
  };
  link_of("../real", "sticky/planted", them);
  link_of("../real", "sticky/mine", 0);
  link_of("planted", "sticky/via", 0);  // the caller's link to theirs
  link_of("../real/out.sss", "sticky/file", them);
  link_of("../real", "theirs/planted", them);
  link_of("../real", "open/planted", them);
  link_of("sticky", "to-sticky", them);  // theirs, but not in a sticky directory
  expect_targets({
      {"sticky/planted/out.sss", EACCES, ""},
      {"sticky/planted", EACCES, ""},
      {"sticky/file", EACCES, ""},
      {"sticky/via/out.sss", EACCES, ""},
      {"sticky/./planted/out.sss", EACCES, ""},
      {"sticky/mine/../sticky/planted/x", EACCES, ""},
      {"to-sticky/planted/out.sss", EACCES, ""},
      {"sticky/mine/out.sss", 0, "real/out.sss"},
      {"theirs/planted/out.sss", 0, "real/out.sss"},
      {"open/planted/out.sss", 0, "real/out.sss"},
      {"to-sticky/mine/out.sss", 0, "real/out.sss"},
  });
  int error = 0;
  EXPECT_FALSE(platform::make_directories("sticky/planted/new", error));
  EXPECT_EQ(error, EACCES);
  EXPECT_FALSE(platform::make_directories("sticky/planted", error));
  EXPECT_EQ(error, EACCES);
  EXPECT_TRUE(platform::kind_of("real/new") == platform::Kind::missing);
  EXPECT_TRUE(platform::make_directories("sticky/mine/new", error));
  EXPECT_TRUE(platform::kind_of("real/new") == platform::Kind::other);
}

// The file systems that write a file out in a rename over another, told
// apart from the rest: what stat -f calls the file system of each place is
// the check.
TEST(Platform, KnowsWhichFileSystemsWriteOutOnReplaceAndAllocateAheadWell) {
  ScratchDir dir;
  write_file("f", "x");
  for (const std::string& place : {dir.path() + "/f", std::string("/proc/self/status"), std::string("/dev/shm"),
                                  std::string("/sys/kernel")}) {
    const int fd = ::open(place.c_str(), O_RDONLY);
    if (fd < 0) continue;  // not on this system
    std::string type;
    if (FILE* p = ::popen(("stat -f -c %T '" + place + "'").c_str(), "r")) {
      char buf[64];
      while (std::fgets(buf, sizeof buf, p)) type += buf;
      ::pclose(p);
    }
    ASSERT_FALSE(type.empty()) << place;
    type.pop_back();
    EXPECT_EQ(platform::writes_out_on_replace(fd), type == "ext2/ext3" || type == "btrfs") << place << ": " << type;
    EXPECT_EQ(platform::allocates_ahead_well(fd), type == "ext2/ext3") << place << ": " << type;
    ::close(fd);
  }
}

// What a person reads is a terminal; a file, a pipe or no descriptor is not.
TEST(Platform, OnlyATerminalIsATerminal) {
  testing::Terminal terminal;
  EXPECT_TRUE(platform::is_terminal(fileno(terminal.file())));
  testing::Capture file;
  EXPECT_FALSE(platform::is_terminal(fileno(file.file())));
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  EXPECT_FALSE(platform::is_terminal(pipe_ends[0]));
  EXPECT_FALSE(platform::is_terminal(pipe_ends[1]));
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  EXPECT_FALSE(platform::is_terminal(-1));
}

}  // namespace
}  // namespace weavasm
