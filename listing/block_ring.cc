#include "listing/block_ring.h"

#include <algorithm>
#include <stdexcept>

#include "listing/block_format.h"
#include "listing/block_maker.h"

namespace weavasm {

BlockRing::BlockRing(DirectiveIndex& index, ScanProgress& progress, bool no_repeat)
    : index_(index), progress_(progress), no_repeat_(no_repeat) {}

BlockRing::~BlockRing() { stop(); }

std::size_t BlockRing::workers_for_this_machine() {
  const unsigned threads = std::thread::hardware_concurrency();
  return threads > 3 ? std::min<std::size_t>(threads - 3, 4) : 0;
}

std::size_t BlockRing::start(std::size_t workers) {
  if (workers == 0) return 0;
  try {
    slots_.reset(new Slot[slot_count]);
    while (threads_.size() < workers) threads_.emplace_back([this] { work(); });
  } catch (...) {
    // As many as could be had; none is fine too (pass 2 makes its blocks).
  }
  return threads_.size();
}

void BlockRing::stop() noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  freed_.notify_all();
  // A worker waiting for pass 1 wakes when it publishes more or ends.
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

bool BlockRing::skipped(std::size_t i) const {
  if (!no_repeat_ || i == 0) return false;
  const LocMark& a = index_.loc_marks[i - 1];
  const LocMark& b = index_.loc_marks[i];
  return a.file_index == b.file_index && a.src_line == b.src_line;
}

void BlockRing::work() noexcept {
  const auto fail = [this](std::exception_ptr e) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!error_) error_ = e;
    failed_ = true;
    made_.notify_all();
  };
  try {
    BlockMaker maker(index_, &progress_);
    std::unique_ptr<char[]> scratch(new char[block_max]);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (stopping_ || error_) return;
      const std::size_t reach = std::min(published_, taken_.load() + slot_count);
      if (next_claim_ < reach) {
        const std::size_t first = next_claim_;
        const std::size_t n = std::min(batch, reach - first);
        next_claim_ += n;
        lock.unlock();
        for (std::size_t k = first; k < first + n; ++k) {
          Slot& s = slots_[k % slot_count];
          if (!skipped(k)) {
            // Made at full size, kept at its own: slots stay small.
            const char* end = maker.make(index_.loc_marks[k], scratch.get());
            s.text.assign(scratch.get(), static_cast<std::size_t>(end - scratch.get()));
          }
          s.mark.store(k, std::memory_order_release);
        }
        if (pass2_waits_.load()) {
          std::lock_guard<std::mutex> wake(mutex_);
          made_.notify_all();
        }
        lock.lock();
        continue;
      }
      if (finished_ && next_claim_ >= published_) return;  // every mark is claimed
      if (next_claim_ < published_) {
        // The ring is full: sleep until pass 2 has freed a good part of it,
        // so that the workers wake now and then, not for every batch.
        ++workers_wait_;
        freed_.wait(lock, [&] { return stopping_ || next_claim_ + slot_count / 2 <= taken_.load() + slot_count; });
        --workers_wait_;
        continue;
      }
      // Waiting for pass 1 to publish more marks, outside the ring's lock.
      const std::size_t known = next_claim_;
      lock.unlock();
      const ScanProgress::State state = progress_.wait_beyond(known, static_cast<std::size_t>(-1));
      lock.lock();
      published_ = std::max(published_, state.marks);
      if (state.finished) finished_ = true;
      if (state.finished && !state.ok) {
        // Pass 1 failed: the run is over, and pass 2 must not wait for
        // blocks that nobody makes.
        lock.unlock();
        return fail(std::make_exception_ptr(std::runtime_error("pass 1 failed")));
      }
    }
  } catch (...) {
    fail(std::current_exception());
  }
}

std::string_view BlockRing::take(std::size_t i) {
  taken_.store(i);
  // Wake the workers that wait for room once half the ring is free.
  if (workers_wait_.load() > 0 && i % (slot_count / 4) == 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    freed_.notify_all();
  }
  Slot& s = slots_[i % slot_count];
  // A worker is most likely making this very block: a short spin before
  // sleeping saves a wake-up per batch.
  for (int spin = 0; spin < 20000 && s.mark.load(std::memory_order_acquire) != i && !failed_.load(); ++spin) {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
  }
  if (s.mark.load() != i) {
    std::unique_lock<std::mutex> lock(mutex_);
    pass2_waits_ = true;
    made_.wait(lock, [&] { return s.mark.load() == i || failed_.load(); });
    pass2_waits_ = false;
    if (s.mark.load() != i) std::rethrow_exception(error_);
  }
  return s.text;
}

}  // namespace weavasm
