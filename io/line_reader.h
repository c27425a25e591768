// The line reader: one text line at a time from a byte stream.
//
// A stream is anything with fill(), data(), avail(), consume() and eof() as
// ListingReader has them.
//
// A line ends at a line feed, which is consumed and not stored. Carriage
// returns are dropped wherever they stand and are not counted. A line longer
// than the limit is cut to its first `limit` characters and the rest of it is
// consumed, so one call always consumes exactly one line and line numbers
// counted one per call match the file. A NUL byte is stored like any other.
//
// Callers test the stream's end-of-file indicator before each call: a file
// that ends with a line feed then yields one final empty line, and an empty
// file yields one empty line.
#ifndef WEAVASM_IO_LINE_READER_H
#define WEAVASM_IO_LINE_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace weavasm {

/// The characters a line buffer holds, the terminating NUL not counted.
constexpr std::uint32_t line_limit = 2048;

/// What read_line_head stores of a line that lies whole in memory, [p, e)
/// without its line feed: at most `limit` characters, carriage returns
/// dropped. Returns how many it stored at `to`.
inline std::size_t store_line_head(char* to, const char* p, const char* e, std::size_t limit = line_limit) {
  const std::size_t len = static_cast<std::size_t>(e - p);
  if (len <= limit && !std::memchr(p, '\r', len)) {
    std::memcpy(to, p, len);
    return len;
  }
  std::size_t n = 0;
  for (; p < e && n < limit; ++p)
    if (*p != '\r') to[n++] = *p;
  return n;
}

/// Reads the start of a line: stores up to `limit` characters in `buf`
/// (without a NUL) and sets `stored`. Returns true when the line's end (its
/// line feed, consumed, or the end of the file) was reached; false when the
/// limit was reached first, leaving the rest of the line unread.
template <class Stream>
bool read_line_head(char* buf, std::uint32_t limit, Stream& in, std::uint32_t& stored) {
  std::uint32_t n = 0;
  while (in.fill()) {
    const char* p = in.data();
    const std::size_t len = in.avail();
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', len));
    const char* stop = nl ? nl : p + len;
    const char* q = p;
    while (q < stop && n < limit) {
      const std::size_t room = limit - n;
      const std::size_t span = static_cast<std::size_t>(stop - q) < room ? static_cast<std::size_t>(stop - q) : room;
      const char* cr = static_cast<const char*>(std::memchr(q, '\r', span));
      const std::size_t take = cr ? static_cast<std::size_t>(cr - q) : span;
      std::memcpy(buf + n, q, take);
      n += static_cast<std::uint32_t>(take);
      q += take;
      if (cr) ++q;  // dropped, not counted
    }
    // Carriage returns right after the limit do not count against it.
    while (q < stop && *q == '\r') ++q;
    if (q < stop) {  // limit reached inside the line
      in.consume(static_cast<std::size_t>(q - p));
      stored = n;
      return false;
    }
    if (nl) {
      in.consume(static_cast<std::size_t>(nl + 1 - p));
      stored = n;
      return true;
    }
    in.consume(len);
  }
  stored = n;
  return true;  // end of file
}

}  // namespace weavasm

#endif
