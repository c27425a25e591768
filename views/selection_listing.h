// --function: the annotated listing of a selection, as the whole listing's
// annotation shows those lines, after a first line that says what it is.
// A data range is preceded by the line that began its section, unless the
// range before it had the same.
//
// Thread contract: one thread, once the sources the ranges name are read.
#ifndef WEAVASM_VIEWS_SELECTION_LISTING_H
#define WEAVASM_VIEWS_SELECTION_LISTING_H

#include <cstdint>
#include <string>
#include <vector>

#include "functions/selection.h"
#include "index/source_table.h"
#include "io/listing_file.h"
#include "io/output_file.h"
#include "listing/listing_writer.h"

namespace weavasm {

/// The first line of a selection of the listing `name`.
std::string selection_title(const std::string& name);

/// Writes the annotated `ranges` of `listing`, a listing of `lines` lines;
/// in colour (views/text_style.h) when `color`.
void write_selection(const ListingFile& listing, std::uint64_t lines, const DirectiveIndex& index,
                     const std::vector<LineRange>& ranges, const ListingOptions& options, OutputFile& out,
                     bool color = false);

}  // namespace weavasm

#endif
