#include "io/listing_file.h"

#include <cerrno>

#include "io/buffer.h"

namespace weavasm {

ListingFile::~ListingFile() { platform::close_fd(fd_); }

bool ListingFile::open(const char* name) {
  name_ = name;
  fd_ = platform::open_regular(name, &opened_, error_);
  id_ = opened_.id;
  return fd_ >= 0;
}

bool ListingFile::open_stdin() {
  name_ = "-";
  // The file behind standard input, if there is one: an output must not
  // replace it.
  platform::FileInfo in;
  int ignored = 0;
  id_ = platform::state_of(0, in, ignored) ? in.id : platform::FileId{};
  fd_ = platform::anonymous_file();
  if (fd_ < 0) {
    error_ = errno;
    return false;
  }
  constexpr std::size_t block = 256 * 1024;
  Buffer buf = make_buffer(block);
  for (;;) {
    const std::size_t n = platform::read_some(0, buf.get(), block, error_);
    if (n == 0) break;
    if (!platform::write_all(fd_, buf.get(), n)) error_ = errno;
    if (error_) break;
  }
  if (error_ || !platform::state_of(fd_, opened_, error_)) {
    platform::close_fd(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

bool ListingFile::unchanged(int& error) const {
  platform::FileInfo now;
  if (!platform::state_of(fd_, now, error)) return false;
  // Size and times can miss a file that grew and shrank back within one
  // tick of the clock; a byte past the size cannot hide.
  char probe;
  const bool longer = platform::read_at(fd_, opened_.size, &probe, 1, error) != 0;
  return !error && !longer && now.same_state(opened_);
}

}  // namespace weavasm
