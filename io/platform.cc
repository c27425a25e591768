#include "io/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include <climits>
#include <fcntl.h>
#if defined(__linux__)
#include <sched.h>
#endif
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

int duplicate(int fd) { return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

void close_fd(int fd) {
  if (fd >= 0) ::close(fd);
}

std::string final_path(const std::string& name) {
  std::string path = name;
  for (int hops = 0; hops < 40; ++hops) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n < 0) return path;  // not a link: this is the place
    std::string next(target, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    path = next;
  }
  return std::string();
}

Kind kind_of(const char* path, FileId* id) {
  struct stat st;
  if (::stat(path, &st) != 0) return Kind::missing;
  if (id) *id = id_of(st);
  return S_ISREG(st.st_mode) ? Kind::regular : Kind::other;
}

namespace {

// The name a temp file takes while it is being put in place, for the signal
// handler: a fixed buffer, since the handler may do nothing but read it.
char cleanup_name[PATH_MAX + 1];
volatile std::sig_atomic_t cleanup_armed = 0;

void arm_cleanup(const std::string& name) {
  if (name.size() > PATH_MAX) return;
  cleanup_armed = 0;
  std::memcpy(cleanup_name, name.c_str(), name.size() + 1);
  cleanup_armed = 1;
}

void disarm_cleanup() { cleanup_armed = 0; }

// A name beside `final` that nothing else is likely to use: hidden, with a
// random tail.
std::string scratch_name(const std::string& final) {
  static std::mt19937_64 rng{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
  char tail[32];
  std::snprintf(tail, sizeof tail, ".%016llx.tmp", static_cast<unsigned long long>(rng()));
  const std::size_t slash = final.rfind('/');
  const std::size_t at = slash == std::string::npos ? 0 : slash + 1;
  return final.substr(0, at) + "." + final.substr(at) + tail;
}

#if defined(O_TMPFILE) && defined(__linux__)
std::string directory_of(const std::string& final) {
  const std::size_t slash = final.rfind('/');
  if (slash == std::string::npos) return ".";
  return final.substr(0, slash == 0 ? 1 : slash);
}
#endif

mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool create_temp(const std::string& final, TempFile& temp) {
  temp = TempFile{};
#if defined(O_TMPFILE) && defined(__linux__)
  // Unnamed: nothing is left behind, whatever ends the process. It can be
  // given a name later only through /proc.
  int fd;
  do {
    fd = ::open(directory_of(final).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (::access(proc, F_OK) == 0) {
      temp.fd = fd;
      return true;
    }
    ::close(fd);
  }
#endif
  // Elsewhere: a named file, removed on failure and on the usual signals.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = scratch_name(final);
    int fd;
    do {
      fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    arm_cleanup(name);
    if (::fchmod(fd, new_file_mode()) != 0) {
      ::close(fd);
      ::unlink(name.c_str());
      disarm_cleanup();
      return false;
    }
    temp.fd = fd;
    temp.name = name;
    return true;
  }
  return false;
}

bool publish_temp(TempFile& temp, const std::string& final) {
  if (temp.name.empty()) {
    // Linked in under a scratch name (a link cannot replace a file), then
    // renamed over the final one.
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", temp.fd);
    for (int attempt = 0; attempt < 100 && temp.name.empty(); ++attempt) {
      const std::string name = scratch_name(final);
      if (::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        arm_cleanup(name);
        temp.name = name;
      } else if (errno != EEXIST) {
        break;
      }
    }
    if (temp.name.empty()) {
      drop_temp(temp);
      return false;
    }
  }
  const bool closed = ::close(temp.fd) == 0 || errno == EINTR;
  temp.fd = -1;
  if (!closed || ::rename(temp.name.c_str(), final.c_str()) != 0) {
    drop_temp(temp);
    return false;
  }
  disarm_cleanup();
  temp.name.clear();
  return true;
}

void drop_temp(TempFile& temp) noexcept {
  if (temp.fd >= 0) ::close(temp.fd);
  if (!temp.name.empty()) ::unlink(temp.name.c_str());
  disarm_cleanup();
  temp.fd = -1;
  temp.name.clear();
}

namespace {

constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
struct sigaction saved_actions[sizeof cleanup_signals / sizeof *cleanup_signals];
bool handled[sizeof cleanup_signals / sizeof *cleanup_signals];

extern "C" void on_fatal_signal(int sig) {
  if (cleanup_armed) ::unlink(cleanup_name);
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered once this handler returns: the process ends by it
}

}  // namespace

SignalCleanup::SignalCleanup() {
  for (std::size_t i = 0; i < sizeof cleanup_signals / sizeof *cleanup_signals; ++i) {
    handled[i] = false;
    if (::sigaction(cleanup_signals[i], nullptr, &saved_actions[i]) != 0) continue;
    if (saved_actions[i].sa_handler == SIG_IGN) continue;  // ignored by whoever started us: stays so
    struct sigaction act;
    std::memset(&act, 0, sizeof act);
    act.sa_handler = on_fatal_signal;
    sigemptyset(&act.sa_mask);
    handled[i] = ::sigaction(cleanup_signals[i], &act, nullptr) == 0;
  }
}

SignalCleanup::~SignalCleanup() {
  for (std::size_t i = 0; i < sizeof cleanup_signals / sizeof *cleanup_signals; ++i)
    if (handled[i]) ::sigaction(cleanup_signals[i], &saved_actions[i], nullptr);
}

std::size_t usable_processors() {
#if defined(__linux__) && defined(CPU_COUNT)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<std::size_t>(CPU_COUNT(&set));
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

int anonymous_file() {
  const char* dir = std::getenv("TMPDIR");
  const std::string base = dir && *dir ? dir : "/tmp";
#if defined(O_TMPFILE) && defined(__linux__)
  int fd;
  do {
    fd = ::open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return fd;
#endif
  std::string name = base + "/weavasm-XXXXXX";
  const int fd2 = ::mkstemp(&name[0]);
  if (fd2 >= 0) ::unlink(name.c_str());  // the descriptor keeps it
  return fd2;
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

}  // namespace platform
}  // namespace weavasm
