// ScanProgress: what pass 1 has recorded so far, for pass 2 running beside
// it on another thread.
//
// Pass 1 (the only thread that appends to the directive index) publishes
// how many marks and labels are complete, after each block of the listing;
// everything below those counts may then be read by pass 2. A mark is
// published only once every line before it has been scanned, so pass 2 may
// copy the listing up to any published mark. When pass 1 is over (or has
// failed), finish() says so and wakes pass 2 for good.
#ifndef WEAVASM_INDEX_SCAN_PROGRESS_H
#define WEAVASM_INDEX_SCAN_PROGRESS_H

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace weavasm {

class ScanProgress {
 public:
  struct State {
    std::size_t marks = 0;
    std::size_t labels = 0;
    bool finished = false;
    bool ok = false;  // when finished: whether pass 1 completed
  };

  /// Pass 1: the first `marks` marks and `labels` labels are complete.
  void publish(std::size_t marks, std::size_t labels);
  /// Pass 1 is over; `ok` false when it failed (or the run gives up).
  void finish(bool ok);

  /// Pass 2: waits until more than `marks` marks or more than `labels`
  /// labels are published, or pass 1 is over; returns what is published.
  State wait_beyond(std::size_t marks, std::size_t labels);
  /// Pass 2: waits until pass 1 is over; returns whether it completed.
  bool wait_finished();
  /// Whether pass 1 is over, without waiting.
  bool finished() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  State state_;
};

}  // namespace weavasm

#endif
