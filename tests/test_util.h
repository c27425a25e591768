// Helpers shared by the unit tests: scratch directories and files, and a
// std::FILE whose contents a test can read back.
#ifndef WEAVASM_TESTS_TEST_UTIL_H
#define WEAVASM_TESTS_TEST_UTIL_H

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "io/line_reader.h"
#include "io/platform.h"

namespace weavasm {
namespace testing {

/// A fresh directory that becomes the current directory for the lifetime of
/// the object (source names in listings are relative to it), removed after.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string old_cwd_;
};

void write_file(const std::string& name, const std::string& bytes);
std::string read_file(const std::string& name);
bool file_exists(const std::string& name);
/// The file `name` leads to; not known when it is missing.
inline platform::FileId file_id(const std::string& name) {
  platform::FileId id;
  platform::kind_of(name.c_str(), &id);
  return id;
}

/// One line of `in` as the line reader shows it: up to `limit` characters
/// stored in `buf` (which holds limit + 1) with a NUL after them, the rest of
/// a longer line read past. The plain reader the tests compare the chunked
/// passes with.
template <class Stream>
void read_line(char* buf, std::uint32_t limit, Stream& in) {
  std::uint32_t n = 0, skipped = 0;
  char rest[256];
  if (!read_line_head(buf, limit, in, n))
    while (!read_line_head(rest, sizeof rest, in, skipped)) {
    }
  buf[n] = '\0';
}

/// Whether `json` is a JSON text that fits doc/weavasm.schema.json, the
/// contract of every --json output; `why` says where it does not.
bool fits_schema(const std::string& json, std::string& why);

/// A temporary file to hand out as a std::FILE*, read back as a string.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::FILE* file() { return fp_; }
  std::string text();

 private:
  std::FILE* fp_;
};

/// A pseudo-terminal to hand out as a std::FILE* (its other end read back):
/// a stream a person would see. Raw, so that the bytes come back as
/// written; keep what goes through it small (the terminal holds a few
/// kilobytes, and nothing reads them while the run writes).
class Terminal {
 public:
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  std::FILE* file() { return fp_; }
  /// What was written since the last call.
  std::string text();

 private:
  int master_ = -1;
  std::FILE* fp_ = nullptr;
};

/// A limit on the size of files written, for as long as the object lives:
/// writes past it fail as on a full disk (the signal they would send is
/// ignored, as a shell can arrange).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int);
};

}  // namespace testing
}  // namespace weavasm

#endif
