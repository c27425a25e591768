#include "io/platform.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

namespace weavasm {
namespace platform {

namespace {

FileId id_of(const struct stat& st) {
  FileId id;
  id.dev = static_cast<std::uint64_t>(st.st_dev);
  id.ino = static_cast<std::uint64_t>(st.st_ino);
  id.known = true;
  return id;
}

}  // namespace

int open_regular(const char* name, FileInfo* info) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
  // writer. It changes nothing for the regular files that are kept.
  int fd;
  do {
    fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = ENOENT;
    return -1;
  }
  if (info) {
    info->id = id_of(st);
    info->size = static_cast<std::int64_t>(st.st_size);
  }
  return fd;
}

bool can_read(const char* name, FileInfo* info) {
  const int fd = open_regular(name, info);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::size_t read_some(int fd, char* buf, std::size_t n, bool& failed) {
  for (;;) {
    const ssize_t r = ::read(fd, buf, n);
    if (r >= 0) return static_cast<std::size_t>(r);
    if (errno != EINTR) break;
  }
  failed = true;
  return 0;
}

std::size_t read_at(int fd, std::int64_t offset, char* buf, std::size_t n, bool& failed) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, buf + done, n - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (r > 0) {
      done += static_cast<std::size_t>(r);
    } else if (r == 0) {
      break;
    } else if (errno != EINTR) {
      failed = true;
      break;
    }
  }
  return done;
}

bool rewind(int fd) { return ::lseek(fd, 0, SEEK_SET) == 0; }

void close_fd(int fd) {
  if (fd >= 0) ::close(fd);
}

FileId file_id(const char* name) {
  struct stat st;
  if (::stat(name, &st) != 0) return FileId{};
  return id_of(st);
}

int create_for_writing(const char* name) {
  int fd;
  do {
    fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::write(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool close_written(int fd) { return ::close(fd) == 0 || errno == EINTR; }

}  // namespace platform
}  // namespace weavasm
