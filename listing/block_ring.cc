#include "listing/block_ring.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "io/platform.h"
#include "listing/block_format.h"
#include "listing/block_maker.h"

namespace weavasm {

namespace {
constexpr std::size_t no_batch = static_cast<std::size_t>(-1);
}  // namespace

BlockRing::BlockRing(DirectiveIndex& index, ScanProgress& progress, bool no_repeat)
    : index_(index), progress_(progress), no_repeat_(no_repeat) {}

BlockRing::~BlockRing() { stop(); }

std::size_t BlockRing::workers_for_this_machine() {
  const std::size_t processors = platform::usable_processors();
  return processors > 3 ? std::min<std::size_t>(processors - 3, 4) : 0;
}

std::size_t BlockRing::start(std::size_t workers) {
  if (workers == 0) return 0;
  try {
    batches_.reset(new Batch[batch_count]);
    own_.reset(new char[block_max]);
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

void BlockRing::make_batch(Batch& b, std::size_t first, std::size_t n, BlockMaker& maker) {
  std::size_t used = 0;
  for (std::size_t k = 0; k < n; ++k) {
    b.size[k] = not_made;
    if (no_repeat_ && repeats_previous_mark(index_, first + k)) continue;
    // Room for the largest block at the end of the buffer.
    if (b.capacity < used + block_max) {
      const std::size_t grown = std::max(b.capacity * 2, used + block_max);
      std::unique_ptr<char[]> bigger(new char[grown]);
      if (used) std::memcpy(bigger.get(), b.bytes.get(), used);
      b.bytes = std::move(bigger);
      b.capacity = grown;
    }
    char* const at = b.bytes.get() + used;
    if (char* end = maker.make(index_.loc_marks[first + k], at, false)) {
      b.start[k] = static_cast<std::uint32_t>(used);
      b.size[k] = static_cast<std::uint32_t>(end - at);
      used += b.size[k];
    }
  }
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
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (stopping_ || error_) return;
      const std::size_t first = next_claim_;
      const std::size_t room = taken_.load() + batch * batch_count;
      // A whole batch of published marks, or the last few once pass 1 is over.
      const bool ready = first + batch <= published_ || (finished_ && first < published_);
      if (ready && first < room) {
        const std::size_t n = std::min(batch, published_ - first);
        next_claim_ += n;
        lock.unlock();
        Batch& b = batches_[first / batch % batch_count];
        make_batch(b, first, n, maker);
        b.first.store(first, std::memory_order_release);
        if (pass2_waits_.load()) {
          std::lock_guard<std::mutex> wake(mutex_);
          made_.notify_all();
        }
        lock.lock();
        continue;
      }
      if (finished_ && first >= published_) return;  // every mark is claimed
      if (ready) {
        // The ring is full: sleep until pass 2 has freed half of it, so that
        // the workers wake now and then, not for every batch.
        ++workers_wait_;
        freed_.wait(lock, [&] {
          return stopping_ || next_claim_ + batch * batch_count / 2 <= taken_.load() + batch * batch_count;
        });
        --workers_wait_;
        continue;
      }
      // Waiting for pass 1 to publish more marks, outside the ring's lock.
      const std::size_t known = published_;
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

std::string_view BlockRing::take(std::size_t i, BlockMaker& maker) {
  const std::size_t n = i / batch;
  Batch& b = batches_[n % batch_count];
  if (n != current_) {
    current_ = n;
    taken_.store(n * batch);
    // Wake the workers that wait for room once in a while.
    if (workers_wait_.load() > 0 && n % (batch_count / 4) == 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      freed_.notify_all();
    }
    // A worker is most likely making this very batch: a short spin before
    // sleeping saves a wake-up.
    for (int spin = 0; spin < 20000 && b.first.load(std::memory_order_acquire) != n * batch && !failed_.load();
         ++spin) {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
      __builtin_ia32_pause();
#else
      std::this_thread::yield();
#endif
    }
    if (b.first.load(std::memory_order_acquire) != n * batch) {
      std::unique_lock<std::mutex> lock(mutex_);
      pass2_waits_ = true;
      made_.wait(lock, [&] { return b.first.load() == n * batch || failed_.load(); });
      pass2_waits_ = false;
      if (b.first.load() != n * batch) {
        current_ = no_batch;
        std::rethrow_exception(error_);
      }
    }
  }
  const std::size_t k = i - n * batch;
  if (b.size[k] != not_made) return std::string_view(b.bytes.get() + b.start[k], b.size[k]);
  // Pass 1 must be over to say what this block is: made here, as pass 2
  // would without workers.
  char* const end = maker.make(index_.loc_marks[i], own_.get());
  return std::string_view(own_.get(), static_cast<std::size_t>(end - own_.get()));
}

}  // namespace weavasm
