// Helpers shared by the unit tests: scratch directories and files, and a
// std::FILE whose contents a test can read back.
#ifndef WEAVASM_TESTS_TEST_UTIL_H
#define WEAVASM_TESTS_TEST_UTIL_H

#include <cstdio>
#include <string>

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

}  // namespace testing
}  // namespace weavasm

#endif
