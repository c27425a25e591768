#include "driver/text_stream.h"

#include "driver/platform.h"

namespace weavasm {

TextStream::~TextStream() {
  if (pool_) {
    if (fp_) pool_->closed(*this);
    if (buf_) {
      pool_->free_.push_back(buf_);
      pool_->buf_lru_.erase(buf_slot_);
    }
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
  fp_pos_ = 0;
  next_ = end_ = buf_;
  eof_ = failed_ = error_pending_ = false;
}

void TextStream::attach(StreamPool& pool, std::FILE* fp, const char* name) {
  pool_ = &pool;
  name_ = name;
  fp_ = fp;
  fp_pos_ = 0;
  block_pos_ = 0;
  pool.opened(*this);
}

void TextStream::seek(std::int64_t offset) {
  eof_ = false;
  error_pending_ = false;
  if (buf_ && offset >= block_pos_ && offset <= block_pos_ + (end_ - buf_)) {
    next_ = buf_ + (offset - block_pos_);
    return;
  }
  block_pos_ = offset;
  next_ = end_ = buf_;
}

bool TextStream::rewind() {
  if (!fp_ || !platform::seek_to(fp_, 0)) return false;
  std::clearerr(fp_);
  fp_pos_ = 0;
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
  fp_pos_ = 0;
  pool_->opened(*this);
  return true;
}

void TextStream::drop_buffer() {
  block_pos_ = tell();
  buf_ = nullptr;
  next_ = end_ = nullptr;
}

bool TextStream::refill() {
  if (eof_) return false;
  const std::int64_t pos = tell();
  if (error_pending_ || !ensure_open()) {
    eof_ = true;
    if (!fp_) failed_ = true;
    return false;
  }
  if (!buf_) {
    buf_ = pool_->lend_buffer(*this);
    cap_ = pool_->block_;
    next_ = end_ = buf_;
    block_pos_ = pos;
  }
  if (pool_) pool_->touch(*this);

  // Source streams are read at random places: aligned blocks let nearby
  // windows share one read.
  const std::int64_t start = pool_ ? pos - pos % static_cast<std::int64_t>(cap_) : pos;
  if (fp_pos_ != start) {
    if (!platform::seek_to(fp_, start)) {
      fp_pos_ = -1;
      failed_ = eof_ = true;
      return false;
    }
    fp_pos_ = start;
  }
  const std::size_t n = std::fread(buf_, 1, cap_, fp_);
  fp_pos_ += static_cast<std::int64_t>(n);
  if (n < cap_) {
    if (std::ferror(fp_)) {
      failed_ = error_pending_ = true;
      fp_pos_ = -1;
    }
    std::clearerr(fp_);  // a later read after a seek must really read again
  }
  block_pos_ = start;
  end_ = buf_ + n;
  const std::int64_t skip = pos - start;
  if (skip >= static_cast<std::int64_t>(n)) {
    block_pos_ = pos;
    next_ = end_ = buf_;
    eof_ = true;
    return false;
  }
  next_ = buf_ + skip;
  return true;
}

StreamPool::StreamPool(std::size_t max_open, std::size_t max_buffers, std::size_t block)
    : max_open_(max_open ? max_open : 1), max_buffers_(max_buffers ? max_buffers : 1), block_(block) {}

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
    if (!platform::open_failed_for_lack_of_descriptors() || !close_least_recent()) return nullptr;
  }
}

void StreamPool::discard(std::FILE* fp) {
  std::fclose(fp);
  --open_count_;
}

bool StreamPool::close_least_recent() {
  if (open_lru_.empty()) return false;
  TextStream& victim = *open_lru_.back();
  closed(victim);
  return true;
}

void StreamPool::opened(TextStream& s) {
  open_lru_.push_front(&s);
  s.open_slot_ = open_lru_.begin();
}

void StreamPool::closed(TextStream& s) {
  std::fclose(s.fp_);
  s.fp_ = nullptr;
  s.fp_pos_ = -1;
  open_lru_.erase(s.open_slot_);
  --open_count_;
}

char* StreamPool::lend_buffer(TextStream& s) {
  char* buf = nullptr;
  if (!free_.empty()) {
    buf = free_.back();
    free_.pop_back();
  } else if (store_.size() < max_buffers_) {
    store_.push_back(make_buffer(block_));
    buf = store_.back().get();
  } else {
    TextStream& victim = *buf_lru_.back();
    buf = victim.buf_;
    victim.drop_buffer();
    buf_lru_.pop_back();
  }
  buf_lru_.push_front(&s);
  s.buf_slot_ = buf_lru_.begin();
  return buf;
}

void StreamPool::touch(TextStream& s) {
  if (s.fp_) open_lru_.splice(open_lru_.begin(), open_lru_, s.open_slot_);
  if (s.buf_) buf_lru_.splice(buf_lru_.begin(), buf_lru_, s.buf_slot_);
}

}  // namespace weavasm
