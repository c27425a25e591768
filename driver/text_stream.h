// TextStream: a file read in large blocks, with stdio's end-of-file rules.
//
// Every text the tool reads (the input listing in both passes, the source
// files) goes through a TextStream. It behaves like a stdio stream opened with
// mode "rb" whose end-of-file indicator is set only by a read that finds no
// more data, stays set until an absolute seek, and makes every later read find
// nothing. A read error (not the end of the file) sets the indicator too, so
// that every reading loop ends as it does at the end; failed() tells it apart.
//
// Unlike stdio, the bytes are handed out a block at a time (data()/avail()),
// so callers can search them with memchr and copy them whole.
//
// Source streams are many: each one is attached to a StreamPool, which limits
// how many of them hold an open file and a block buffer at once. A stream
// whose file or buffer the pool took back reopens the file by its name and
// refills at its own position on its next read, so the reader never notices.
#ifndef WEAVASM_DRIVER_TEXT_STREAM_H
#define WEAVASM_DRIVER_TEXT_STREAM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <vector>

#include "driver/buffer.h"

namespace weavasm {

class StreamPool;

class TextStream {
 public:
  TextStream() = default;
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;
  ~TextStream();

  /// Takes over an open file (the input listing): blocks of `block` bytes,
  /// read sequentially from its current position, which must be 0.
  void adopt(std::FILE* fp, std::size_t block);

  /// Attaches a source stream to `pool`, which has just opened `fp` for the
  /// file `name`. `name` must outlive the stream: it is used to reopen.
  void attach(StreamPool& pool, std::FILE* fp, const char* name);

  /// Whether a file was ever adopted or attached.
  bool attached() const { return name_ != nullptr || own_fp_ != nullptr; }

  /// The end-of-file indicator.
  bool eof() const { return eof_; }
  /// Whether a read failed for another reason than the end of the file.
  bool failed() const { return failed_; }

  /// Unread bytes of the current block; valid until the next call that reads,
  /// seeks or closes.
  const char* data() const { return next_; }
  std::size_t avail() const { return static_cast<std::size_t>(end_ - next_); }
  void consume(std::size_t n) { next_ += n; }

  /// Makes at least one unread byte available. Returns false, with the
  /// end-of-file indicator set, when there is none (or the read failed).
  bool fill() { return next_ != end_ || refill(); }

  /// Absolute seek: clears the end-of-file indicator. Within the current block
  /// it only moves the read position.
  void seek(std::int64_t offset);
  /// Real reposition of the underlying file, reporting failure (the rewind of
  /// the input listing between the passes).
  bool rewind();
  /// The offset of the next byte that a read would deliver.
  std::int64_t tell() const { return block_pos_ + (next_ - buf_); }

  /// Closes the file (the input listing at the end of a run).
  void close();

 private:
  friend class StreamPool;
  bool refill();
  bool ensure_open();
  void drop_buffer();

  // Input listing: own file and buffer.
  std::FILE* own_fp_ = nullptr;
  Buffer own_buf_;

  // Source stream: file and buffer lent by the pool.
  StreamPool* pool_ = nullptr;
  const char* name_ = nullptr;
  std::FILE* fp_ = nullptr;  // the file in use (own or lent)
  std::int64_t fp_pos_ = 0;  // where the next fread of fp_ reads, -1 if unknown
  std::list<TextStream*>::iterator open_slot_{};  // valid while fp_ is lent
  std::list<TextStream*>::iterator buf_slot_{};   // valid while buf_ is lent

  char* buf_ = nullptr;
  std::size_t cap_ = 0;
  std::int64_t block_pos_ = 0;  // file offset of buf_[0]
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  bool eof_ = false;
  bool failed_ = false;
  bool error_pending_ = false;  // a read failed: the next refill finds the end
};

/// Lends open files and block buffers to source streams, least recently used
/// first to be taken back.
class StreamPool {
 public:
  StreamPool(std::size_t max_open, std::size_t max_buffers, std::size_t block);
  StreamPool(const StreamPool&) = delete;
  StreamPool& operator=(const StreamPool&) = delete;
  ~StreamPool();

  /// Opens `name` for reading (regular files only), first closing the least
  /// recently used stream when the budget or the system says so. Null when
  /// the file cannot be opened.
  std::FILE* open(const char* name);

  /// Closes a file that open() gave and that no stream took.
  void discard(std::FILE* fp);

  std::size_t open_count() const { return open_count_; }

 private:
  friend class TextStream;
  bool close_least_recent();
  void opened(TextStream& s);
  void closed(TextStream& s);
  char* lend_buffer(TextStream& s);
  void touch(TextStream& s);

  std::size_t max_open_;
  std::size_t max_buffers_;
  std::size_t block_;
  std::size_t open_count_ = 0;  // files opened by this pool and not closed
  std::list<TextStream*> open_lru_;  // front: most recently used
  std::list<TextStream*> buf_lru_;
  std::vector<Buffer> store_;  // every buffer ever made
  std::vector<char*> free_;                     // made and not lent
};

}  // namespace weavasm

#endif
