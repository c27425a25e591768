// TextWriter: buffered output to a std::FILE that cannot fail silently.
//
// The annotated listing is written through one of these, in large chunks.
// A writer made with a failure text throws that text (the fatal-error form of
// the run) the first time a write, flush or close of its file fails, and
// stays quiet after that, so a run reports a full disk once; it owns its file
// and closes it. A writer made without one (the standard error stream)
// ignores failures, since there is nowhere left to report them, and leaves
// its file open.
//
// The output listing's writer hands each full buffer to a helper thread that
// writes it while the run fills the next one, so writing and the passes'
// work overlap. The bytes and their order are those of a plain sequential
// writer; a failure the helper meets is thrown by the next put, flush or
// close of the run's own thread.
#ifndef WEAVASM_DRIVER_TEXT_WRITER_H
#define WEAVASM_DRIVER_TEXT_WRITER_H

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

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
    if (pos_ == cap_end_) hand_off();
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
  void hand_off();
  void wait_idle(std::unique_lock<std::mutex>& lock);
  void stop_helper();
  void helper();
  void fail();

  std::FILE* fp_;
  const char* fail_text_;
  std::size_t cap_;
  Buffer bufs_[2];
  int cur_ = 0;  // the buffer being filled
  char* pos_;
  char* cap_end_;
  bool failed_ = false;
  bool closed_ = false;

  // The helper thread and what it is handed; guarded by mutex_.
  std::thread helper_;
  std::mutex mutex_;
  std::condition_variable wake_;
  const char* pending_ = nullptr;
  std::size_t pending_len_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
  bool helper_failed_ = false;
};

}  // namespace weavasm

#endif
