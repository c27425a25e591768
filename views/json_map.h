// --json: the map for editors and CI, in one JSON object.
//
//   {"files":[{"name","path","md5","found","stale"}...],
//    "functions":[{"name","mangled","first","last","insns","source":{"file","line"}}...],
//    "lines":[{"asm","file","line"}...]}
//
// "files" lists the file table's records in the order their `.file` lines
// came, then the numbers whose source was not found; a "file" elsewhere is
// a position in it. "path" is where the source was found (null: nowhere, or
// not a file), "md5" the digest the listing records (null: none), "stale"
// whether the source read differs from it. "first" and "last" are listing
// lines, counted from 1; "source" is null for a function without a source
// line. "lines" has one element per instruction attributed to a source
// line, "asm" its listing line. Strings are UTF-8: a byte that is not part
// of a valid sequence is written as U+FFFD.
//
// Thread contract: one thread, once the model is built and the sources read.
#ifndef WEAVASM_VIEWS_JSON_MAP_H
#define WEAVASM_VIEWS_JSON_MAP_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "functions/listing_model.h"
#include "functions/remark_places.h"
#include "index/source_table.h"
#include "views/text_out.h"

namespace weavasm {

/// `s` as a JSON string, quotes included; `in_page`: '<' written as \u003c
/// too, so that no text ends the script element that holds it.
void write_json_string(TextOut& out, std::string_view s, bool in_page = false);
/// The same, appended to a string.
void append_json_string(std::string& out, std::string_view s, bool in_page = false);

/// The map of `functions` (positions in model.functions, in listing order)
/// and of their instructions' lines; with `remarks`, the compiler's remarks
/// too (views/remark_views.h).
void write_json_map(const ListingModel& model, const DirectiveIndex& index, const std::vector<std::size_t>& functions,
                    TextOut& out, const RemarkPlaces* remarks = nullptr);

}  // namespace weavasm

#endif
