#include "io/platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <climits>
#include <fcntl.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sched.h>
#include <sys/vfs.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

#include "io/stat_info.h"

namespace weavasm {
namespace platform {

std::string describe_error(int error) {
  if (error == not_regular) return "not a regular file";
  return std::strerror(error);
}

bool is_resource_error(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

void prepare_process() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The mode the descriptor's use does not have: reading standard input
    // or writing to standard output then fails, instead of touching a file
    // the run opened in its place.
    const int opened = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  ::signal(SIGXFSZ, SIG_IGN);
#if defined(__GLIBC__)
  // Each further arena reserves 64 MiB of address space for the thread that
  // first takes it.
  ::mallopt(M_ARENA_MAX, 1);
  // And the address space keeps still while threads work: every mapping,
  // unmapping or move of the heap's end makes the page faults of all of
  // them wait. Blocks come from the heap, which grows in steps of 16 MiB
  // and is not given back.
  ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
  ::mallopt(M_TOP_PAD, 16 << 20);
#endif
}

int open_regular(const char* name, FileInfo* info, int& error) {
  struct stat st;
  if (::stat(name, &st) != 0) {
    error = errno;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    error = not_regular;
    return -1;
  }
  // O_NONBLOCK: should a FIFO take the name's place after the stat, opening
  // it does not wait for a writer. It changes nothing for regular files.
  int fd;
  do {
    fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = not_regular;
    return -1;
  }
  if (info) info_of(st, *info);
  return fd;
}

bool state_of(int fd, FileInfo& info, int& error) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = errno;
    return false;
  }
  info_of(st, info);
  return true;
}

std::size_t read_some(int fd, char* buf, std::size_t n, int& error) {
  for (;;) {
    const ssize_t r = ::read(fd, buf, n);
    if (r >= 0) return static_cast<std::size_t>(r);
    if (errno != EINTR) break;
  }
  error = errno;
  return 0;
}

std::size_t read_at(int fd, std::int64_t offset, char* buf, std::size_t n, int& error) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, buf + done, n - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (r > 0) {
      done += static_cast<std::size_t>(r);
    } else if (r == 0) {
      break;
    } else if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  return done;
}

int duplicate(int fd) { return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

void close_fd(int fd) {
  if (fd >= 0) ::close(fd);
}

std::size_t descriptors_free() {
  struct rlimit lim;
  std::size_t limit = std::size_t{1} << 20;
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) limit = static_cast<std::size_t>(lim.rlim_cur);
  const int lowest = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
  if (lowest < 0) return 0;
  ::close(lowest);
  return limit > static_cast<std::size_t>(lowest) ? limit - static_cast<std::size_t>(lowest) : 0;
}

void reserve_descriptors(std::size_t n) noexcept {
  const int lowest = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
  if (lowest < 0) return;
  ::close(lowest);
  std::size_t top = static_cast<std::size_t>(lowest) + n;
  struct rlimit lim;
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && top >= lim.rlim_cur)
    top = static_cast<std::size_t>(lim.rlim_cur) - 1;  // the highest descriptor allowed
  if (n == 0 || top > static_cast<std::size_t>(INT_MAX)) return;
  // A descriptor that high makes the table that large; it stays so when the
  // descriptor is closed.
  const int high = ::fcntl(0, F_DUPFD_CLOEXEC, static_cast<int>(top));
  if (high >= 0) ::close(high);
}

