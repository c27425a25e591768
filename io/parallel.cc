#include "io/parallel.h"

#include <pthread.h>

#include <climits>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

namespace weavasm {

namespace {

// The workers' stacks: their pieces keep their buffers on the heap. A small
// stack keeps the address space a run reserves small, which matters under
// ulimit -v.
constexpr std::size_t stack_size = 512 * 1024;

}  // namespace

// What the threads share. Guarded by mutex: wake wakes the workers for a
// job, done the caller when they are through; made and room serve the
// ordered loops.
struct WorkerPool::Shared {
  std::vector<pthread_t*> handles;
  std::mutex mutex;
  std::condition_variable wake, done, made, room;
  const std::function<void(std::size_t)>* job = nullptr;
  unsigned long generation = 0;
  std::size_t busy = 0;  // workers still in the current job
  bool stopping = false;

  void serve(std::size_t thread) noexcept;
  // Runs `worker_part(thread)` on every worker and `caller_part()` on the
  // caller, and returns once all have returned. What caller_part throws is
  // rethrown after that.
  void run(const std::function<void(std::size_t)>& worker_part, const std::function<void()>& caller_part);
};

struct PoolThread {
  WorkerPool::Shared* shared;
  std::size_t thread;
  static void* main(void* arg) {
    PoolThread* self = static_cast<PoolThread*>(arg);
    WorkerPool::Shared* shared = self->shared;
    const std::size_t thread = self->thread;
    delete self;
    shared->serve(thread);
    return nullptr;
  }
};

WorkerPool::WorkerPool(std::size_t workers) : wanted_(workers), shared_(new Shared) {
  if (wanted_ == 0) return;
  pthread_attr_t attr;
  const bool have_attr = pthread_attr_init(&attr) == 0;
  if (have_attr && stack_size >= static_cast<std::size_t>(PTHREAD_STACK_MIN)) pthread_attr_setstacksize(&attr, stack_size);
  std::size_t made = 0;
  for (; made < wanted_; ++made) {
    pthread_t* t = nullptr;
    PoolThread* arg = nullptr;
    try {
      t = new pthread_t;
      arg = new PoolThread{shared_.get(), made};
      shared_->handles.reserve(shared_->handles.size() + 1);
    } catch (...) {
      delete t;
      delete arg;
      break;
    }
    if (pthread_create(t, have_attr ? &attr : nullptr, &PoolThread::main, arg) != 0) {
      delete t;
      delete arg;
      break;
    }
    shared_->handles.push_back(t);
  }
  if (have_attr) pthread_attr_destroy(&attr);
  // As many as the system would start; none is fine too (the caller alone).
  wanted_ = made;
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
  }
  shared_->wake.notify_all();
  for (pthread_t* t : shared_->handles) {
    pthread_join(*t, nullptr);
    delete t;
  }
}

void WorkerPool::Shared::serve(std::size_t thread) noexcept {
  std::unique_lock<std::mutex> lock(mutex);
  // Every job since the pool was made, also one posted before this thread
  // got here.
  unsigned long seen = 0;
  for (;;) {
    wake.wait(lock, [&] { return stopping || generation != seen; });
    if (stopping) return;
    seen = generation;
    const std::function<void(std::size_t)>* current = job;
    lock.unlock();
    (*current)(thread);
    lock.lock();
    if (--busy == 0) done.notify_one();
  }
}

void WorkerPool::Shared::run(const std::function<void(std::size_t)>& worker_part,
                             const std::function<void()>& caller_part) {
  if (handles.empty()) return caller_part();
  {
    std::lock_guard<std::mutex> lock(mutex);
    job = &worker_part;
    busy = handles.size();
    ++generation;
  }
  wake.notify_all();
  std::exception_ptr error;
  try {
    caller_part();
  } catch (...) {
    error = std::current_exception();
  }
  std::unique_lock<std::mutex> lock(mutex);
  done.wait(lock, [&] { return busy == 0; });
  job = nullptr;
  lock.unlock();
  if (error) std::rethrow_exception(error);
}

void WorkerPool::run_each(std::size_t n, EachFn work, void* context) {
  Shared& sh = *shared_;
  std::size_t next = 0;  // guarded by sh.mutex, as are the rest
  std::size_t failed_at = n;
  std::exception_ptr error;
  const auto part = [&](std::size_t thread) {
    for (;;) {
      std::size_t i;
      {
        std::lock_guard<std::mutex> lock(sh.mutex);
        if (next >= n || failed_at < n) return;
        i = next++;
      }
      try {
        work(context, i, thread);
      } catch (...) {
        std::lock_guard<std::mutex> lock(sh.mutex);
        if (i < failed_at) {
          failed_at = i;
          error = std::current_exception();
        }
      }
    }
  };
  sh.run(part, [&] { part(threads() - 1); });
  if (error) std::rethrow_exception(error);
}

void WorkerPool::run_ordered(std::size_t n, std::size_t slots, MakeFn make, HandFn hand, void* context) {
  Shared& sh = *shared_;
  enum State : unsigned char { free, making, made, failed };
  std::vector<State> state(slots, free);
  std::vector<std::exception_ptr> errors(slots);
  // Guarded by sh.mutex. The caller waits on `made` for the piece it hands
  // next; workers wait on `room` for a free slot. Each is woken only when it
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
      make(context, i, thread, s);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    errors[s] = error;
    state[s] = error ? failed : made;
    if (caller_waits && i == handed) sh.made.notify_one();
  };
  const auto worker_part = [&](std::size_t thread) {
    std::unique_lock<std::mutex> lock(sh.mutex);
    for (;;) {
      sh.room.wait(lock, [&] { return stop || claimed >= n || claimed - handed < slots; });
      if (stop || claimed >= n) return;
      make_one(claimed++, thread, lock);
    }
  };
  const auto caller_part = [&] {
    try {
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t s = i % slots;
        {
          std::unique_lock<std::mutex> lock(sh.mutex);
          if (claimed == i) make_one(claimed++, threads() - 1, lock);  // nobody has it yet
          // While it is being made, the caller makes a later one where a slot
          // is free: on few processors the caller is one of few hands.
          while (state[s] != made && state[s] != failed && claimed < n && claimed - handed < slots && !stop)
            make_one(claimed++, threads() - 1, lock);
          caller_waits = true;
          sh.made.wait(lock, [&] { return state[s] == made || state[s] == failed; });
          caller_waits = false;
          if (state[s] == failed) std::rethrow_exception(errors[s]);
        }
        hand(context, i, s);
        {
          std::lock_guard<std::mutex> lock(sh.mutex);
          state[s] = free;
          ++handed;
        }
        sh.room.notify_one();
      }
      sh.room.notify_all();  // every piece is handed: the workers leave
    } catch (...) {
      {
        std::lock_guard<std::mutex> lock(sh.mutex);
        stop = true;
      }
      sh.room.notify_all();
      throw;
    }
  };
  sh.run(worker_part, caller_part);
}

}  // namespace weavasm
