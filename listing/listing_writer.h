// Pass 2: the annotated listing writer.
//
// Copies the input listing to the output listing (every line whole, however
// long, NUL bytes included; only carriage returns are dropped) and, right
// after each line that pass 1 recorded as a LocMark, writes that mark's block
// of "#; " comment lines: a header naming the source file and line, then the
// source text from context_radius lines before to context_radius lines after
// the referenced line, as far as the file goes.
#ifndef WEAVASM_LISTING_LISTING_WRITER_H
#define WEAVASM_LISTING_LISTING_WRITER_H

#include "driver/text_stream.h"
#include "driver/text_writer.h"
#include "index/source_table.h"

namespace weavasm {

/// The prefix of every line the tool adds.
constexpr const char* comment_prefix = "#; ";

/// Copies `fin` (rewound, end-of-file indicator clear) to `fout` with the
/// blocks of index.loc_marks. `line_buf` holds line_limit + 1 characters and
/// receives the source lines of the windows that need it.
void write_listing(TextStream& fin, TextWriter& fout, char* line_buf, DirectiveIndex& index);

}  // namespace weavasm

#endif
