#include "io/parallel.h"

#include <pthread.h>

#include <climits>

namespace weavasm {

namespace {

// The workers' stacks: their pieces keep their buffers on the heap. A small
// stack keeps the address space a run reserves small, which matters under
// ulimit -v.
constexpr std::size_t stack_size = 512 * 1024;

}  // namespace

struct PoolThread {
  WorkerPool* pool;
  std::size_t thread;
  static void* main(void* arg) {
    PoolThread* self = static_cast<PoolThread*>(arg);
    WorkerPool* pool = self->pool;
    const std::size_t thread = self->thread;
    delete self;
    pool->serve(thread);
    return nullptr;
  }
};

WorkerPool::WorkerPool(std::size_t workers) : wanted_(workers) {
  if (wanted_ > 0) start();
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (void* h : handles_) {
    pthread_t* t = static_cast<pthread_t*>(h);
    pthread_join(*t, nullptr);
    delete t;
  }
}

void WorkerPool::start() {
  pthread_attr_t attr;
  const bool have_attr = pthread_attr_init(&attr) == 0;
  if (have_attr && stack_size >= static_cast<std::size_t>(PTHREAD_STACK_MIN)) pthread_attr_setstacksize(&attr, stack_size);
  std::size_t made = 0;
  for (; made < wanted_; ++made) {
    pthread_t* t = nullptr;
    PoolThread* arg = nullptr;
    try {
      t = new pthread_t;
      arg = new PoolThread{this, made};
      handles_.reserve(handles_.size() + 1);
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
    handles_.push_back(t);
  }
  if (have_attr) pthread_attr_destroy(&attr);
  // As many as the system would start; none is fine too (the caller alone).
  wanted_ = made;
}

void WorkerPool::serve(std::size_t thread) noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  // Every job since the pool was made, also one posted before this thread
  // got here.
  unsigned long seen = 0;
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    const std::function<void(std::size_t)>* job = job_;
    lock.unlock();
    (*job)(thread);
    lock.lock();
    if (--busy_ == 0) done_.notify_one();
  }
}

void WorkerPool::run(const std::function<void(std::size_t)>& worker_part, const std::function<void()>& caller_part) {
  if (handles_.empty()) return caller_part();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &worker_part;
    busy_ = handles_.size();
    ++generation_;
  }
  wake_.notify_all();
  std::exception_ptr error;
  try {
    caller_part();
  } catch (...) {
    error = std::current_exception();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return busy_ == 0; });
  job_ = nullptr;
  lock.unlock();
  if (error) std::rethrow_exception(error);
}

}  // namespace weavasm