namespace {

// The last component of `path` taken off: "" for a name alone, "/" at the
// root.
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::string joined(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Follows `name` one component at a time, as the kernel walks a path, and
// applies the protected_symlinks rule to every link met on the way: in a
// sticky directory that anyone may write, a link planted by another user
// would lead the output (or a directory made for it) onto what the caller
// may write elsewhere. `target` becomes the place with no link left in it,
// but where a component is missing: from there on the rest is as given, for
// the system to refuse as it would. With `make`, a missing directory is
// made instead (mode 0777 less the umask), and every component must end as
// a directory.
bool walk_output_path(const std::string& name, bool make, std::string& target, int& error) {
  const uid_t me = ::geteuid();
  std::string done = !name.empty() && name[0] == '/' ? "/" : "";  // no link in it
  std::string rest = name;                                         // still to walk
  int hops = 0;
  for (std::size_t at = 0;;) {
    at = rest.find_first_not_of('/', at);
    if (at == std::string::npos) break;
    const std::size_t stop = std::min(rest.find('/', at), rest.size());
    const std::string part = rest.substr(at, stop - at);
    if (part == ".") {
      at = stop;
      continue;
    }
    if (part == "..") {
      // `done` holds no links: its parent is the one the kernel would find.
      const std::size_t slash = done.rfind('/');
      const std::string last = slash == std::string::npos ? done : done.substr(slash + 1);
      if (done.empty() || last == "..") done = joined(done, "..");
      else if (done != "/") done = parent_of(done);
      at = stop;
      continue;
    }
    const std::string here = joined(done, part);
    struct stat st;
    if (::lstat(here.c_str(), &st) != 0) {
      const int why = errno;
      if (make && why == ENOENT) {
        // Made, or just made by another: looked at again.
        if (::mkdir(here.c_str(), 0777) == 0) continue;
        if (errno == EEXIST && ++hops <= 40) continue;
        error = errno;
        return false;
      }
      if (make) {
        error = why;
        return false;
      }
      target = here + rest.substr(stop);
      return true;
    }
    if (S_ISLNK(st.st_mode)) {
      struct stat dir;
      const std::string dir_name = done.empty() ? "." : done;
      if (::stat(dir_name.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH) &&
          st.st_uid != me && st.st_uid != dir.st_uid) {
        error = EACCES;
        return false;
      }
      if (++hops > 40) {
        error = ELOOP;
        return false;
      }
      char buf[PATH_MAX];
      const ssize_t n = ::readlink(here.c_str(), buf, sizeof buf);
      if (n < 0) continue;  // no longer a link: look again
      if (static_cast<std::size_t>(n) == sizeof buf) {
        error = ENAMETOOLONG;
        return false;
      }
      const std::string link(buf, static_cast<std::size_t>(n));
      if (!link.empty() && link[0] == '/') done = "/";
      rest = link + rest.substr(stop);
      at = 0;
      continue;
    }
    if (make && !S_ISDIR(st.st_mode)) {
      error = ENOTDIR;
      return false;
    }
    done = here;
    at = stop;
  }
  if (done.empty()) done = name.empty() ? "" : ".";
  // A trailing slash asks for a directory: it stays for the system to judge.
  if (!name.empty() && name.back() == '/' && done.back() != '/') done += '/';
  target = done;
  return true;
}

}  // namespace

bool output_target(const std::string& name, std::string& target, int& error) {
  return walk_output_path(name, false, target, error);
}

bool same_output_place(const std::string& a, const std::string& b) {
  std::string ta, tb;
  int error = 0;
  if (!output_target(a, ta, error) || !output_target(b, tb, error)) return false;
  const auto last = [](const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  };
  if (last(ta) != last(tb) || last(ta).empty()) return false;
  FileId da, db;
  kind_of(directory_of(ta).c_str(), &da);
  kind_of(directory_of(tb).c_str(), &db);
  return da == db;
}

bool make_directories(const std::string& path, int& error) {
  std::string made;
  return walk_output_path(path, true, made, error);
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

mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

#if defined(O_TMPFILE) && defined(__linux__)
#define WEAVASM_UNNAMED_FILES 1

std::string proc_name(int fd) {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return proc;
}

// Whether an unnamed file in `dir` can be given a name without /proc: tried
// on a second unnamed file, since a file once linked cannot be linked again
// after it is unlinked. For the moment between the link and the unlink, a
// kill -9 leaves that second file, empty, under a scratch name.
bool empty_path_links_work(const std::string& dir, const std::string& final) {
  const int probe = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (probe < 0) return false;
  const std::string name = scratch_name(final);
  const bool linked = ::linkat(probe, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
  if (linked) ::unlink(name.c_str());
  ::close(probe);
  return linked;
}
#endif

}  // namespace

bool create_temp(const std::string& final, TempFile& temp, int& error) {
  temp = TempFile{};
#if defined(WEAVASM_UNNAMED_FILES)
  // Unnamed: nothing is left behind, whatever ends the process.
  const std::string dir = directory_of(final);
  int fd;
  do {
    fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    if (::access(proc_name(fd).c_str(), F_OK) == 0 || empty_path_links_work(dir, final)) {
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
      error = errno;
      return false;
    }
    arm_cleanup(name);
    if (::fchmod(fd, new_file_mode()) != 0) {
      error = errno;
      ::close(fd);
      ::unlink(name.c_str());
      disarm_cleanup();
      return false;
    }
    temp.fd = fd;
    temp.name = name;
    return true;
  }
  error = EEXIST;
  return false;
}

bool publish_temp(TempFile& temp, const std::string& final, int& error) {
#if defined(WEAVASM_UNNAMED_FILES)
  if (temp.name.empty()) {
    // Linked in under a scratch name (a link cannot replace a file), then
    // renamed over the final one: with AT_EMPTY_PATH where the process may,
    // else through /proc. Between the link and the rename a kill -9 leaves
    // the complete new file under its scratch name.
    const std::string proc = proc_name(temp.fd);
    // No writeback is started here: waiting for it cost a run writing a
    // large output 45% of its time (measured on the bench's jumps at
    // 128 MB), more than the window it would narrow (ext4 begins it in the
    // rename over an existing file, and a kill -9 then leaves the whole new
    // file under its scratch name).
    error = 0;
    for (int attempt = 0; attempt < 100 && temp.name.empty(); ++attempt) {
      const std::string name = scratch_name(final);
      arm_cleanup(name);
      if (::linkat(temp.fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ||
          ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp.name = name;
      } else {
        error = errno;
        disarm_cleanup();
        if (error != EEXIST) break;
      }
    }
    if (temp.name.empty()) {
      drop_temp(temp);
      return false;
    }
  }
#endif
  if (::close(temp.fd) != 0 && errno != EINTR) {
    error = errno;
    temp.fd = -1;
    drop_temp(temp);
    return false;
  }
  temp.fd = -1;
  if (::rename(temp.name.c_str(), final.c_str()) != 0) {
    error = errno;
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
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<std::size_t>(n) : 1;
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

bool is_terminal(int fd) { return fd >= 0 && ::isatty(fd) == 1; }

bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t r = ::write(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) {
      errno = ENOSPC;  // a regular file takes no bytes only when it cannot grow
      return false;
    }
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

namespace {

// The file system of `fd`, by its magic number; 0 when not known.
unsigned long file_system_of(int fd) noexcept {
#if defined(__linux__)
  struct statfs fs;
  if (::fstatfs(fd, &fs) != 0) return 0;
  return static_cast<unsigned long>(fs.f_type);
#else
  (void)fd;
  return 0;
#endif
}

}  // namespace

bool writes_out_on_replace(int fd) noexcept {
#if defined(__linux__)
  const unsigned long type = file_system_of(fd);
  return type == EXT4_SUPER_MAGIC || type == BTRFS_SUPER_MAGIC;  // ext2 and ext3 share ext4's
#else
  (void)fd;
  return false;
#endif
}

bool allocates_ahead_well(int fd) noexcept {
#if defined(__linux__)
  return file_system_of(fd) == EXT4_SUPER_MAGIC;
#else
  (void)fd;
  return false;
#endif
}

bool allocate_ahead(int fd, std::uint64_t from, std::uint64_t n) noexcept {
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
  int r;
  do r = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>(n));
  while (r != 0 && errno == EINTR);
  return r == 0;
#else
  (void)fd;
  (void)from;
  (void)n;
  return false;
#endif
}

bool cut_to(int fd, std::uint64_t size) noexcept {
  int r;
  do r = ::ftruncate(fd, static_cast<off_t>(size));
  while (r != 0 && errno == EINTR);
  return r == 0;
}

void start_writeback(int fd, std::uint64_t from, std::uint64_t n) noexcept {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
  ::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)from;
  (void)n;
#endif
}

bool write_all(int fd, const char* a, std::size_t na, const char* b, std::size_t nb) {
  while (na > 0) {
    struct iovec io[2] = {{const_cast<char*>(a), na}, {const_cast<char*>(b), nb}};
    const ssize_t r = ::writev(fd, io, nb ? 2 : 1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) {
      errno = ENOSPC;  // a regular file takes no bytes only when it cannot grow
      return false;
    }
    const std::size_t done = static_cast<std::size_t>(r);
    if (done >= na) {
      b += done - na;
      nb -= done - na;
      na = 0;
    } else {
      a += done;
      na -= done;
    }
  }
  return write_all(fd, b, nb);
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace platform
}  // namespace weavasm
