// The source line offset index: where each source line begins.
//
// Once the listing is scanned, each referenced source is read (read_source)
// and the offset of every line start recorded in line_offsets: element k is
// the offset of line k + 1 (carriage returns counted). Line 1 begins at 0,
// and after every line feed a line begins, so the position just after a
// final line feed begins one more, empty, line.
//
// A large source is read and indexed in blocks instead (SourceBlocks), its
// blocks on several threads at once.
//
// Thread contract: read_source may run for different sources at once, each
// on its own thread; a SourceBlocks' read and index for different blocks at
// once, between the calls its comments name. After that stage the offsets
// are only read, by any number of threads.
#ifndef WEAVASM_SOURCE_LINE_OFFSETS_H
#define WEAVASM_SOURCE_LINE_OFFSETS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "index/source_table.h"
#include "io/diagnostics.h"

namespace weavasm {

/// find_line_pos's answer when the file ends before the line begins.
constexpr std::int64_t no_line = -1;

/// How many lines a window shows on each side of the referenced line, at
/// most and unless told otherwise (--context).
constexpr std::uint32_t context_radius = 3;

/// The first line any window of `file` can need: `radius` lines before its
/// smallest referenced line, never below 1.
std::uint32_t first_window_line(const SourceFile& file, std::uint32_t radius);

/// Reads `source`'s text and indexes its lines; only the text of its
/// shown_lines where it names some (SourceText::load_lines). Throws what
/// reading it throws.
void index_lines(Source& source);

/// index_lines, keeping what it throws in source.read_error, to be raised
/// at the source's turn in report_sources.
void read_source(Source& source) noexcept;

/// Bytes a source's block has: a source of two blocks or more is read in
/// blocks, unless only some of its lines are read.
constexpr std::size_t source_block = std::size_t{4} << 20;

/// index_lines for a large source, a block at a time: read(i) for every
/// block, then settle(), then index(i) for every block when settle says so.
/// The constructor and settle throw what reading the source throws; read
/// and index never throw.
class SourceBlocks {
 public:
  /// Whether `source` is read so, in blocks of `block` bytes.
  static bool wanted(const Source& source, std::size_t block);

  SourceBlocks(Source& source, std::size_t block);
  std::size_t count() const { return facts_.size(); }
  void read(std::size_t i) { source_.fi.read_block(i, facts_[i]); }
  /// Once every block is read. Returns false when the offsets are made
  /// already: the text was cut (an overlong line), and is indexed whole.
  bool settle();
  void index(std::size_t i);

 private:
  Source& source_;
  std::vector<SourceText::BlockFacts> facts_;
  std::vector<std::uint64_t> before_;  // the line feeds before each block
  std::size_t block_;
};

/// The messages about the sources, once they are read, for each referenced
/// record in table order: a failure to read its source (thrown), that it
/// differs from the compiled source (md5), and that it ends before the
/// first line its windows need, when more than one line is missing ("has no
/// line number N", N its first window line, for windows of `radius`).
/// Throws Failure("zptr it->fi") for a referenced record without a source.
/// Records whose sources were not read (a view that shows only part of the
/// listing reads only what it shows) are passed over.
void report_sources(SourceTable& files, Diagnostics& diag, std::uint32_t radius);

/// How many lines `source` has (the empty line after a final line feed
/// included): at least 1, for an empty file too.
std::uint64_t line_count(const Source& source);

/// The offset of `line` (at least 1) in `source`; no_line when the file
/// ends before it begins.
std::int64_t find_line_pos(const Source& source, std::uint32_t line);

}  // namespace weavasm

#endif
