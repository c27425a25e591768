#include "io/output_file.h"

#include "io/failure.h"
#include "io/platform.h"

namespace weavasm {

namespace {

// Hand-offs are large (fewer wake-ups of the helper), but the writes are
// not: on Linux a large write makes the page cache allocate large folios,
// whose compaction cost more than the copy (measured: 256 KiB writes 20 to
// 60% faster than 1 MiB ones on ext4).
constexpr std::size_t write_piece = 256 * 1024;

// 0, or the errno of the write that failed.
int write_in_pieces(int fd, const char* p, std::size_t n) {
  for (std::size_t at = 0; at < n; at += write_piece)
    if (!platform::write_all(fd, p + at, n - at < write_piece ? n - at : write_piece)) return errno;
  return 0;
}

}  // namespace

OutputFile::OutputFile(std::size_t capacity, bool threaded)
    : cap_(capacity ? capacity : 1), threaded_(threaded), bufs_{make_buffer(cap_), make_buffer(cap_)},
      pos_(bufs_[0].get()), cap_end_(bufs_[0].get() + cap_) {}

OutputFile::~OutputFile() { discard(); }

void OutputFile::create(const std::string& name) {
  name_ = name;
  int error = 0;
  if (!platform::output_target(name_, final_, error)) throw Failure(name_, platform::describe_error(error));
  // Only a regular file is replaced: writing "into" a FIFO would wait for a
  // reader, and a directory or device is not an output listing.
  if (platform::kind_of(final_.c_str(), &replaces_) == platform::Kind::other) throw Failure(name_, reason::not_regular);
  if (!platform::create_temp(final_, temp_, error)) throw Failure(name_, platform::describe_error(error));
  fd_ = temp_.fd;
}

void OutputFile::use_descriptor(int fd, const std::string& name) {
  name_ = name;
  fd_ = fd;
  own_fd_ = false;
}

void OutputFile::fail(int error) {
  if (failed_) return;
  failed_ = true;
  throw Failure(name_, platform::describe_error(error));
}

void OutputFile::write_now(const char* p, std::size_t n) {
  if (const int error = write_in_pieces(fd_, p, n)) fail(error);
}

bool OutputFile::start_helper() {
  try {
    helper_ = std::thread(&OutputFile::helper, this);
    return true;
  } catch (...) {
    // No thread to be had (a process limit, memory): write on this one.
    threaded_ = false;
    return false;
  }
}

void OutputFile::helper() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return busy_ || stopping_; });
    if (!busy_) return;
    const char* p = pending_;
    const std::size_t n = pending_len_;
    lock.unlock();
    const int error = write_in_pieces(fd_, p, n);
    lock.lock();
    if (error && !helper_error_) helper_error_ = error;
    busy_ = false;
    wake_.notify_all();
  }
}

void OutputFile::hand_off() {
  char* const start = bufs_[cur_].get();
  const std::size_t n = static_cast<std::size_t>(pos_ - start);
  pos_ = start;
  if (failed_ || fd_ < 0 || n == 0) return;
  if (!helper_.joinable() && !(threaded_ && start_helper())) return write_now(start, n);
  int helper_error = 0;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return !busy_; });
    helper_error = helper_error_;  // read under the lock: the helper sets it
    if (!helper_error) {
      pending_ = start;
      pending_len_ = n;
      busy_ = true;
    }
  }
  if (helper_error) return fail(helper_error);
  wake_.notify_all();
  cur_ ^= 1;
  pos_ = bufs_[cur_].get();
  cap_end_ = pos_ + cap_;
}

void OutputFile::put_slow(const char* p, std::size_t n) {
  while (n > 0) {
    if (pos_ == cap_end_) hand_off();
    const std::size_t room = static_cast<std::size_t>(cap_end_ - pos_);
    const std::size_t take = n < room ? n : room;
    std::memcpy(pos_, p, take);
    pos_ += take;
    p += take;
    n -= take;
  }
}

void OutputFile::commit() {
  if (fd_ < 0) return;
  hand_off();
  if (helper_.joinable()) {
    int helper_error = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return !busy_; });
      helper_error = helper_error_;
    }
    stop_helper();
    if (helper_error) fail(helper_error);
  }
  if (failed_) return;  // reported already: nothing is committed
  fd_ = -1;
  int error = 0;
  if (own_fd_ && !platform::publish_temp(temp_, final_, error)) fail(error);
}

void OutputFile::stop_helper() noexcept {
  if (!helper_.joinable()) return;
  try {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    helper_.join();
  } catch (...) {
    // Joining cannot fail for a joinable thread of ours; nothing to add.
  }
}

void OutputFile::discard() noexcept {
  stop_helper();
  platform::drop_temp(temp_);
  fd_ = -1;
}

}  // namespace weavasm
