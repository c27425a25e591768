// OutputFile: the annotated listing, written in large pieces, that cannot
// fail silently.
//
// Pieces are gathered in a page-aligned buffer of `capacity` bytes, which is
// written whenever it is full (so, on Linux, a large write does not make the
// page cache allocate large folios, whose compaction cost more than the
// copy: 256 KiB writes measured 20 to 60% faster than 1 MiB ones on ext4).
//
// The file is written beside its final place, as a new temporary file, and
// takes that place only at commit(), in one step: until then, and whatever
// ends the run early, the file that was there stays as it was. When it
// replaces a file on ext4 or btrfs, what is written is sent to the disk as
// it goes, a step at a time: those write out a file renamed over another in
// the rename itself, which would otherwise wait for all of it at the end.
// A new file on ext4, once it is larger than a step, has its blocks
// allocated a step ahead of the writing, in one call each, rather than page
// by page as the writes come (a third of the writing's time); commit() frees
// what was allocated past its end. A file that replaces another is not: the
// rename's writing out (above) waits only for blocks still to be allocated.
//
// The first write or close that fails throws Failure(name, why); after that
// the file stays quiet, so a run reports a full disk once.
//
// Thread contract: one thread uses it.
#ifndef WEAVASM_IO_OUTPUT_FILE_H
#define WEAVASM_IO_OUTPUT_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "io/buffer.h"
#include "io/platform.h"

namespace weavasm {

class OutputFile {
 public:
  explicit OutputFile(std::size_t capacity = 256 * 1024, std::uint64_t writeback_step = 16u << 20,
                      std::uint64_t allocation_step = 16u << 20);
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

  /// Writes to `text` instead of a file (what a view made into JSON shows);
  /// commit() puts the rest there. `text` must outlive the writing.
  void keep_in(std::string& text);

  /// The file that commit() will replace, as it is now; not known when
  /// there is none.
  const platform::FileId& replaces() const { return replaces_; }

  void put(const char* p, std::size_t n) {
    if (n <= cap_ - used_) {
      if (n == 0) return;  // an empty view's data may be null, which memcpy may not be given
      std::memcpy(buf_.get() + used_, p, n);
      used_ += n;
    } else {
      put_large(p, n);
    }
  }

  /// Writes `n` bytes from `p`, after what is buffered, with the buffer in
  /// one call and no copy of its own: for pieces as large as the buffer or
  /// larger, which the caller holds already.
  void put_whole(const char* p, std::size_t n);

  /// Writes what is buffered, closes the file and puts it in its place.
  /// Throws Failure(name, why) when anything failed that was not reported
  /// yet; nothing is replaced after a failure.
  void commit();

  /// Stops writing and removes the new file, ignoring every failure: the
  /// fatal path. The old file stays. Never throws.
  void discard() noexcept;

 private:
  void put_large(const char* p, std::size_t n);
  void write_now(const char* p, std::size_t n);
  void fail(int error);
  void wrote(std::size_t n);
  void allocate_for(std::size_t n);

  std::string name_;
  std::string final_;  // where the links of name_ lead
  platform::FileId replaces_;
  platform::TempFile temp_;
  int fd_ = -1;
  bool own_fd_ = true;  // false: a descriptor lent by the caller
  std::size_t cap_;
  Buffer buf_;
  std::size_t used_ = 0;
  std::uint64_t writeback_step_;  // 0: the disk's writing left to the system
  std::uint64_t written_ = 0;
  std::uint64_t sent_ = 0;  // written_ when writeback was last started
  std::uint64_t allocation_step_;  // 0: blocks left to the system
  std::uint64_t allocated_ = 0;  // the end of the blocks allocated ahead
  bool failed_ = false;  // reported already
  std::string* kept_ = nullptr;  // keep_in's text
};

}  // namespace weavasm

#endif
