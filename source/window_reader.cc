#include "source/window_reader.h"

#include <algorithm>
#include <cstring>

#include "io/prefetch.h"

namespace weavasm {

void WindowRows::add_copy(std::uint64_t line, const char* text, std::size_t len) {
  char* const to = copies_.get() + count_ * line_limit;
  add_cut(line, to, store_line_head(to, text, text + len));
}

void WindowRows::add_from_file(std::uint64_t line, const SourceText& text, std::int64_t at, std::size_t len) {
  char* const to = copies_.get() + count_ * line_limit;
  std::size_t n = 0;
  // A piece at a time, up to the row's end or as many characters as it shows.
  while (len > 0 && n < line_limit) {
    std::size_t got = 0;
    const char* p = pieces_.bytes(text, at, got);
    if (got == 0) break;
    got = std::min(got, len);
    n += store_line_head(to + n, p, p + got, line_limit - n);
    at += static_cast<std::int64_t>(got);
    len -= got;
  }
  add_cut(line, to, n);
}

void WindowRows::add_cut(std::uint64_t line, const char* to, std::size_t n) {
  // As the line reader reads it, up to a NUL, as a C string would print.
  if (const void* nul = std::memchr(to, '\0', n)) n = static_cast<std::size_t>(static_cast<const char*>(nul) - to);
  add_view(line, to, n);
}

namespace {

// row(line, at, len) for each row of lines [start, end] of a text of
// `lines` lines and `size` bytes: a row runs to the next line's start, less
// its line feed; the last line runs to the end of the file, which ends the
// window.
template <class Row>
void for_each_row(const std::int64_t* offs, std::uint64_t start, std::uint64_t end, std::uint64_t lines,
                  std::int64_t size, Row row) {
  for (std::uint64_t cur = start; cur <= end; ++cur) {
    const std::int64_t at = offs[cur - 1];
    const bool last = cur == lines;
    row(cur, at, static_cast<std::size_t>((last ? size : offs[cur] - 1) - at));
    if (last) break;
  }
}

// The rows of a source left in its file: views into one piece where they
// read as their bytes stand and lie in it, copies otherwise.
void read_rows_in_file(const Source& source, std::uint64_t start, std::uint64_t end, std::uint64_t lines,
                       WindowRows& rows) {
  const LineOffsets& offs = source.line_offsets;
  const SourceText& text = source.fi;
  const std::int64_t size = text.file_size();
  if (text.plain()) {
    const std::uint64_t last = std::min(end, lines);
    const std::int64_t from = offs[start - 1];
    const std::size_t span = static_cast<std::size_t>((last == lines ? size : offs[last] - 1) - from);
    std::size_t got = 0;
    const char* p = span ? rows.pieces().bytes(text, from, got) : "";
    if (span <= got) {
      for_each_row(offs.data(), start, end, lines, size, [&](std::uint64_t line, std::int64_t at, std::size_t len) {
        rows.add_view(line, p + (at - from), len);
      });
      return;
    }
  }
  for_each_row(offs.data(), start, end, lines, size,
               [&](std::uint64_t line, std::int64_t at, std::size_t len) { rows.add_from_file(line, text, at, len); });
}

}  // namespace

void read_window(const SourceFile& file, std::uint32_t src_line, std::uint32_t radius, WindowRows& rows) {
  rows.clear();
  const std::uint32_t start = src_line > radius ? src_line - radius : 1;
  const std::uint32_t end = src_line + radius;  // may wrap below start: no rows
  const Source& source = *file.source;
  const std::uint64_t lines = line_count(source);
  if (start > lines) {
    // The offset index holds the end of the file for the first window line
    // of a file too short for it, so reading there meets the end at once:
    // that window shows one empty row.
    if (end >= start && start == first_window_line(file, radius)) rows.add_view(start, "", 0);
    return;
  }
  if (end < start) return;
  if (source.fi.in_file()) return read_rows_in_file(source, start, end, lines, rows);
  const std::string_view text = source.fi.text();
  const std::int64_t size = static_cast<std::int64_t>(text.size());
  const LineOffsets& offs = source.line_offsets;
  if (source.fi.plain()) {
    for_each_row(offs.data(), start, end, lines, size, [&](std::uint64_t line, std::int64_t at, std::size_t len) {
      rows.add_view(line, text.data() + at, len);
    });
  } else {
    for_each_row(offs.data(), start, end, lines, size, [&](std::uint64_t line, std::int64_t at, std::size_t len) {
      rows.add_copy(line, text.data() + at, len);
    });
  }
}

namespace {

// The offsets, then the text, of lines [start, last] of a text of `size`
// bytes whose offsets are `offs` (`count` of them).
void prefetch_lines(const std::int64_t* offs, std::size_t count, const char* text, std::size_t size,
                    std::uint32_t src_line, std::uint32_t radius, WindowPart part) {
  const std::uint64_t start = src_line > radius ? src_line - radius : 1;
  if (start > count) return;
  const std::uint64_t last = std::min<std::uint64_t>(std::uint64_t{src_line} + radius, count);
  if (part == WindowPart::offsets) {
    prefetch(&offs[start - 1]);
    prefetch(&offs[last - 1]);
    return;
  }
  // The text from the window's first line to the start of its last, and a
  // line's worth beyond; a window of long lines is fetched in part.
  constexpr std::size_t line = 64, most = 16 * line;
  const std::size_t from = static_cast<std::size_t>(offs[start - 1]);
  const std::size_t to = std::min({static_cast<std::size_t>(offs[last - 1]) + line, from + most, size});
  for (std::size_t at = from; at < to; at += line) prefetch(text + at);
}

}  // namespace

void prefetch_window(const SourceFile& file, std::uint32_t src_line, std::uint32_t radius, WindowPart part) {
  const Source* source = file.source;
  if (!source) return;
  if (part == WindowPart::source) {
    // Where the offsets and the text are.
    prefetch(&source->line_offsets);
    prefetch(&source->fi);
    return;
  }
  const std::string_view text = source->fi.text();
  prefetch_lines(source->line_offsets.data(), source->line_offsets.size(), text.data(), text.size(), src_line, radius,
                 part);
}

void prefetch_window(const WindowPlace& place, std::uint32_t src_line, std::uint32_t radius, WindowPart part) {
  if (part == WindowPart::source) return;
  prefetch_lines(place.offsets, place.lines, place.text, static_cast<std::size_t>(place.size), src_line, radius, part);
}

std::vector<WindowPlace> window_places(const SourceTable& table) {
  std::vector<WindowPlace> places(table.item_count());
  for (std::size_t i = 0; i < places.size(); ++i) {
    const SourceFile& file = table[i];
    WindowPlace& place = places[i];
    place.name = file.name;
    const Source* source = file.source;
    // The quick way only where read_window would take views of the text.
    if (!source || source->read_error || source->fi.in_file() || !source->fi.plain()) continue;
    const std::string_view text = source->fi.text();
    place.text = text.data() ? text.data() : "";
    place.offsets = source->line_offsets.data();
    place.lines = source->line_offsets.size();
    place.size = static_cast<std::int64_t>(text.size());
  }
  return places;
}

bool read_window_at(const WindowPlace& place, std::uint32_t src_line, std::uint32_t radius, WindowRows& rows) {
  rows.clear();
  const std::uint32_t start = src_line > radius ? src_line - radius : 1;
  const std::uint32_t end = src_line + radius;
  if (!place.text || start > place.lines || end < start) return false;
  for_each_row(place.offsets, start, end, place.lines, place.size,
               [&](std::uint64_t line, std::int64_t at, std::size_t len) { rows.add_view(line, place.text + at, len); });
  return true;
}

bool read_source_line(const SourceFile& file, std::uint32_t src_line, WindowRows& rows, std::string_view& text) {
  if (file.is_builtin || !file.source || file.source->read_error || src_line == 0) return false;
  if (!file.source->referenced || std::uint64_t{src_line} > line_count(*file.source)) return false;
  read_window(file, src_line, 0, rows);
  if (rows.size() == 0) return false;
  const char* t = rows.text(0);
  const std::size_t len = rows.length(0);
  // An empty row's text may be null, which memchr may not be given.
  const void* nul = len ? std::memchr(t, '\0', len) : nullptr;
  text = std::string_view(t, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - t) : len);
  return true;
}

}  // namespace weavasm
