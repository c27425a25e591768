#include "io/listing_lines.h"

#include <algorithm>
#include <cstring>

#include "io/failure.h"
#include "io/line_scan.h"

namespace weavasm {

namespace {
// Reads start small and double: a view of one short function reads little
// more than the function, a long stretch is read in large blocks.
constexpr std::size_t first_block = 8 * 1024;
constexpr std::size_t block_size = 256 * 1024;
}  // namespace

ListingLines::ListingLines(const ListingFile& listing, std::int64_t offset, std::int64_t end)
    : listing_(listing), pos_(offset), stop_(std::min(end, listing.size())), buf_(make_buffer(block_size)), block_(first_block) {}

void ListingLines::restart(std::int64_t offset, std::int64_t end) {
  pos_ = offset;
  stop_ = std::min(end, listing_.size());
  next_ = end_ = nullptr;
  block_ = first_block;
}

bool ListingLines::fill() {
  if (pos_ >= stop_) return false;
  const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(block_), stop_ - pos_));
  block_ = std::min(block_ * 2, block_size);
  int error = 0;
  const std::size_t got = listing_.read_at(pos_, buf_.get(), want, error);
  if (error) throw Failure(listing_.name(), platform::describe_error(error));
  if (got != want) throw Failure(listing_.name(), reason::changed);
  pos_ += static_cast<std::int64_t>(got);
  next_ = buf_.get();
  end_ = next_ + got;
  return true;
}

bool ListingLines::next(std::string_view& line) {
  if (next_ == end_ && !fill()) return false;
  const char* nl = static_cast<const char*>(std::memchr(next_, '\n', static_cast<std::size_t>(end_ - next_)));
  if (nl) {
    line = std::string_view(next_, static_cast<std::size_t>(nl - next_));
    next_ = nl + 1;
    return true;
  }
  // The line runs past the block: its end is found first, then the whole
  // line read at once into a buffer of its size, so that a line of any
  // length costs that length once (growing a buffer by doubling would hold
  // up to three times it).
  const std::int64_t start = pos_ - static_cast<std::int64_t>(end_ - next_);
  std::int64_t end = stop_;
  bool has_lf = false;
  while (fill()) {
    nl = static_cast<const char*>(std::memchr(next_, '\n', static_cast<std::size_t>(end_ - next_)));
    if (nl) {
      end = pos_ - static_cast<std::int64_t>(end_ - nl);
      has_lf = true;
      break;
    }
  }
  const std::size_t n = static_cast<std::size_t>(end - start);
  long_.resize(n);
  int error = 0;
  const std::size_t got = listing_.read_at(start, &long_[0], n, error);
  if (error) throw Failure(listing_.name(), platform::describe_error(error));
  if (got != n) throw Failure(listing_.name(), reason::changed);
  line = long_;
  pos_ = end + (has_lf ? 1 : 0);
  next_ = end_ = nullptr;
  return true;
}

std::int64_t span_of_lines(const ListingFile& listing, std::int64_t offset, std::uint64_t lines) {
  ListingLines in(listing, offset, listing.size());
  std::string_view line;
  for (std::uint64_t i = 0; i < lines && in.next(line); ++i) {
  }
  return in.offset() - offset;
}

}  // namespace weavasm
