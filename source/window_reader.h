// Reading a mark's window: the source lines from context_radius lines before
// to context_radius lines after the referenced one, as far as the file goes.
//
// Each row is read as the line reader reads it (carriage returns dropped,
// cut at line_limit characters) and ends at its first NUL, as a C string
// would. The window stops after the line during which the end of the file
// was met, and is empty when the file ends before the window begins, with
// one exception: the window that starts at the file's first window line
// (see first_window_line), when the file ends before that line, shows one
// empty row for it. That window is known only once pass 1 is over.
#ifndef WEAVASM_SOURCE_WINDOW_READER_H
#define WEAVASM_SOURCE_WINDOW_READER_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "index/scan_progress.h"
#include "index/source_table.h"
#include "io/line_reader.h"
#include "source/line_offsets.h"

namespace weavasm {

/// The rows of one window. A row's text lies in the source's text where it
/// reads as its bytes stand, and is a copy otherwise; valid until the next
/// read_window with these rows.
class WindowRows {
 public:
  static constexpr std::size_t most = 2 * context_radius + 1;

  WindowRows() : copies_(new char[most * line_limit]) {}

  std::size_t size() const { return count_; }
  /// The source line number of row i.
  std::uint64_t line(std::size_t i) const { return rows_[i].line; }
  const char* text(std::size_t i) const { return rows_[i].text; }
  std::size_t length(std::size_t i) const { return rows_[i].len; }

  // Filled by read_window.
  void clear() { count_ = 0; }
  void add_view(std::uint64_t line, const char* text, std::size_t len) { rows_[count_++] = Row{line, text, len}; }
  void add_copy(std::uint64_t line, const char* text, std::size_t len);

 private:
  struct Row {
    std::uint64_t line;
    const char* text;
    std::size_t len;
  };
  Row rows_[most] = {};
  std::size_t count_ = 0;
  std::unique_ptr<char[]> copies_;  // row i's copy at i * line_limit
};

/// Asks the processor to fetch, ahead of read_window, what the window around
/// `src_line` will need where marks jump between files that are no longer in
/// the caches: first (`text` false) the file's cached line starts, then,
/// once those are at hand, the text they lead to. Reads no file, and does
/// nothing for a file not read yet or lines not cached yet.
inline void prefetch_window(const SourceFile& file, std::uint32_t src_line, bool text) {
#if defined(__GNUC__)
  const std::size_t k = src_line > context_radius ? src_line - context_radius - 1 : 0;  // the first row
  if (k >= file.line_offsets.size()) return;
  if (!text) return __builtin_prefetch(file.line_offsets.data() + k);
  const char* const bytes = file.fi.loaded_data();
  if (!bytes) return;
  const char* const at = bytes + file.line_offsets[k];
  for (int line = 0; line < 6; ++line) __builtin_prefetch(at + 64 * line);  // about seven short rows
#else
  (void)file;
  (void)src_line;
  (void)text;
#endif
}

/// Reads the window around `src_line` of `file` into `rows`, extending the
/// file's line-offset cache as it learns where lines end. `line_buf` holds
/// line_limit + 1 characters (for lines that need the line reader). With
/// `progress`, pass 1 may still be running: a window beyond the end of the
/// file waits until it is over.
void read_window(SourceFile& file, std::uint32_t src_line, char* line_buf, WindowRows& rows,
                 ScanProgress* progress = nullptr);

}  // namespace weavasm

#endif
