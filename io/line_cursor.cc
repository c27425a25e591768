#include "io/line_cursor.h"

#include "io/platform.h"

namespace weavasm {

LineCursor::LineCursor(int fd, std::int64_t start)
    : p_(nullptr), e_(nullptr), fd_(fd), next_at_(start), ended_(false), buf_(new char[block]) {
  drop_crs();
}

bool LineCursor::refill() {
  if (ended_) return false;
  const std::size_t n = platform::read_at(fd_, next_at_, buf_.get(), block, error_);
  next_at_ += static_cast<std::int64_t>(n);
  p_ = buf_.get();
  e_ = p_ + n;
  // The line ends at its line feed or at a NUL, whichever comes first.
  const char* nl = static_cast<const char*>(std::memchr(p_, '\n', n));
  const char* stop = nl ? nl : e_;
  if (const void* nul = std::memchr(p_, '\0', static_cast<std::size_t>(stop - p_))) stop = static_cast<const char*>(nul);
  if (stop != e_ || n < block) ended_ = true;
  e_ = stop;
  return p_ < e_;
}

}  // namespace weavasm
