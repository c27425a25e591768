#include "source/window_reader.h"

#include <cstring>

namespace weavasm {

void WindowRows::add(std::uint64_t line, const char* text, std::size_t len) {
  std::memcpy(text_.get() + count_ * line_limit, text, len);
  rows_[count_++] = Row{line, len};
}

void read_window(SourceFile& file, std::uint32_t src_line, char* line_buf, WindowRows& rows) {
  rows.clear();
  const std::uint32_t start = src_line > context_radius ? src_line - context_radius : 1;
  const std::uint32_t end = src_line + context_radius;  // may wrap below start: no rows
  const std::int64_t pos = find_line_pos(file, start);
  if (pos == no_line) return;
  SourceCursor fi(file.fi, pos);
  for (std::uint64_t cur = start; cur <= end; ++cur) {
    const std::uint32_t line = static_cast<std::uint32_t>(cur);
    const char* text = nullptr;
    std::size_t text_len = 0;
    if (take_plain_line(fi, line_limit, text, text_len)) {
      rows.add(cur, text, text_len);
      learn_line_end(file, line, fi.tell(), false);
      continue;
    }
    const bool known_final = file.last_line_is_final && cached_line_pos(file, line + 1) == no_line &&
                             cached_line_pos(file, line) != no_line;
    std::uint32_t stored = 0;
    bool at_end = false;
    if (read_line_head(line_buf, line_limit, fi, stored)) {
      at_end = fi.eof();
    } else if (known_final) {
      at_end = true;  // the rest of the line runs to the end of the file
    } else {
      // Jump over the rest of a long line when the cache knows where the
      // next one begins; read through it otherwise.
      const std::int64_t next = cached_line_pos(file, line + 1);
      if (next != no_line) fi.seek(next);
      else skip_line(fi);
      at_end = fi.eof();
    }
    // The text ends at a NUL, as a C string would.
    const void* nul = std::memchr(line_buf, '\0', stored);
    const std::size_t len = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - line_buf) : stored;
    rows.add(cur, line_buf, len);
    if (!known_final) learn_line_end(file, line, fi.tell(), at_end);
    if (at_end) break;
  }
}

}  // namespace weavasm
