/*
 * Cuts lines out of a TextStream block by block, since a line may span several. read_line_head
 * copies the runs between carriage returns and stops at the line's end or the limit; in the second
 * case the caller must finish the line with skip_line, as get_text_line does, or the next read
 * starts in its middle.
 */
#include "driver/line_reader.h"

#include <cstring>

namespace weavasm {

bool read_line_head(char* buf, std::uint32_t limit, TextStream& in, std::uint32_t& stored) {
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
    // With limit 3 and the bytes "ab\rcd\n", "ab" and then "c" are stored, four bytes are consumed
    // and "d\n" stays for skip_line. A line of exactly limit characters does not come here.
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

void skip_line(TextStream& in) {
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

void get_text_line(char* buf, std::uint32_t limit, TextStream* in) {
  if ((limit > 0 && !buf) || !in) return;
  std::uint32_t n = 0;
  if (!buf) {
    skip_line(*in);
    return;
  }
  if (!read_line_head(buf, limit, *in, n)) skip_line(*in);
  buf[n] = '\0';
}

}  // namespace weavasm
