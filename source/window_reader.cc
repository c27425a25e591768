#include "source/window_reader.h"

#include <cstring>

namespace weavasm {

void WindowRows::add_copy(std::uint64_t line, const char* text, std::size_t len) {
  char* const to = copies_.get() + count_ * line_limit;
  std::memcpy(to, text, len);
  add_view(line, to, len);
}

namespace {

// A plain text (no carriage return, no NUL, no line over the limit): every
// row is the bytes between two cached line starts, and the last line runs to
// the end of the file.
void read_plain_window(SourceFile& file, std::uint32_t start, std::uint32_t end, WindowRows& rows) {
  const std::string_view text = file.fi.text();
  cache_line(file, std::uint64_t{end} + 1);
  const LineOffsets& offs = file.line_offsets;
  const std::uint64_t first = 1;
  const std::uint64_t last = offs.size();
  for (std::uint64_t cur = start; cur <= end; ++cur) {
    const std::int64_t at = offs[cur - first];
    if (cur < last) {
      rows.add_view(cur, text.data() + at, static_cast<std::size_t>(offs[cur + 1 - first] - 1 - at));
      continue;
    }
    rows.add_view(cur, text.data() + at, text.size() - static_cast<std::size_t>(at));
    return;  // the end of the file was met in this line
  }
}

}  // namespace

void read_window(SourceFile& file, std::uint32_t src_line, char* line_buf, WindowRows& rows,
                 ScanProgress* progress) {
  rows.clear();
  const std::uint32_t start = src_line > context_radius ? src_line - context_radius : 1;
  const std::uint32_t end = src_line + context_radius;  // may wrap below start: no rows
  const std::int64_t pos = find_line_pos(file, start);
  if (pos == no_line) {
    // The offset index holds the end of the file for the first window line
    // of a file too short for it, so reading there meets the end at once.
    if (progress) progress->wait_finished();
    if (start == first_window_line(file) && end >= start) rows.add_view(start, "", 0);
    return;
  }
  if (end < start) return;
  if (file.fi.plain()) return read_plain_window(file, start, end, rows);
  SourceCursor fi(file.fi, pos);
  for (std::uint64_t cur = start; cur <= end; ++cur) {
    const std::uint32_t line = static_cast<std::uint32_t>(cur);
    const char* text = nullptr;
    std::size_t text_len = 0;
    if (take_plain_line(fi, line_limit, text, text_len)) {
      rows.add_view(cur, text, text_len);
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
    rows.add_copy(cur, line_buf, len);
    if (!known_final) learn_line_end(file, line, fi.tell(), at_end);
    if (at_end) break;
  }
}

}  // namespace weavasm
