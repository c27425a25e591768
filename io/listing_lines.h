// ListingLines: a stretch of the listing read forward a whole line at a
// time, for the views that show parts of it again after the scan.
//
// A line is handed out whole, however long (it is gathered in a buffer of
// its own when it runs past a block), without its line feed; the stretch's
// last line may lack one. Reads are positioned: several readers of one
// listing keep their own places.
//
// Thread contract: one thread uses a reader.
#ifndef WEAVASM_IO_LISTING_LINES_H
#define WEAVASM_IO_LISTING_LINES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/buffer.h"
#include "io/listing_file.h"

namespace weavasm {

/// `s` without its carriage returns (as the annotated listing copies
/// lines): `s` itself when it has none, else a copy made in `scratch`.
inline std::string_view without_cr(std::string_view s, std::string& scratch) {
  if (s.find('\r') == std::string_view::npos) return s;
  scratch.clear();
  for (char c : s)
    if (c != '\r') scratch.push_back(c);
  return scratch;
}

class ListingLines {
 public:
  /// The lines of `listing` from `offset` (where a line begins) to `end`.
  ListingLines(const ListingFile& listing, std::int64_t offset, std::int64_t end);
  /// Reads on from `offset` to `end` instead, keeping the buffers: a reader
  /// that goes from one stretch to the next allocates once.
  void restart(std::int64_t offset, std::int64_t end);

  /// The next line, valid until the next call; false at the end. Throws
  /// Failure(name, why) when the listing cannot be read or ends early.
  bool next(std::string_view& line);
  /// Where the next line begins.
  std::int64_t offset() const { return pos_ - static_cast<std::int64_t>(end_ - next_); }

 private:
  bool fill();

  const ListingFile& listing_;
  std::int64_t pos_;  // the file offset after the block read last
  std::int64_t stop_;
  Buffer buf_;
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  std::size_t block_;
  std::string long_;  // a line longer than a block
};

/// How many bytes the `lines` lines from `offset` take, their line feeds
/// included (the listing's last line may lack one).
std::int64_t span_of_lines(const ListingFile& listing, std::int64_t offset, std::uint64_t lines);

}  // namespace weavasm

#endif
