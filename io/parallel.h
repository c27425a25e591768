// WorkerPool: the run's one helper for parallel loops, and the only code
// that knows about threads.
//
// The run is a sequence of stages, each a plain loop or a loop over
// independent pieces, joined before the next. A pool of `workers` threads
// (with none, every loop runs on the caller alone, as a plain loop) runs the
// parallel ones:
//
// - each(n, work): work(i, thread) for every i in [0, n), in any order, on
//   the workers and the caller; returns when all are done.
// - ordered(n, slots, make, hand): make(i, thread, out) for every i, on the
//   workers and the caller, and hand(i, out) on the caller alone, in the
//   order of i, with at most `slots` pieces made and not yet handed over.
//   The caller, waiting for the piece it hands next, makes a later one
//   where a slot is free.
//   The `out` objects are the slots' own and live as long as the loop: make
//   is given the one a piece `slots` earlier was handed in, to fill again, so
//   buffers are made once, not once per piece.
//
// An exception from a piece is rethrown on the caller as a plain loop would
// meet it: for each, that of the lowest i (every lower piece has run); for
// ordered, at i's turn, once every earlier piece was handed. An exception
// from hand stops the loop and is rethrown. Either way, every thread has
// left the loop when it returns or throws.
//
// `thread` is in [0, threads()): the caller's is threads() - 1, so state
// kept per thread (caches, buffers) can be indexed by it.
//
// Thread contract: one thread, the caller, uses a pool. make and work run on
// any of its threads at once and must touch nothing another piece writes;
// hand runs on the caller only.
#ifndef WEAVASM_IO_PARALLEL_H
#define WEAVASM_IO_PARALLEL_H

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace weavasm {

class WorkerPool {
 public:
  /// A pool of up to `workers` threads besides the caller, started now.
  explicit WorkerPool(std::size_t workers);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  /// Stops the threads and waits for them.
  ~WorkerPool();

  /// The threads a loop runs on, the caller's included: at least 1. Fewer
  /// than asked for when the system would not start them all.
  std::size_t threads() const { return wanted_ + 1; }

  template <class Work>
  void each(std::size_t n, Work&& work) {
    using W = std::remove_reference_t<Work>;
    run_each(n, [](void* w, std::size_t i, std::size_t thread) { (*static_cast<W*>(w))(i, thread); },
             const_cast<void*>(static_cast<const void*>(&work)));
  }

  template <class Out, class Make, class Hand>
  void ordered(std::size_t n, std::size_t slots, std::vector<Out>& outs, Make&& make, Hand&& hand) {
    if (slots == 0) slots = 1;
    if (outs.size() < slots) outs.resize(slots);
    struct Loop {
      std::vector<Out>& outs;
      Make& make;
      Hand& hand;
    } loop{outs, make, hand};
    run_ordered(
        n, slots,
        [](void* l, std::size_t i, std::size_t thread, std::size_t slot) {
          Loop& self = *static_cast<Loop*>(l);
          self.make(i, thread, self.outs[slot]);
        },
        [](void* l, std::size_t i, std::size_t slot) {
          Loop& self = *static_cast<Loop*>(l);
          self.hand(i, self.outs[slot]);
        },
        &loop);
  }

 private:
  // The loops without their types: the threads, and what they share, are
  // parallel.cc's alone.
  using EachFn = void (*)(void*, std::size_t, std::size_t);
  using MakeFn = void (*)(void*, std::size_t, std::size_t, std::size_t);
  using HandFn = void (*)(void*, std::size_t, std::size_t);
  void run_each(std::size_t n, EachFn work, void* context);
  void run_ordered(std::size_t n, std::size_t slots, MakeFn make, HandFn hand, void* context);

  struct Shared;
  std::size_t wanted_;  // the threads started, once they are
  std::unique_ptr<Shared> shared_;

  friend struct PoolThread;
};

}  // namespace weavasm

#endif
