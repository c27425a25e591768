// ListingReader: the input listing, read from start to end in large blocks.
// Each pass has a reader of its own, and the two may read at once: a second
// reader of the same file (open_again) keeps its own position.
//
// It keeps stdio's end-of-file rules: the indicator is set only by a read that
// finds no more data, stays set, and makes every later read find nothing. A read error (not the end of the file) sets the indicator too,
// so that every reading loop ends as it does at the end; failed() tells the
// two apart.
//
// Unlike stdio, the bytes are handed out a block at a time (data()/avail()),
// so callers can search them with memchr and copy them whole.
#ifndef WEAVASM_IO_LISTING_READER_H
#define WEAVASM_IO_LISTING_READER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/buffer.h"
#include "io/platform.h"

namespace weavasm {

class ListingReader {
 public:
  /// Reads in blocks of `block` bytes.
  explicit ListingReader(std::size_t block = 256 * 1024);
  ListingReader(const ListingReader&) = delete;
  ListingReader& operator=(const ListingReader&) = delete;
  ~ListingReader();

  /// Opens `name` (a regular file only). False when it cannot be opened,
  /// with error() saying why.
  bool open(const char* name);

  /// Reads standard input to its end into a temporary file, which the two
  /// passes then read; the name is "-". False when that fails.
  bool open_stdin();

  /// Reads the file `other` reads, from its start, with a position of its
  /// own. False when the system refuses another descriptor.
  bool open_again(const ListingReader& other);

  /// The name it was opened by, and the file that is: for standard input,
  /// the file behind it when that is a regular file (not known otherwise).
  const std::string& name() const { return name_; }
  const platform::FileId& id() const { return id_; }

  /// Whether the file is still what it was when it was opened (identity,
  /// size, modification and change times). False when it cannot be told.
  bool unchanged() const;

  /// The open descriptor, for positioned reads of a line (LineCursor).
  int descriptor() const { return fd_; }

  /// The end-of-file indicator.
  bool eof() const { return eof_; }
  /// Whether a read failed for another reason than the end of the file.
  bool failed() const { return error_ != 0; }
  /// Why the last open or read failed (a platform error code), or 0.
  int error() const { return error_; }

  /// Unread bytes of the current block; valid until the next fill or close.
  const char* data() const { return next_; }
  std::size_t avail() const { return static_cast<std::size_t>(end_ - next_); }
  void consume(std::size_t n) { next_ += n; }

  /// Whether the current block holds a carriage return. Lets the passes skip
  /// looking for them, block by block.
  bool block_has_cr() const { return block_has_cr_; }

  /// Makes at least one unread byte available. Returns false, with the
  /// end-of-file indicator set, when there is none (or the read failed).
  bool fill() { return next_ != end_ || refill(); }

  /// The offset of the next byte a read would deliver.
  std::int64_t tell() const { return block_pos_ + (next_ - buf_.get()); }

  void close();

 private:
  bool refill();

  int fd_ = -1;
  std::string name_;
  platform::FileId id_;
  platform::FileInfo opened_;  // the file's state when it was opened
  std::size_t cap_;
  Buffer buf_;
  std::int64_t block_pos_ = 0;  // file offset of buf_[0]
  const char* next_;
  const char* end_;
  bool eof_ = false;
  int error_ = 0;
  bool block_has_cr_ = false;
};

}  // namespace weavasm

#endif
