// The line reader: one text line at a time from a TextStream.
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
#ifndef WEAVASM_DRIVER_LINE_READER_H
#define WEAVASM_DRIVER_LINE_READER_H

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver/text_stream.h"

namespace weavasm {

/// The characters a line buffer holds, the terminating NUL not counted.
constexpr std::uint32_t line_limit = 2048;

/// Reads one line into `buf` (which holds `limit` + 1 characters), storing at
/// most `limit` characters and a NUL after them.
/// - null `buf` with limit 0: skips one line and stores nothing;
/// - `buf` with limit 0: skips one line and leaves an empty string;
/// - null `buf` with a limit above 0, or a null stream: does nothing.
void get_text_line(char* buf, std::uint32_t limit, TextStream* in);

/// Reads the start of a line: stores up to `limit` characters in `buf`
/// (without a NUL) and sets `stored`. Returns true when the line's end (its
/// line feed, consumed, or the end of the file) was reached; false when the
/// limit was reached first, leaving the rest of the line unread.
bool read_line_head(char* buf, std::uint32_t limit, TextStream& in, std::uint32_t& stored);

/// Consumes the rest of the current line, its line feed included.
void skip_line(TextStream& in);

/// Skips up to `count` lines as `count` calls of skip_line would, calling
/// `ended(offset)` with the offset after each skipped line feed. Stops early
/// at the end of the file, having consumed the last line (the end-of-file
/// indicator is then set). Returns how many line feeds were skipped.
template <class Ended>
std::uint64_t skip_lines(TextStream& in, std::uint64_t count, Ended&& ended) {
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

/// Takes the next line when it lies whole in the stream's current block and
/// reads exactly as its bytes stand (at most `limit` of them, no carriage
/// return, no NUL): sets `text` and `len` to it and consumes it with its line
/// feed. Otherwise returns false and consumes nothing. The quick path for
/// source lines shown in windows.
inline bool take_plain_line(TextStream& in, std::uint32_t limit, const char*& text, std::size_t& len) {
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

/// Calls `on_line(start, end)` for every line that ends in [p, e) (`end` is
/// its line feed), in order, and returns the start of the unfinished rest.
/// Listing lines are short: finding their ends a word (or vector) at a time
/// and walking the bits costs far less than a memchr call per line.
template <class OnLine>
const char* for_each_line(const char* p, const char* e, OnLine&& on_line) {
  const char* start = p;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  for (; e - p >= 16; p += 16) {
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lf)));
    while (mask) {
      const char* nl = p + __builtin_ctz(mask);
      on_line(start, nl);
      start = nl + 1;
      mask &= mask - 1;
    }
  }
#endif
  for (;;) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)));
    if (!nl) return start;
    on_line(start, nl);
    start = p = nl + 1;
  }
}

}  // namespace weavasm

#endif
