// OutputFile: the annotated listing, buffered, that cannot fail silently.
//
// Bytes are gathered in a buffer of `capacity` bytes. Each full buffer is
// handed to a helper thread that writes it while the run fills the other
// one, so writing and the passes' work overlap. The bytes and their order are
// those of a plain sequential writer. When no thread can be started, the
// buffers are written by the caller's thread instead, with the same bytes.
//
// The file is written beside its final place, as a new temporary file, and
// takes that place only at commit(), in one step: until then, and whatever
// ends the run early, the file that was there stays as it was.
//
// The first write, flush or close that fails throws Failure(name, why) (on
// the caller's thread, at the next put or at commit when the helper met it);
// after that the file stays quiet, so a run reports a full disk once.
//
// Not thread-safe: one thread calls it (the helper is its own business).
#ifndef WEAVASM_IO_OUTPUT_FILE_H
#define WEAVASM_IO_OUTPUT_FILE_H

#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "io/buffer.h"
#include "io/platform.h"

namespace weavasm {

class OutputFile {
 public:
  /// `threaded` false writes on the caller's thread only (as when the system
  /// refuses a thread).
  explicit OutputFile(std::size_t capacity = 1024 * 1024, bool threaded = true);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  /// Discards what was not committed. Never throws.
  ~OutputFile();

  /// Starts the file that will replace `name`, or the file its symbolic
  /// links lead to (see platform::output_target for the links that are
  /// refused). Throws Failure(name, why) when that place is a directory, a
  /// FIFO, a socket or a device, or no file can be made beside it.
  void create(const std::string& name);

  /// Writes to the open descriptor `fd` (standard output) instead, which
  /// stays open; failures are Failure(name). Nothing is replaced: what was
  /// written stays written.
  void use_descriptor(int fd, const std::string& name);

  /// The file that commit() will replace, as it is now; not known when
  /// there is none.
  const platform::FileId& replaces() const { return replaces_; }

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

  /// The buffer's size: the most that reserve() may ask for.
  std::size_t capacity() const { return cap_; }

  /// Room for `n` bytes (at most capacity()) to be written in place, then
  /// given with advance(end). Saves a copy of text made for the file.
  char* reserve(std::size_t n) {
    if (n > static_cast<std::size_t>(cap_end_ - pos_)) hand_off();
    return pos_;
  }
  void advance(char* end) { pos_ = end; }

  /// Writes what is buffered, waits for the helper, closes the file and puts
  /// it in its place. Throws Failure(name) when anything failed that was not
  /// reported yet; nothing is replaced after a failure.
  void commit();

  /// Stops writing and removes the new file, ignoring every failure: the
  /// fatal path. The old file stays. Never throws.
  void discard() noexcept;

 private:
  void put_slow(const char* p, std::size_t n);
  void hand_off();
  void write_now(const char* p, std::size_t n);
  bool start_helper();
  void stop_helper() noexcept;
  void helper();
  void fail(int error);

  std::string name_;
  std::string final_;  // where the links of name_ lead
  platform::FileId replaces_;
  platform::TempFile temp_;
  int fd_ = -1;
  bool own_fd_ = true;  // false: a descriptor lent by the caller
  std::size_t cap_;
  bool threaded_;
  Buffer bufs_[2];
  int cur_ = 0;  // the buffer being filled
  char* pos_;
  char* cap_end_;
  bool failed_ = false;  // reported, or to be reported at the next chance

  // The helper thread and what it is handed; guarded by mutex_.
  std::thread helper_;
  std::mutex mutex_;
  std::condition_variable wake_;
  const char* pending_ = nullptr;
  std::size_t pending_len_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
  int helper_error_ = 0;  // errno of the helper's failed write
};

}  // namespace weavasm

#endif
