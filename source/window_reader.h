// Reading a mark's window: the source lines from `radius` lines before to
// `radius` lines after the referenced one (at most context_radius), as far
// as the file goes.
//
// Each row is read as the line reader reads it (carriage returns dropped,
// cut at line_limit characters) and ends at its first NUL, as a C string
// would. The window stops after the line during which the end of the file
// was met, and is empty when the file ends before the window begins, with
// one exception: the window that starts at the file's first window line
// (see first_window_line), when the file ends before that line, shows one
// empty row for it.
//
// A source left in its file is read where its windows are: rows keep the
// pieces of it they last read (io/file_pieces.h), and a failure to read
// one throws as reading the source would.
//
// Thread contract: any number of threads may read windows at once, each
// with its own rows, once the sources are read (source/line_offsets.h).
#ifndef WEAVASM_SOURCE_WINDOW_READER_H
#define WEAVASM_SOURCE_WINDOW_READER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "index/source_table.h"
#include "io/file_pieces.h"
#include "io/line_reader.h"
#include "source/line_offsets.h"

namespace weavasm {

/// The rows of one window. A row's text lies in the source's text (or a
/// piece of its file) where it reads as its bytes stand, and is a copy
/// otherwise; valid until the next read_window with these rows.
class WindowRows {
 public:
  static constexpr std::size_t most = 2 * context_radius + 1;

  /// `piece`: the size of the pieces of sources left in their files read
  /// at a time.
  explicit WindowRows(std::size_t piece = FilePieces::default_piece)
      : copies_(new char[most * line_limit]), pieces_(piece) {}

  std::size_t size() const { return count_; }
  /// The source line number of row i.
  std::uint64_t line(std::size_t i) const { return rows_[i].line; }
  const char* text(std::size_t i) const { return rows_[i].text; }
  std::size_t length(std::size_t i) const { return rows_[i].len; }

  // Filled by read_window: a row that reads as its bytes stand, or one to
  // be read as the line reader does.
  void clear() { count_ = 0; }
  void add_view(std::uint64_t line, const char* text, std::size_t len) { rows_[count_++] = Row{line, text, len}; }
  void add_copy(std::uint64_t line, const char* text, std::size_t len);
  /// add_copy of the `len` bytes at `at` in `text`'s file, read only as far
  /// as the row shows.
  void add_from_file(std::uint64_t line, const SourceText& text, std::int64_t at, std::size_t len);
  FilePieces& pieces() { return pieces_; }

 private:
  // The copy of `n` bytes at `to`, up to its first NUL, as a row.
  void add_cut(std::uint64_t line, const char* to, std::size_t n);

  struct Row {
    std::uint64_t line;
    const char* text;
    std::size_t len;
  };
  Row rows_[most] = {};
  std::size_t count_ = 0;
  std::unique_ptr<char[]> copies_;  // row i's copy at i * line_limit
  FilePieces pieces_;
};

/// Reads the window of `radius` around `src_line` of `file` (whose source is
/// read) into `rows`.
void read_window(const SourceFile& file, std::uint32_t src_line, std::uint32_t radius, WindowRows& rows);

/// Where a record's windows are read from, for the blocks' quick way: the
/// text and line offsets of a source held whole that reads as its bytes
/// stand, and the record's name. A block then finds its window with one
/// load, where the record and then its source are two more, each a wait
/// where windows are all over many sources.
struct WindowPlace {
  const char* text = nullptr;  // null: the window is read through the record
  const std::int64_t* offsets = nullptr;
  std::uint64_t lines = 0;
  std::int64_t size = 0;
  std::string_view name;  // the record's, as blocks show it
};

/// The place of every record of `table`, by its position; once the sources
/// are read. Valid while the table and its sources are.
std::vector<WindowPlace> window_places(const SourceTable& table);

/// read_window by a record's place: the same rows, and true, where the
/// place has text and the window lies in the file; false, with the rows
/// cleared, otherwise (read_window reads those).
bool read_window_at(const WindowPlace& place, std::uint32_t src_line, std::uint32_t radius, WindowRows& rows);

/// What prefetch_window asks for, each once the one before it is near: the
/// file's source, the window's line offsets, its text.
enum class WindowPart { source, offsets, text };

/// Hints that read_window will soon read this window's `part`, so that the
/// windows of marks all over many sources are fetched side by side. Reads
/// only what read_window would; a window past the file's end asks nothing.
void prefetch_window(const SourceFile& file, std::uint32_t src_line, std::uint32_t radius, WindowPart part);

/// prefetch_window by a record's place (one with text): its source is
/// asked for by asking for the place.
void prefetch_window(const WindowPlace& place, std::uint32_t src_line, std::uint32_t radius, WindowPart part);

/// The text of line `src_line` of `file`, as a window of it shows it (up
/// to its first NUL), in `text`: valid as the rows are. False when the
/// file has no source that was read, or no such line.
bool read_source_line(const SourceFile& file, std::uint32_t src_line, WindowRows& rows, std::string_view& text);

}  // namespace weavasm

#endif
