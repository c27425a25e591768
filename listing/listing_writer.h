// Pass 2: the annotated listing writer.
//
// Copies the input listing to the output listing (every line whole, however
// long, NUL bytes included; only carriage returns are dropped) and, right
// after each line that pass 1 recorded as a LocMark, writes that mark's block
// of "#; " comment lines (block_format.h).
#ifndef WEAVASM_LISTING_LISTING_WRITER_H
#define WEAVASM_LISTING_LISTING_WRITER_H

#include "index/source_table.h"
#include "io/listing_reader.h"
#include "io/output_file.h"

namespace weavasm {

/// Copies `fin` (rewound, end-of-file indicator clear) to `fout` with the
/// blocks of index.loc_marks. `line_buf` holds line_limit + 1 characters and
/// receives the source lines of the windows that need it. Throws
/// Failure(fin.name()) when the listing no longer holds what pass 1 read: a
/// line feed at each mark's line end, and as many bytes in all.
void write_listing(ListingReader& fin, OutputFile& fout, char* line_buf, DirectiveIndex& index);

}  // namespace weavasm

#endif
