// The line reader: one text line at a time from a byte stream.
//
// A stream is a ListingReader or a SourceCursor: anything with fill(),
// data(), avail(), consume(), tell() and eof() as those two have them.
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

/// Consumes the rest of the current line, its line feed included.
template <class Stream>
void skip_line(Stream& in) {
  while (in.fill()) {
    const char* p = in.data();
    const std::size_t len = in.avail();
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', len));
    if (nl) {
      in.consume(static_cast<std::size_t>(nl + 1 - p));
      return;
    }
    in.consume(len);
  }
}

/// Reads one line into `buf` (which holds `limit` + 1 characters), storing at
/// most `limit` characters and a NUL after them.
/// - null `buf` with limit 0: skips one line and stores nothing;
/// - `buf` with limit 0: skips one line and leaves an empty string;
/// - null `buf` with a limit above 0, or a null stream: does nothing.
template <class Stream>
void get_text_line(char* buf, std::uint32_t limit, Stream* in) {
  if ((limit > 0 && !buf) || !in) return;
  if (!buf) return skip_line(*in);
  std::uint32_t n = 0;
  if (!read_line_head(buf, limit, *in, n)) skip_line(*in);
  buf[n] = '\0';
}

/// Skips up to `count` lines as `count` calls of skip_line would, calling
/// `ended(offset)` with the offset after each skipped line feed. Stops early
/// at the end of the file, having consumed the last line (the end-of-file
/// indicator is then set). Returns how many line feeds were skipped.
template <class Stream, class Ended>
std::uint64_t skip_lines(Stream& in, std::uint64_t count, Ended&& ended) {
  std::uint64_t done = 0;
  while (done < count && in.fill()) {
    const char* const p = in.data();
    const char* const e = p + in.avail();
    const std::int64_t base = in.tell();
    const char* q = p;
    while (done < count) {
      const char* nl = static_cast<const char*>(std::memchr(q, '\n', static_cast<std::size_t>(e - q)));
      if (!nl) {
        q = e;
        break;
      }
      q = nl + 1;
      ++done;
      ended(base + (q - p));
    }
    in.consume(static_cast<std::size_t>(q - p));
  }
  return done;
}

/// Takes the next line when it lies whole in the stream's current view and
/// reads exactly as its bytes stand (at most `limit` of them, no carriage
/// return, no NUL): sets `text` and `len` to it and consumes it with its line
/// feed. Otherwise returns false and consumes nothing. The quick path for
/// source lines shown in windows.
template <class Stream>
bool take_plain_line(Stream& in, std::uint32_t limit, const char*& text, std::size_t& len) {
  if (!in.fill()) return false;
  const char* const p = in.data();
  const std::size_t n = in.avail() < std::size_t{limit} + 1 ? in.avail() : std::size_t{limit} + 1;
  const char* nl = static_cast<const char*>(std::memchr(p, '\n', n));
  if (!nl) return false;
  const std::size_t i = static_cast<std::size_t>(nl - p);
  if (std::memchr(p, '\r', i) || std::memchr(p, '\0', i)) return false;
  text = p;
  len = i;
  in.consume(i + 1);
  return true;
}

}  // namespace weavasm

#endif
