#include "io/listing_reader.h"

#include "io/platform.h"

namespace weavasm {

ListingReader::ListingReader(int fd, std::int64_t offset, std::size_t block)
    : fd_(fd), cap_(block ? block : 1), buf_(make_buffer(cap_)), block_pos_(offset), next_(buf_.get()),
      end_(buf_.get()) {}

bool ListingReader::refill() {
  if (eof_) return false;
  block_pos_ = tell();
  char* const buf = buf_.get();
  std::size_t n = 0;
  // After a failed read the next one finds the end: a lasting error must end
  // the reading loops as the end of the file does.
  if (!error_) n = platform::read_at(fd_, block_pos_, buf, cap_, error_);
  next_ = buf;
  end_ = buf + n;
  if (n == 0) {
    eof_ = true;
    return false;
  }
  return true;
}

}  // namespace weavasm
