#include "io/listing_reader.h"

#include <cerrno>
#include <cstring>

#include "io/platform.h"

namespace weavasm {

ListingReader::ListingReader(std::size_t block)
    : cap_(block), buf_(make_buffer(block)), next_(buf_.get()), end_(buf_.get()) {}

ListingReader::~ListingReader() { close(); }

bool ListingReader::open(const char* name) {
  close();
  name_ = name;
  fd_ = platform::open_regular(name, &opened_, error_);
  id_ = opened_.id;
  return fd_ >= 0;
}

bool ListingReader::open_stdin() {
  close();
  name_ = "-";
  // The file behind standard input, if it is one: an output must not
  // replace it.
  platform::FileInfo in;
  int ignored = 0;
  id_ = platform::state_of(0, in, ignored) ? in.id : platform::FileId{};
  fd_ = platform::anonymous_file();
  if (fd_ < 0) {
    error_ = errno;
    return false;
  }
  for (;;) {
    const std::size_t n = platform::read_some(0, buf_.get(), cap_, error_);
    if (n == 0) break;
    if (!platform::write_all(fd_, buf_.get(), n)) error_ = errno;
    if (error_) break;
  }
  if (error_ || !platform::state_of(fd_, opened_, error_)) {
    close();
    return false;
  }
  return true;
}

bool ListingReader::open_again(const ListingReader& other) {
  close();
  name_ = other.name_;
  id_ = other.id_;
  opened_ = other.opened_;
  fd_ = platform::duplicate(other.fd_);
  if (fd_ < 0) error_ = errno;
  return fd_ >= 0;
}

bool ListingReader::unchanged() const {
  platform::FileInfo now;
  int ignored = 0;
  return fd_ >= 0 && platform::state_of(fd_, now, ignored) && now.same_state(opened_);
}

void ListingReader::close() {
  platform::close_fd(fd_);
  fd_ = -1;
}

bool ListingReader::refill() {
  if (eof_) return false;
  block_pos_ = tell();
  char* const buf = buf_.get();
  std::size_t n = 0;
  // After a failed read the next one finds the end: a lasting error must end
  // the reading loops as the end of the file does.
  // Positioned reads: a second reader of the same file keeps its own place.
  if (fd_ >= 0 && !error_) n = platform::read_at(fd_, block_pos_, buf, cap_, error_);
  else if (fd_ < 0) error_ = EBADF;
  next_ = buf;
  end_ = buf + n;
  if (n == 0) {
    eof_ = true;
    return false;
  }
  block_has_cr_ = std::memchr(buf, '\r', n) != nullptr;
  return true;
}

}  // namespace weavasm
