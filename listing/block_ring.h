// BlockRing: blocks made ahead of pass 2 by worker threads.
//
// Pass 2 copies the listing and places each mark's block after its line, in
// order; making a block (its window's rows, the formatting) is most of the
// work where marks need fresh windows, and blocks do not depend on one
// another. So workers make the blocks of the marks ahead, as pass 1
// publishes them, a batch of marks at a time, each batch's blocks one after
// another in a buffer of its own; pass 2 takes them in mark order. A batch
// is made again only once pass 2 has moved past it, so memory stays bounded
// by the ring. Pass 2 and the workers meet once per batch, not per block.
//
// A mark that names the line of the mark before it is left out by
// --no-repeat; with `no_repeat` the workers do not make its block.
#ifndef WEAVASM_LISTING_BLOCK_RING_H
#define WEAVASM_LISTING_BLOCK_RING_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "index/scan_progress.h"
#include "index/source_table.h"

namespace weavasm {

class BlockMaker;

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
  /// order, and the batches before `i`'s are free again. A block the
  /// workers could not make before pass 1 is over (see read_window) is made
  /// here, with `maker`, waiting for pass 1 if need be. Throws what a worker
  /// threw.
  std::string_view take(std::size_t i, BlockMaker& maker);

  /// How many workers are worth having on this machine: the threads it can
  /// run at once, less pass 1, pass 2 and the output's writer.
  static std::size_t workers_for_this_machine();

 private:
  static constexpr std::size_t batch = 64;          // marks
  static constexpr std::size_t batch_count = 64;    // a ring of 4096 marks
  static constexpr std::uint32_t not_made = ~0u;    // a block left to pass 2 (or left out)

  struct Batch {
    std::atomic<std::size_t> first{static_cast<std::size_t>(-1)};  // its first mark, once made
    std::unique_ptr<char[]> bytes;  // the blocks, one after another
    std::size_t capacity = 0;
    std::uint32_t start[batch] = {};  // where each block begins in bytes
    std::uint32_t size[batch] = {};   // its length, or not_made
  };

  void work() noexcept;
  void make_batch(Batch& b, std::size_t first, std::size_t n, BlockMaker& maker);
  void stop() noexcept;

  DirectiveIndex& index_;
  ScanProgress& progress_;
  bool no_repeat_;
  std::unique_ptr<Batch[]> batches_;
  std::vector<std::thread> threads_;

  // Pass 2's side, its own thread only.
  std::size_t current_ = static_cast<std::size_t>(-1);  // the batch pass 2 holds
  std::unique_ptr<char[]> own_;  // a block pass 2 made itself

  // Pass 2 and the workers meet through atomics, and take the lock only to
  // wait, or to wake whoever says it waits.
  std::atomic<std::size_t> taken_{0};  // the first mark of pass 2's batch; batches before are free
  std::atomic<bool> pass2_waits_{false};
  std::atomic<std::size_t> workers_wait_{0};
  std::atomic<bool> failed_{false};  // error_ is set

  // Guarded by mutex_.
  std::mutex mutex_;
  std::condition_variable made_;   // a batch is made, or a worker failed
  std::condition_variable freed_;  // pass 2 moved on, or the ring stops
  std::size_t next_claim_ = 0;     // the first mark no worker has claimed
  std::size_t published_ = 0;      // marks pass 1 has published, as far as the workers know
  bool finished_ = false;          // pass 1 is over: published_ is every mark
  bool stopping_ = false;
  std::exception_ptr error_;
};

}  // namespace weavasm

#endif
