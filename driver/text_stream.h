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
// Source streams are many, and windows jump about in them: each one is
// attached to a StreamPool, which limits how many of them hold an open file
// and keeps the blocks read lately, of any stream, for the next window that
// needs them. A stream whose file the pool closed reopens it by its name on
// its next read, so the reader never notices.
#ifndef WEAVASM_DRIVER_TEXT_STREAM_H
#define WEAVASM_DRIVER_TEXT_STREAM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <unordered_map>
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

  /// Whether the block in view holds a carriage return (known for the input
  /// listing's blocks only: a source stream always says true). Lets the
  /// passes skip looking for them, block by block.
  bool block_has_cr() const { return block_has_cr_; }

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

  // Source stream: file and blocks lent by the pool.
  StreamPool* pool_ = nullptr;
  const char* name_ = nullptr;
  std::FILE* fp_ = nullptr;  // the file in use (own or lent)
  std::list<TextStream*>::iterator open_slot_{};  // valid while fp_ is lent
  struct CachedBlock* block_ = nullptr;           // the pool block in view
  std::size_t blocks_owned_ = 0;                  // pool blocks holding this file
  std::int64_t known_size_ = -1;  // the size a short read found, -1 if none yet

  char* buf_ = nullptr;
  std::size_t cap_ = 0;
  std::int64_t block_pos_ = 0;  // file offset of buf_[0]
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  bool eof_ = false;
  bool failed_ = false;
  bool error_pending_ = false;  // a read failed: the next refill finds the end
  bool block_has_cr_ = true;
};

/// One block of one source stream's file, kept by the pool.
struct CachedBlock {
  TextStream* owner = nullptr;
  std::int64_t index = -1;  // block number within the owner's file
  std::size_t len = 0;
  char* data = nullptr;
  std::list<CachedBlock*>::iterator lru{};
};

/// Lends open files to source streams, least recently used first to be
/// taken back, and keeps the blocks read from them: a fixed number of blocks
/// of a fixed size, the least recently used one reused first.
class StreamPool {
 public:
  StreamPool(std::size_t max_open, std::size_t max_blocks, std::size_t block);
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
  struct Key {
    const TextStream* owner;
    std::int64_t index;
    bool operator==(const Key& o) const { return owner == o.owner && index == o.index; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<const void*>()(k.owner) ^ (static_cast<std::size_t>(k.index) * 0x9e3779b97f4a7c15ULL);
    }
  };

  bool close_least_recent();
  void opened(TextStream& s);
  void closed(TextStream& s);
  CachedBlock* find_block(const TextStream& s, std::int64_t index);
  CachedBlock* take_block(TextStream& s, std::int64_t index);
  void forget_blocks(TextStream& s);

  std::size_t max_open_;
  std::size_t max_blocks_;
  std::size_t block_;
  std::size_t open_count_ = 0;       // files opened by this pool and not closed
  std::list<TextStream*> open_lru_;  // front: most recently used
  std::vector<std::unique_ptr<CachedBlock>> blocks_;  // every block made so far
  std::vector<Buffer> block_data_;
  std::list<CachedBlock*> block_lru_;  // front: most recently used
  std::unordered_map<Key, CachedBlock*, KeyHash> where_;
};

}  // namespace weavasm

#endif
