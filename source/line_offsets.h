// The source line offset index: where each source line begins.
//
// The first time a source file's lines are needed, its text is read and the
// offset of every line start recorded in line_offsets: element k is the
// offset of line k + 1 (carriage returns counted). Line 1 begins at 0, and
// after every line feed a line begins, so the position just after a final
// line feed begins one more, empty, line. Indexing happens once, whichever
// thread asks first; after it the index is only read, by any number of
// threads.
#ifndef WEAVASM_SOURCE_LINE_OFFSETS_H
#define WEAVASM_SOURCE_LINE_OFFSETS_H

#include <cstdint>

#include "index/source_table.h"
#include "io/diagnostics.h"

namespace weavasm {

/// find_line_pos's answer when the file ends before the line begins.
constexpr std::int64_t no_line = -1;

/// How many lines a window shows on each side of the referenced line.
constexpr std::uint32_t context_radius = 3;

/// The first line any window of `file` can need: context_radius lines
/// before its smallest referenced line, never below 1. Final once pass 1 is
/// over; before, it can only go down, and is at most the first line of any
/// published mark's window.
std::uint32_t first_window_line(const SourceFile& file);

/// The messages about the sources, once pass 1 is over, for each referenced
/// file in table order: that it differs from the compiled source (md5), and
/// that it ends before the first line its windows need, when more than one
/// line is missing ("has no line number N", N its first window line).
/// Reads each referenced source (see index_lines). Throws
/// Failure("zptr it->fi") for a referenced record without a source.
void report_sources(SourceTable& files, Diagnostics& diag);

/// Reads `source`'s text and indexes its lines, the first time it is called
/// for the file; safe to call from any thread. Throws what reading it
/// throws (then the next call tries again).
void index_lines(Source& source);

/// How many lines `source` has (the empty line after a final line feed
/// included): at least 1, for an empty file too.
std::uint64_t line_count(Source& source);

/// The offset of `line` (at least 1) in `source`; no_line when the file
/// ends before it begins.
std::int64_t find_line_pos(Source& source, std::uint32_t line);

}  // namespace weavasm

#endif
