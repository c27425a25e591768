/*
 * Buffers file reads for two kinds of TextStream: one that owns its file and buffer (adopt) and
 * reads forward, and one that borrows both from a StreamPool (attach) and reads at random places.
 * refill is where the two meet: it finds or loads the block that holds the current position. The
 * pool keeps two recency lists, open files and cached blocks, and may take either back from a
 * stream at another stream's request; the stream keeps its position and gets them again when it
 * next needs them.
 */
#include "driver/text_stream.h"

#include <cstring>

#include "driver/platform.h"

namespace weavasm {

// A pooled stream closes its file through the pool, which keeps the open list and count right. Its
// blocks must be given up too, because the pool's map is keyed by this object's address.
TextStream::~TextStream() {
  if (pool_) {
    if (fp_) pool_->closed(*this);
    pool_->forget_blocks(*this);
  } else {
    close();
  }
}

void TextStream::adopt(std::FILE* fp, std::size_t block) {
  own_fp_ = fp_ = fp;
  own_buf_ = make_buffer(block);
  buf_ = own_buf_.get();
  cap_ = block;
  block_pos_ = 0;
  next_ = end_ = buf_;
  eof_ = failed_ = error_pending_ = false;
}

void TextStream::attach(StreamPool& pool, std::FILE* fp, const char* name) {
  pool_ = &pool;
  name_ = name;
  fp_ = fp;
  block_pos_ = 0;
  cap_ = pool.block_;
  pool.opened(*this);
}

// The end of the buffered range counts as inside: with block_pos_ 4096 and 100 bytes held, offsets
// 4096 to 4196 just move next_. Other offsets are recorded without touching the file, and the next
// refill reads there.
void TextStream::seek(std::int64_t offset) {
  eof_ = false;
  error_pending_ = false;
  if (buf_ && offset >= block_pos_ && offset <= block_pos_ + (end_ - buf_)) {
    next_ = buf_ + (offset - block_pos_);
    return;
  }
  if (pool_) {
    drop_buffer();
    block_pos_ = offset;
    return;
  }
  block_pos_ = offset;
  next_ = end_ = buf_;
}

bool TextStream::rewind() {
  if (!fp_ || !platform::seek_to(fp_, 0)) return false;
  std::clearerr(fp_);
  block_pos_ = 0;
  next_ = end_ = buf_;
  eof_ = error_pending_ = false;
  return true;
}

void TextStream::close() {
  if (own_fp_) std::fclose(own_fp_);
  own_fp_ = fp_ = nullptr;
}

bool TextStream::ensure_open() {
  if (fp_) return true;
  if (!pool_) return false;
  fp_ = pool_->open(name_);
  if (!fp_) return false;
  pool_->opened(*this);
  return true;
}

// The position is saved before the pointers are cleared; from then on block_pos_ alone carries it.
void TextStream::drop_buffer() {
  block_pos_ = tell();
  block_ = nullptr;
  buf_ = nullptr;
  next_ = end_ = nullptr;
}

// Returns true only with at least one byte ready at the current position. The end of the file and
// a failed read both set eof_, which stops further refills until a seek or rewind clears it.
bool TextStream::refill() {
  if (eof_) return false;
  const std::int64_t pos = tell();
  const auto at_end = [&] {
    if (pool_) drop_buffer();
    block_pos_ = pos;
    next_ = end_ = buf_;
    eof_ = true;
    return false;
  };
  if (known_size_ >= 0 && pos >= known_size_) return at_end();

  // Source streams are read at random places: aligned blocks, kept by the
  // pool, let nearby windows share one read.
  const std::int64_t cap = static_cast<std::int64_t>(cap_);
  // With blocks of 4096, position 10000 gives start 8192 and block index 2, and next_ lands 1808
  // bytes into the block.
  const std::int64_t start = pool_ ? pos - pos % cap : pos;
  CachedBlock* block = nullptr;
  if (pool_) {
    block = pool_->find_block(*this, start / cap);
    if (block) {
      block_ = block;
      buf_ = block->data;
      block_pos_ = start;
      end_ = buf_ + block->len;
      next_ = buf_ + (pos - start);
      if (next_ < end_) return true;
      return at_end();
    }
  }
  // The file is opened only after the cache has missed, so a stream whose file the pool closed can
  // still be served from its blocks.
  if (error_pending_ || !ensure_open()) {
    if (!fp_) failed_ = true;
    return at_end();
  }
  std::size_t n = 0;
  if (pool_) {
    if (block_) drop_buffer();
    block = pool_->take_block(*this, start / cap);
    buf_ = block->data;
    bool failed = false;
    n = platform::read_at(fp_, start, buf_, cap_, failed);
    if (failed) failed_ = error_pending_ = true;
    else if (n < cap_) known_size_ = start + static_cast<std::int64_t>(n);
    block->len = n;
    block_ = block;
  } else {
    // The listing is read from start to end, and once more after a rewind.
    n = std::fread(buf_, 1, cap_, fp_);
    if (n < cap_) {
      if (std::ferror(fp_)) failed_ = error_pending_ = true;
      std::clearerr(fp_);
    }
    block_has_cr_ = std::memchr(buf_, '\r', n) != nullptr;
  }
  block_pos_ = start;
  end_ = buf_ + n;
  next_ = buf_ + (pos - start);
  if (next_ < end_) return true;
  return at_end();
}

StreamPool::StreamPool(std::size_t max_open, std::size_t max_blocks, std::size_t block)
    : max_open_(max_open ? max_open : 1), max_blocks_(max_blocks ? max_blocks : 1), block_(block) {}

StreamPool::~StreamPool() = default;

std::FILE* StreamPool::open(const char* name) {
  while (open_count_ >= max_open_ && close_least_recent()) {
  }
  for (;;) {
    std::FILE* fp = platform::open_for_reading(name);
    if (fp) {
      ++open_count_;
      return fp;
    }
    // The system may run out of descriptors below max_open_, so one of the pool's files is closed
    // and the open tried again, until it works or none is left to close.
    if (!platform::open_failed_for_lack_of_descriptors() || !close_least_recent()) return nullptr;
  }
}

// For a file that open() counted but opened() did not put in the list; closed() handles those in
// the list.
void StreamPool::discard(std::FILE* fp) {
  std::fclose(fp);
  --open_count_;
}

bool StreamPool::close_least_recent() {
  if (open_lru_.empty()) return false;
  closed(*open_lru_.back());
  return true;
}

void StreamPool::opened(TextStream& s) {
  open_lru_.push_front(&s);
  s.open_slot_ = open_lru_.begin();
}

// Cached blocks stay with the stream; ensure_open reopens the file by name when a read needs it.
void StreamPool::closed(TextStream& s) {
  std::fclose(s.fp_);
  s.fp_ = nullptr;
  open_lru_.erase(s.open_slot_);
  --open_count_;
}

CachedBlock* StreamPool::find_block(const TextStream& s, std::int64_t index) {
  const auto it = where_.find(Key{&s, index});
  if (it == where_.end()) return nullptr;
  CachedBlock* b = it->second;
  block_lru_.splice(block_lru_.begin(), block_lru_, b->lru);
  if (s.fp_) open_lru_.splice(open_lru_.begin(), open_lru_, s.open_slot_);
  return b;
}

CachedBlock* StreamPool::take_block(TextStream& s, std::int64_t index) {
  CachedBlock* b = nullptr;
  if (blocks_.size() < max_blocks_) {
    blocks_.push_back(std::make_unique<CachedBlock>());
    block_data_.push_back(make_buffer(block_));
    b = blocks_.back().get();
    b->data = block_data_.back().get();
    block_lru_.push_front(b);
    b->lru = block_lru_.begin();
  } else {
    b = block_lru_.back();
    if (b->owner) {
      // The evicted block may be the one its owner is reading from, so the owner drops its
      // pointers first and finds its place again through refill.
      if (b->owner->block_ == b) b->owner->drop_buffer();
      --b->owner->blocks_owned_;
      where_.erase(Key{b->owner, b->index});
    }
    block_lru_.splice(block_lru_.begin(), block_lru_, b->lru);
  }
  b->owner = &s;
  ++s.blocks_owned_;
  b->index = index;
  b->len = 0;
  where_[Key{&s, index}] = b;
  if (s.fp_) open_lru_.splice(open_lru_.begin(), open_lru_, s.open_slot_);
  return b;
}

void StreamPool::forget_blocks(TextStream& s) {
  for (const auto& b : blocks_) {
    // The count of owned blocks ends the walk early, and at once for a stream that holds none.
    if (s.blocks_owned_ == 0) return;
    if (b->owner != &s) continue;
    --s.blocks_owned_;
    where_.erase(Key{&s, b->index});
    b->owner = nullptr;
    b->index = -1;
    block_lru_.splice(block_lru_.end(), block_lru_, b->lru);  // reused first
  }
}

}  // namespace weavasm
