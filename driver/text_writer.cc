/*
 * Bytes gather in one of two equal buffers; with a failure text set, hand_off passes the filled
 * one to a helper thread and switches to the other. It waits for the previous write first, so at
 * most one buffer is in flight. The helper only records a failure, which the calling thread raises
 * through fail(). Closing flushes, joins the helper, then closes the file.
 */
#include "driver/text_writer.h"

namespace weavasm {

TextWriter::TextWriter(std::FILE* fp, const char* fail_text, std::size_t capacity)
    : fp_(fp), fail_text_(fail_text), cap_(capacity), bufs_{make_buffer(capacity), make_buffer(capacity)},
      pos_(bufs_[0].get()), cap_end_(bufs_[0].get() + capacity) {}

TextWriter::~TextWriter() { close_quietly(); }

void TextWriter::fail() {
  if (failed_) return;
  failed_ = true;
  if (fail_text_) throw fail_text_;
}

void TextWriter::helper() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return busy_ || stopping_; });
    // busy_ is tested before stopping_, so a buffer already handed over is still written.
    if (!busy_) return;
    const char* p = pending_;
    const std::size_t n = pending_len_;
    lock.unlock();
    const bool ok = std::fwrite(p, 1, n, fp_) == n;
    lock.lock();
    if (!ok) helper_failed_ = true;
    busy_ = false;
    wake_.notify_all();
  }
}

void TextWriter::wait_idle(std::unique_lock<std::mutex>& lock) {
  wake_.wait(lock, [this] { return !busy_; });
}

void TextWriter::hand_off() {
  char* const start = bufs_[cur_].get();
  const std::size_t n = static_cast<std::size_t>(pos_ - start);
  // Reset ahead of the early returns: after a failure the bytes are dropped and put_slow still
  // finds room.
  pos_ = start;
  if (failed_ || !fp_ || n == 0) return;
  if (!fail_text_) {  // the error stream: written at once, failures ignored
    if (std::fwrite(start, 1, n, fp_) != n) failed_ = true;
    return;
  }
  bool helper_failed = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    wait_idle(lock);
    helper_failed = helper_failed_;  // read under the lock: the helper sets it
    if (!helper_failed) {
      pending_ = start;
      pending_len_ = n;
      busy_ = true;
    }
  }
  if (helper_failed) return fail();
  if (!helper_.joinable()) helper_ = std::thread(&TextWriter::helper, this);
  wake_.notify_all();
  cur_ ^= 1;
  pos_ = bufs_[cur_].get();
  cap_end_ = pos_ + cap_;
}

// With capacity 8 and 5 bytes held, 10 more go in as 3, a hand-off, then 7.
void TextWriter::put_slow(const char* p, std::size_t n) {
  while (n > 0) {
    if (pos_ == cap_end_) hand_off();
    const std::size_t room = static_cast<std::size_t>(cap_end_ - pos_);
    const std::size_t take = n < room ? n : room;
    std::memcpy(pos_, p, take);
    pos_ += take;
    p += take;
    n -= take;
  }
}

void TextWriter::flush() {
  hand_off();
  if (fail_text_ && helper_.joinable()) {
    bool failed = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wait_idle(lock);
      failed = helper_failed_;
    }
    if (failed) return fail();
  }
  if (!failed_ && fp_ && std::fflush(fp_) != 0) fail();
}

void TextWriter::stop_helper() {
  if (!helper_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  helper_.join();
}

void TextWriter::close() {
  if (closed_) return;
  // Set before flush() can throw, so a second call returns at once.
  closed_ = true;
  flush();
  stop_helper();
  if (fp_ && fail_text_) {
    std::FILE* fp = fp_;
    // Cleared first: fclose ends the stream even when it fails, and close_quietly must not close
    // it again.
    fp_ = nullptr;
    if (std::fclose(fp) != 0) fail();
  }
}

void TextWriter::close_quietly() {
  try {
    close();
  } catch (const char*) {
    // The run has already reported its failure.
  }
  // If flush() threw, close() never reached the join or the fclose, so both happen here.
  stop_helper();
  if (fp_ && fail_text_) {
    std::fclose(fp_);
    fp_ = nullptr;
  }
}

}  // namespace weavasm
