// TextWriter: buffered output to a std::FILE that cannot fail silently.
//
// The annotated listing is written through one of these, in large chunks.
// A writer made with a failure text throws that text (the fatal-error form of
// the run) the first time a write, flush or close of its file fails, and
// stays quiet after that, so a run reports a full disk once; it owns its file
// and closes it. A writer made without one (the standard error stream)
// ignores failures, since there is nowhere left to report them, and leaves
// its file open.
#ifndef WEAVASM_DRIVER_TEXT_WRITER_H
#define WEAVASM_DRIVER_TEXT_WRITER_H

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "driver/buffer.h"

namespace weavasm {

class TextWriter {
 public:
  /// `fail_text` must outlive the writer; null means failures are ignored.
  TextWriter(std::FILE* fp, const char* fail_text, std::size_t capacity = 256 * 1024);
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  /// Flushes and closes quietly if close() was not called.
  ~TextWriter();

  /// Gives a writer made with a null file its file and failure text.
  void adopt(std::FILE* fp, const char* fail_text) {
    fp_ = fp;
    fail_text_ = fail_text;
  }

  void put(const char* p, std::size_t n) {
    if (n <= static_cast<std::size_t>(cap_end_ - pos_)) {
      std::memcpy(pos_, p, n);
      pos_ += n;
    } else {
      put_slow(p, n);
    }
  }
  void put(const char* s) { put(s, std::strlen(s)); }
  void put(char c) {
    if (pos_ == cap_end_) flush();
    *pos_++ = c;
  }

  /// Hands the buffered bytes to the file.
  void flush();
  /// Flushes and closes the file (if it is owned), reporting failure.
  void close();
  /// Flushes and closes, ignoring every failure (the fatal path).
  void close_quietly();

  /// Whether some write, flush or close failed.
  bool failed() const { return failed_; }

 private:
  void put_slow(const char* p, std::size_t n);
  void write_out(const char* p, std::size_t n);
  void fail();

  std::FILE* fp_;
  const char* fail_text_;
  Buffer buf_;
  char* pos_;
  char* cap_end_;
  std::size_t cap_;
  bool failed_ = false;
  bool closed_ = false;
};

}  // namespace weavasm

#endif
