// The compiler's remarks in the annotated listing: each source line's
// remarks as "#; remark: ..." lines inside one block of that line, before
// its closing line, so that they stay comments and the listing still
// assembles to the same object.
//
// The block is the first, in listing order, of a mark of that source line
// (among the lines of `ranges`, for a selection): a loop's remarks stand
// once, where its code begins, and not at every `.loc` of its line. A
// line without a mark gets no remarks here.
//
// Thread contract: one thread, once the index and the places are complete.
#ifndef WEAVASM_LISTING_REMARK_NOTES_H
#define WEAVASM_LISTING_REMARK_NOTES_H

#include <vector>

#include "functions/remark_places.h"
#include "functions/selection.h"
#include "index/source_table.h"
#include "listing/listing_writer.h"

namespace weavasm {

/// The notes for the marks of `index` (of those in `ranges` when given),
/// in mark order.
std::vector<MarkNote> remark_notes(const RemarkPlaces& places, const DirectiveIndex& index,
                                   const std::vector<LineRange>* ranges = nullptr);

}  // namespace weavasm

#endif
