// Pass 1: the directive scanner.
//
// Reads the input listing from its first line to its end, numbering every
// physical line (empty ones too, exactly as pass 2 counts them), and records
// the debug-line directives:
// - `.file N "name"` checks that the named source file can be read and
//   appends a SourceFile;
// - `.loc F L ...` appends a LocMark when F names a known, real source file.
// A malformed directive costs one diagnostic line and is otherwise ignored;
// the scan never stops before the end of the input. It writes nothing to the
// output listing and reads nothing from the source files.
#ifndef WEAVASM_INDEX_DIRECTIVE_SCANNER_H
#define WEAVASM_INDEX_DIRECTIVE_SCANNER_H

#include <cstdint>

#include "index/source_table.h"
#include "io/diagnostics.h"
#include "io/listing_reader.h"

namespace weavasm {

/// What a listing line is, as far as pass 1 cares.
enum class Directive { none, file, loc };

/// Classifies the text of a line as the line reader delivers it, [text, end)
/// (a NUL also ends it): the directive it begins with after white space, if
/// any, and where that directive's operand starts.
Directive classify_directive(const char* text, const char* end, const char*& operand);

/// Examines one line as read (cut, carriage returns dropped, NUL-terminated)
/// that carries number `line_no` and ends just before input offset
/// `line_end`; `highest_src_line` is the scan's running maximum. The way
/// every line goes when it is not settled in the block it lies in.
void scan_line(const char* line, std::uint32_t line_no, std::int64_t line_end, std::uint32_t& highest_src_line,
               DirectiveIndex& index, Diagnostics& diag);

/// Scans `fin` (at its start) to its end. `line_buf` holds line_limit + 1
/// characters. Diagnostics go to `diag`.
void scan_directives(ListingReader& fin, char* line_buf, DirectiveIndex& index, Diagnostics& diag);

}  // namespace weavasm

#endif
