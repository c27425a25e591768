// The source line offset index: where each source line begins.
//
// Once the listing is scanned, each referenced source is read (read_source)
// and the offset of every line start recorded in line_offsets: element k is
// the offset of line k + 1 (carriage returns counted). Line 1 begins at 0,
// and after every line feed a line begins, so the position just after a
// final line feed begins one more, empty, line.
//
// Thread contract: read_source may run for different sources at once, each
// on its own thread; after that stage the offsets are only read, by any
// number of threads.
#ifndef WEAVASM_SOURCE_LINE_OFFSETS_H
#define WEAVASM_SOURCE_LINE_OFFSETS_H

#include <cstdint>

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
