// The source line offset index: where each source line begins.
//
// Every SourceFile keeps, in line_offsets, the byte offsets at which its
// lines begin, from line 1 on and as far as some window has needed: element
// k is the offset of line k + 1 (carriage returns counted). Line 1 begins at
// 0, and the position just after a final line feed begins one more, empty,
// line. The cache only grows at its end, and each stretch of a file is read
// into it at most once. Only pass 2 uses it, and, once both passes are over,
// the report on the sources.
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
/// over.
std::uint32_t first_window_line(const SourceFile& file);

/// The messages about the sources, once pass 1 is over, for each referenced
/// file in table order: that it differs from the compiled source (md5), and
/// that it ends before the first line its windows need, when more than one
/// line is missing ("has no line number N", N its first window line).
/// Throws Failure("zptr it->fi") for a referenced record without a text.
void report_sources(SourceTable& files, Diagnostics& diag);

/// The offset of `line` (at least 1) in `file`, reading forward and
/// extending the cache when the line lies beyond it; no_line when the file
/// ends first.
std::int64_t find_line_pos(SourceFile& file, std::uint32_t line);

/// Extends the cache, reading forward, until it holds `line` or the file
/// ends. Returns whether it holds `line`.
bool cache_line(SourceFile& file, std::uint64_t line);

/// The cached offset of `line`, or no_line when it is not cached.
std::int64_t cached_line_pos(const SourceFile& file, std::uint32_t line);

/// Tells the cache what a reader found at the end of `line`: the next line
/// begins at `next`, or (`at_end`) the file ended. Only extends the cache when
/// `line` is its last line.
void learn_line_end(SourceFile& file, std::uint32_t line, std::int64_t next, bool at_end);

}  // namespace weavasm

#endif
