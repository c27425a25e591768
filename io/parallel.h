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

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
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
  void each(std::size_t n, Work&& work);

  template <class Out, class Make, class Hand>
  void ordered(std::size_t n, std::size_t slots, std::vector<Out>& outs, Make&& make, Hand&& hand);

 private:
  // Runs `worker_part(thread)` on every worker and `caller_part()` on the
  // caller, and returns once all have returned. What caller_part throws is
  // rethrown after that.
  void run(const std::function<void(std::size_t)>& worker_part, const std::function<void()>& caller_part);
  void start();
  void serve(std::size_t thread) noexcept;

  std::size_t wanted_;          // the threads started, once start() is done
  std::vector<void*> handles_;  // their pthread_t

  // Guarded by mutex_. wake_ wakes the workers for a job, done_ the caller
  // when they are through; made_ and room_ serve the ordered loops.
  std::mutex mutex_;
  std::condition_variable wake_, done_, made_, room_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  unsigned long generation_ = 0;
  std::size_t busy_ = 0;  // workers still in the current job
  bool stopping_ = false;

  friend struct PoolThread;
};

template <class Work>
void WorkerPool::each(std::size_t n, Work&& work) {
  std::size_t next = 0;  // guarded by mutex_, as are the rest
  std::size_t failed_at = n;
  std::exception_ptr error;
  const auto part = [&](std::size_t thread) {
    for (;;) {
      std::size_t i;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (next >= n || failed_at < n) return;
        i = next++;
      }
      try {
        work(i, thread);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (i < failed_at) {
          failed_at = i;
          error = std::current_exception();
        }
      }
    }
  };
  run(part, [&] { part(threads() - 1); });
  if (error) std::rethrow_exception(error);
}

template <class Out, class Make, class Hand>
void WorkerPool::ordered(std::size_t n, std::size_t slots, std::vector<Out>& outs, Make&& make, Hand&& hand) {
  if (slots == 0) slots = 1;
  if (outs.size() < slots) outs.resize(slots);
  enum State : unsigned char { free, making, made, failed };
  std::vector<State> state(slots, free);
  std::vector<std::exception_ptr> errors(slots);
  // Guarded by mutex_. The caller waits on made_ for the piece it hands
  // next; workers wait on room_ for a free slot. Each is woken only when it
  // can go on, so a piece costs two wake-ups, not one per thread.
  std::size_t claimed = 0, handed = 0;
  bool stop = false;
  bool caller_waits = false;
  const auto make_one = [&](std::size_t i, std::size_t thread, std::unique_lock<std::mutex>& lock) {
    const std::size_t s = i % slots;
    state[s] = making;
    lock.unlock();
    std::exception_ptr error;
    try {
      make(i, thread, outs[s]);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    errors[s] = error;
    state[s] = error ? failed : made;
    if (caller_waits && i == handed) made_.notify_one();
  };
  const auto worker_part = [&](std::size_t thread) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      room_.wait(lock, [&] { return stop || claimed >= n || claimed - handed < slots; });
      if (stop || claimed >= n) return;
      make_one(claimed++, thread, lock);
    }
  };
  const auto caller_part = [&] {
    try {
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t s = i % slots;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          if (claimed == i) make_one(claimed++, threads() - 1, lock);  // nobody has it yet
          // While it is being made, the caller makes a later one where a slot
          // is free: on few processors the caller is one of few hands.
          while (state[s] != made && state[s] != failed && claimed < n && claimed - handed < slots && !stop)
            make_one(claimed++, threads() - 1, lock);
          caller_waits = true;
          made_.wait(lock, [&] { return state[s] == made || state[s] == failed; });
          caller_waits = false;
          if (state[s] == failed) std::rethrow_exception(errors[s]);
        }
        hand(i, outs[s]);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          state[s] = free;
          ++handed;
        }
        room_.notify_one();
      }
      room_.notify_all();  // every piece is handed: the workers leave
    } catch (...) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stop = true;
      }
      room_.notify_all();
      throw;
    }
  };
  run(worker_part, caller_part);
}

}  // namespace weavasm

#endif
