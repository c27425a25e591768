/*
 * Wraps POSIX file calls and environment lookups for a store kept on disk. No function keeps state
 * between calls: the environment is read afresh each time, and a file's state can change between
 * one call and the next. Where a caller gets an error code, it is errno copied straight after the
 * failed call.
 */
#include "io/file_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "io/stat_info.h"

namespace weavasm {
namespace platform {

namespace {

std::int64_t ns_of(const struct timespec& t) {
  // Widened before multiplying, so the product is 64-bit: 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
}

}  // namespace

std::string cache_home() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return xdg;  // a relative one is to be ignored, says the XDG base directory rule
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.cache";
  return std::string();
}

bool file_state(const std::string& path, FileInfo& info) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  info_of(st, info);
  return true;
}

std::vector<StoredFile> files_in(const std::string& dir) {
  std::vector<StoredFile> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  // Owned by the directory stream: closedir closes it too, so it needs no close of its own.
  const int fd = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    struct stat st;
    // Skips just "." and ".."; other names with a leading dot stay in.
    if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2]))) continue;
    // Links are not followed here, unlike in file_state, so a link to a regular file is left out.
    // An entry removed since readdir returned it fails the call and is skipped.
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    FileInfo info;
    info_of(st, info);
    out.push_back(StoredFile{e->d_name, info.size, info.mtime_ns});
  }
  ::closedir(d);
  return out;
}

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool link_to(const std::string& target, const std::string& name, int& error) {
  if (::symlink(target.c_str(), name.c_str()) == 0) return true;
  error = errno;
  return false;
}

bool add_name(const std::string& from, const std::string& to, int& error) {
  if (::link(from.c_str(), to.c_str()) == 0) return true;
  error = errno;
  return false;
}

// Null times set the access time to now as well; a failure goes unreported.
void mark_used(const std::string& path) { ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0); }

std::int64_t now_ns() {
  struct timespec t;
#if defined(CLOCK_REALTIME_COARSE)
  // Linux stamps files from its coarse clock, up to a tick behind the fine
  // one: a file written after this call must never look older than it.
  ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
#else
  ::clock_gettime(CLOCK_REALTIME, &t);
#endif
  return ns_of(t);
}

std::string real_path(const std::string& path) {
  // Given a null buffer, realpath allocates the result, which must be freed here.
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return std::string();
  std::string out(r);
  std::free(r);
  return out;
}

std::string find_program(const std::string& name, const std::string& dir) {
  if (name.empty()) return std::string();
  const auto runnable = [](const std::string& p) {
    struct stat st;
    // The regular-file test matters because X_OK also succeeds on a directory that may be
    // searched.
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
  };
  if (name.find('/') != std::string::npos) {
    const std::string p = name[0] != '/' && !dir.empty() ? dir + "/" + name : name;
    return runnable(p) ? p : std::string();
  }
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  // The bound is inclusive so that a trailing colon yields its empty last entry: "/bin:" tries
  // /bin, then the current directory.
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t colon = dirs.find(':', at);
    if (colon == std::string::npos) colon = dirs.size();
    // An empty entry means the process's current directory, not `dir`.
    const std::string d = colon == at ? "." : dirs.substr(at, colon - at);
    const std::string p = d + "/" + name;
    if (runnable(p)) return p;
    at = colon + 1;
  }
  return std::string();
}

}  // namespace platform
}  // namespace weavasm
