/*
 * Passes a scan's growing counts and its final result to waiting threads, which get a copy of the
 * state made under the mutex.
 */
#include "index/scan_progress.h"

namespace weavasm {

void ScanProgress::publish(std::size_t marks, std::size_t labels) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (marks == state_.marks && labels == state_.labels) return;
    state_.marks = marks;
    state_.labels = labels;
  }
  changed_.notify_all();
}

void ScanProgress::finish(bool ok) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first result stands: finish(true) after finish(false) leaves ok false.
    if (state_.finished) return;
    state_.finished = true;
    state_.ok = ok;
  }
  changed_.notify_all();
}

ScanProgress::State ScanProgress::wait_beyond(std::size_t marks, std::size_t labels) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Either count passing its bound is enough; finishing also ends the wait, so the returned counts
  // may be no greater than those given.
  changed_.wait(lock, [&] { return state_.finished || state_.marks > marks || state_.labels > labels; });
  return state_;
}

bool ScanProgress::finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_.finished;
}

bool ScanProgress::wait_finished() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return state_.finished; });
  return state_.ok;
}

}  // namespace weavasm
