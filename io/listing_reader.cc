#include "io/listing_reader.h"

#include <cstring>

#include "io/platform.h"

namespace weavasm {

ListingReader::ListingReader(std::size_t block)
    : cap_(block), buf_(make_buffer(block)), next_(buf_.get()), end_(buf_.get()) {}

ListingReader::~ListingReader() { close(); }

bool ListingReader::open(const char* name) {
  close();
  name_ = name;
  platform::FileInfo info;
  fd_ = platform::open_regular(name, &info);
  id_ = info.id;
  return fd_ >= 0;
}

bool ListingReader::open_stdin() {
  close();
  name_ = "-";
  id_ = platform::FileId{};
  fd_ = platform::anonymous_file();
  if (fd_ < 0) return false;
  bool failed = false;
  for (;;) {
    const std::size_t n = platform::read_some(0, buf_.get(), cap_, failed);
    if (n == 0) break;
    if (!platform::write_all(fd_, buf_.get(), n)) failed = true;
    if (failed) break;
  }
  if (failed) {
    close();
    return false;
  }
  return true;
}

bool ListingReader::open_again(const ListingReader& other) {
  close();
  name_ = other.name_;
  id_ = other.id_;
  fd_ = platform::duplicate(other.fd_);
  return fd_ >= 0;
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
  if (fd_ >= 0 && !failed_) n = platform::read_at(fd_, block_pos_, buf, cap_, failed_);
  else if (fd_ < 0) failed_ = true;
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
