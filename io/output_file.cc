#include "io/output_file.h"

#include <algorithm>
#include <cerrno>

#include "io/failure.h"
#include "io/platform.h"

namespace weavasm {

OutputFile::OutputFile(std::size_t capacity, std::uint64_t writeback_step, std::uint64_t allocation_step)
    : cap_(capacity ? capacity : 1), buf_(make_buffer(cap_)), writeback_step_(writeback_step),
      allocation_step_(allocation_step) {}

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
  // Elsewhere, or with no file to replace, the writing out is left to the
  // system, after the run.
  if (!replaces_.known || !platform::writes_out_on_replace(fd_)) writeback_step_ = 0;
  if (replaces_.known || !platform::allocates_ahead_well(fd_)) allocation_step_ = 0;
}

void OutputFile::use_descriptor(int fd, const std::string& name) {
  name_ = name;
  fd_ = fd;
  own_fd_ = false;
  writeback_step_ = 0;
  allocation_step_ = 0;
}

void OutputFile::keep_in(std::string& text) {
  name_ = "-";
  kept_ = &text;
}

void OutputFile::fail(int error) {
  if (failed_) return;
  failed_ = true;
  throw Failure(name_, platform::describe_error(error));
}

void OutputFile::write_now(const char* p, std::size_t n) {
  if (kept_) {
    kept_->append(p, n);
    return;
  }
  if (failed_ || fd_ < 0) return;
  allocate_for(n);
  if (!platform::write_all(fd_, p, n)) fail(errno);
  wrote(n);
}

// Before `n` more bytes are written. Small files never get blocks ahead:
// those past the end would outweigh them until the commit.
void OutputFile::allocate_for(std::size_t n) {
  if (allocation_step_ == 0 || written_ + n <= allocated_ || written_ < allocation_step_) return;
  const std::uint64_t from = std::max(allocated_, written_);
  const std::uint64_t to = written_ + n + allocation_step_;
  // Advice only: where it fails (a full disk among other reasons) the
  // writes go on as they would have, and say so themselves.
  if (platform::allocate_ahead(fd_, from, to - from)) allocated_ = to;
  else allocation_step_ = 0;
}

void OutputFile::wrote(std::size_t n) {
  written_ += n;
  if (writeback_step_ == 0 || written_ - sent_ < writeback_step_) return;
  platform::start_writeback(fd_, sent_, written_ - sent_);
  sent_ = written_;
}

void OutputFile::put_large(const char* p, std::size_t n) {
  // Every write a whole buffer: from a page-aligned buffer to a page-aligned
  // place in the file, which the kernel copies faster than any other, for a
  // copy here in memory.
  while (n > 0) {
    const std::size_t take = std::min(n, cap_ - used_);
    std::memcpy(buf_.get() + used_, p, take);
    used_ += take;
    p += take;
    n -= take;
    if (used_ == cap_) {
      write_now(buf_.get(), used_);
      used_ = 0;
    }
  }
}

void OutputFile::put_whole(const char* p, std::size_t n) {
  if (n < cap_) return put(p, n);  // a small piece is cheaper copied than written alone
  if (failed_ || fd_ < 0) return;
  allocate_for(used_ + n);
  if (!platform::write_all(fd_, buf_.get(), used_, p, n)) fail(errno);
  wrote(used_ + n);
  used_ = 0;
}

void OutputFile::commit() {
  if (kept_) {
    write_now(buf_.get(), used_);
    used_ = 0;
    return;
  }
  if (fd_ < 0) return;
  write_now(buf_.get(), used_);
  used_ = 0;
  if (failed_) return;  // reported already: nothing is committed
  // The blocks allocated past the end are freed; if that fails the file
  // holds them, its bytes as written.
  if (allocated_ > written_) platform::cut_to(fd_, written_);
  fd_ = -1;
  int error = 0;
  if (own_fd_ && !platform::publish_temp(temp_, final_, error)) fail(error);
}

void OutputFile::discard() noexcept {
  platform::drop_temp(temp_);
  fd_ = -1;
}

}  // namespace weavasm
