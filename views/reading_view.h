// --view: the listing for reading, not assembling.
//
// Of the lines in the ranges shown, it keeps
//   - instructions, each source line's text before the instructions
//     attributed to it, as "# FILE:LINE: TEXT", once for each run of them
//     (again where a function begins, or the line changes);
//   - labels of functions, numeric labels (1:), and labels an instruction
//     or data names;
//   - data directives under a label it keeps, directives that name a
//     numeric label (.long 1b), and `.set`/`=` aliases of used names;
//   - everything from a #APP line to its #NO_APP, as it stands;
// and drops other directives, other labels, comments and blank lines,
// unless told to keep a kind. Carriage returns are dropped, as in the
// annotated listing.
//
// Thread contract: one thread, once the model is built (with its symbols)
// and the sources the ranges name are read.
#ifndef WEAVASM_VIEWS_READING_VIEW_H
#define WEAVASM_VIEWS_READING_VIEW_H

#include <vector>

#include "functions/listing_model.h"
#include "functions/selection.h"
#include "index/source_table.h"
#include "io/listing_file.h"
#include "views/text_out.h"

namespace weavasm {

struct ViewOptions {
  bool keep_directives = false;
  bool keep_labels = false;
  bool keep_comments = false;
};

/// Writes the view of `ranges` of `listing`.
void write_view(const ListingFile& listing, const ListingModel& model, const DirectiveIndex& index,
                const std::vector<LineRange>& ranges, const ViewOptions& options, TextOut& out);

}  // namespace weavasm

#endif
