// BlockRing: blocks made ahead of pass 2 by worker threads.
//
// Pass 2 copies the listing and places each mark's block after its line, in
// order; making a block (its window's rows, the formatting) is most of the
// work where marks need fresh windows, and blocks do not depend on one
// another. So workers make the blocks of the marks ahead, as pass 1
// publishes them, a batch at a time, into a ring of slots; pass 2 takes
// them in mark order. A slot is made again only once pass 2 has moved past
// it, so memory stays bounded by the ring.
//
// A mark that names the line of the mark before it is left out by
// --no-repeat; with `no_repeat` the workers do not make its block.
#ifndef WEAVASM_LISTING_BLOCK_RING_H
#define WEAVASM_LISTING_BLOCK_RING_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "index/scan_progress.h"
#include "index/source_table.h"

namespace weavasm {

class BlockRing {
 public:
  BlockRing(DirectiveIndex& index, ScanProgress& progress, bool no_repeat);
  BlockRing(const BlockRing&) = delete;
  BlockRing& operator=(const BlockRing&) = delete;
  /// Stops the workers and waits for them.
  ~BlockRing();

  /// Starts up to `workers` threads; returns how many could be had (with
  /// none, the ring is not to be used).
  std::size_t start(std::size_t workers);

  /// The block of mark `i` (with two spaces where "<<" goes), once a worker
  /// has made it; valid until the next take. Marks are taken in increasing
  /// order, and every slot before `i` is free again. Throws what a worker
  /// threw.
  std::string_view take(std::size_t i);

  /// How many workers are worth having on this machine: the threads it can
  /// run at once, less pass 1, pass 2 and the output's writer.
  static std::size_t workers_for_this_machine();

 private:
  static constexpr std::size_t slot_count = 4096;
  static constexpr std::size_t batch = 64;

  struct Slot {
    std::atomic<std::size_t> mark{static_cast<std::size_t>(-1)};  // which mark's block it holds, once made
    std::string text;
  };

  void work() noexcept;
  void stop() noexcept;
  bool skipped(std::size_t i) const;

  DirectiveIndex& index_;
  ScanProgress& progress_;
  bool no_repeat_;
  std::unique_ptr<Slot[]> slots_;
  std::vector<std::thread> threads_;

  // Pass 2 and the workers meet through atomics on their way (a slot is
  // made; pass 2 has moved on), and take the lock only to wait, or to wake
  // whoever says it waits.
  std::atomic<std::size_t> taken_{0};  // the mark pass 2 holds; slots before it are free
  std::atomic<bool> pass2_waits_{false};
  std::atomic<std::size_t> workers_wait_{0};

  // Guarded by mutex_.
  std::mutex mutex_;
  std::condition_variable made_;   // a slot is made, or a worker failed
  std::condition_variable freed_;  // pass 2 moved on, or the ring stops
  std::size_t next_claim_ = 0;     // the first mark no worker has claimed
  std::size_t published_ = 0;      // marks pass 1 has published, as far as the workers know
  bool finished_ = false;          // pass 1 is over: published_ is every mark
  bool stopping_ = false;
  std::exception_ptr error_;
  std::atomic<bool> failed_{false};  // error_ is set
};

}  // namespace weavasm

#endif
