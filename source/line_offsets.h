// The source line offset index: where each source line begins.
//
// Every referenced SourceFile keeps, in line_offsets, the byte offsets of
// consecutive lines from first_src_line on. Invariant, once seeded: element k
// is the offset (carriage returns counted) of line first_src_line + k; line 1
// begins at 0, and the position just after a final line feed begins one more,
// empty, line. The cache only grows at its end, and each stretch of a file is
// read into it at most once.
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

/// Between the passes: gives every referenced file a one-element cache at the
/// first line any of its windows can need (context_radius lines before its
/// smallest referenced line, never below 1), skipping the lines before it
/// once. A file too short for that is reported on `diag` when more than one
/// line was still missing.
void seed_line_offsets(SourceTable& files, Diagnostics& diag);

/// The offset of `line` in `file`, reading forward and extending the cache
/// when the line lies beyond it; no_line when the file ends first. `line`
/// must not be below first_src_line, and the cache must be seeded.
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
