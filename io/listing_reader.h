// ListingReader: the listing read forward from an offset, a block at a time.
//
// For what reads a stretch of lines in order: the line a chunk's scan hands
// on to the next chunk, and the line reader's tests. It reads by offset, so
// several readers of one descriptor keep their own places.
//
// It keeps stdio's end-of-file rules: the indicator is set only by a read that
// finds no more data, stays set, and makes every later read find nothing. A
// read error (not the end of the file) sets the indicator too, so that every
// reading loop ends as it does at the end; failed() tells the two apart.
//
// Unlike stdio, the bytes are handed out a block at a time (data()/avail()),
// so callers can search them with memchr and copy them whole.
//
// Thread contract: one thread uses a reader.
#ifndef WEAVASM_IO_LISTING_READER_H
#define WEAVASM_IO_LISTING_READER_H

#include <cstddef>
#include <cstdint>

#include "io/buffer.h"

namespace weavasm {

class ListingReader {
 public:
  /// Reads `fd` (not owned) from `offset`, in blocks of `block` bytes.
  ListingReader(int fd, std::int64_t offset, std::size_t block = 4096);
  ListingReader(const ListingReader&) = delete;
  ListingReader& operator=(const ListingReader&) = delete;

  /// The end-of-file indicator.
  bool eof() const { return eof_; }
  /// Whether a read failed for another reason than the end of the file.
  bool failed() const { return error_ != 0; }
  /// Why the last read failed (an errno value), or 0.
  int error() const { return error_; }

  /// Unread bytes of the current block; valid until the next fill.
  const char* data() const { return next_; }
  std::size_t avail() const { return static_cast<std::size_t>(end_ - next_); }
  void consume(std::size_t n) { next_ += n; }

  /// Makes at least one unread byte available. Returns false, with the
  /// end-of-file indicator set, when there is none (or the read failed).
  bool fill() { return next_ != end_ || refill(); }

  /// The offset of the next byte a read would deliver.
  std::int64_t tell() const { return block_pos_ + (next_ - buf_.get()); }

 private:
  bool refill();

  int fd_;
  std::size_t cap_;
  Buffer buf_;
  std::int64_t block_pos_;  // file offset of buf_[0]
  const char* next_;
  const char* end_;
  bool eof_ = false;
  int error_ = 0;
};

}  // namespace weavasm

#endif
