#include "driver/platform.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>
#define WEAVASM_POSIX 1
#endif

namespace weavasm {
namespace platform {

std::FILE* open_for_reading(const char* name) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::path(name), ec)) {
    errno = ENOENT;
    return nullptr;
  }
  std::FILE* fp = std::fopen(name, "rb");
  if (fp) std::setvbuf(fp, nullptr, _IONBF, 0);
  return fp;
}

bool seek_to(std::FILE* fp, std::int64_t offset) {
#if defined(WEAVASM_POSIX)
  return fseeko(fp, static_cast<off_t>(offset), SEEK_SET) == 0;
#elif defined(_WIN32)
  return _fseeki64(fp, offset, SEEK_SET) == 0;
#else
  return std::fseek(fp, static_cast<long>(offset), SEEK_SET) == 0;
#endif
}

std::size_t read_at(std::FILE* fp, std::int64_t offset, char* buf, std::size_t n, bool& failed) {
#if defined(WEAVASM_POSIX)
  // One system call, where fseek and fread would make three (and fread a
  // fourth, to see the end): only regular files come here, and they read
  // short only at their end.
  const int fd = fileno(fp);
  for (;;) {
    const ssize_t r = pread(fd, buf, n, static_cast<off_t>(offset));
    if (r >= 0) return static_cast<std::size_t>(r);
    if (errno != EINTR) break;
  }
  failed = true;
  return 0;
#else
  if (!seek_to(fp, offset)) {
    failed = true;
    return 0;
  }
  const std::size_t got = std::fread(buf, 1, n, fp);
  if (got < n && std::ferror(fp)) failed = true;
  std::clearerr(fp);
  return got;
#endif
}

bool same_file(const char* a, const char* b) {
  std::error_code ec;
  const bool same = std::filesystem::equivalent(a, b, ec);
  return !ec && same;
}

bool open_failed_for_lack_of_descriptors() {
  return errno == EMFILE || errno == ENFILE;
}

std::size_t source_stream_budget() {
  // Enough for any real translation unit without reopening; the pool closes
  // and reopens streams beyond it, so the limit only costs speed.
  constexpr std::size_t most = 8192;
  constexpr std::size_t reserve = 64;
  static std::size_t budget = [] {
#if defined(WEAVASM_POSIX)
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0) {
      if (lim.rlim_cur != RLIM_INFINITY && (lim.rlim_max == RLIM_INFINITY || lim.rlim_cur < lim.rlim_max)) {
        rlimit raised = lim;
        raised.rlim_cur = lim.rlim_max == RLIM_INFINITY ? static_cast<rlim_t>(most + reserve) : lim.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
      }
      if (lim.rlim_cur == RLIM_INFINITY) return most;
      const std::size_t cur = static_cast<std::size_t>(lim.rlim_cur);
      if (cur <= reserve + 16) return std::size_t{16};
      return cur - reserve < most ? cur - reserve : most;
    }
    return std::size_t{256};
#else
    return std::size_t{256};  // the C runtimes elsewhere allow about 512 streams
#endif
  }();
  return budget;
}

}  // namespace platform
}  // namespace weavasm
