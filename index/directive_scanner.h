// Pass 1: the directive scanner.
//
// Reads the input listing from its first line to its end, numbering every
// physical line (empty ones too, exactly as pass 2 counts them), and records
// the debug-line directives:
// - `.file N "name"` opens the named source file and appends a SourceFile;
// - `.loc F L ...` appends a LocMark when F names a known, real source file.
// A malformed directive costs one diagnostic line and is otherwise ignored;
// the scan never stops before the end of the input. It writes nothing to the
// output listing and reads nothing from the source files it opens.
#ifndef WEAVASM_INDEX_DIRECTIVE_SCANNER_H
#define WEAVASM_INDEX_DIRECTIVE_SCANNER_H

#include <cstdint>

#include "driver/text_stream.h"
#include "driver/text_writer.h"
#include "index/source_table.h"

namespace weavasm {

/// Scans `fin` (at its start) to its end. `line_buf` holds line_limit + 1
/// characters. Diagnostics go to `diag`.
void scan_directives(TextStream& fin, char* line_buf, DirectiveIndex& index, TextWriter& diag);

/// Examines one line as read (cut, carriage returns dropped, NUL-terminated)
/// that carries number `line_no` and ends just before input offset
/// `line_end`; `highest_src_line` is the scan's running maximum.
void scan_line(const char* line, std::uint32_t line_no, std::int64_t line_end, std::uint32_t& highest_src_line,
               DirectiveIndex& index, TextWriter& diag);

}  // namespace weavasm

#endif
