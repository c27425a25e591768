// --json: the map for editors and CI, in one JSON object.
//
//   {"version":1,
//    "files":[{"name","path","md5","found","stale"}...],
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
// "version" opens every JSON the tool writes (the map, --diff's, --at's):
// the contract's number, doc/weavasm.schema.json, which the tests check
// every output against. A change that removes or renames a field, or
// changes what one means or its type, raises it (json_version below, and
// the schema's "version" with it); a field added is no break.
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

/// The JSON contract's version: raised by a change that breaks a field.
constexpr unsigned json_version = 1;
/// What opens every JSON object the tool writes: `{"version":1,`.
inline std::string_view json_opening() { return "{\"version\":1,"; }

/// `s` as a JSON string, quotes included; `in_page`: '<' written as \u003c
/// too, so that no text ends the script element that holds it.
void write_json_string(TextOut& out, std::string_view s, bool in_page = false);
/// The same, appended to a string.
void append_json_string(std::string& out, std::string_view s, bool in_page = false);

/// The map's "files" array, `"files":[...]`.
void write_json_files(const DirectiveIndex& index, TextOut& out);
/// One element of the map's "functions".
void write_json_function(const Function& f, TextOut& out);
/// One element of the map's "lines".
void write_json_line(const InstructionLine& line, TextOut& out);

/// The map of `functions` (positions in model.functions, in listing order)
/// and of their instructions' lines; with `remarks`, the compiler's remarks
/// too (views/remark_views.h).
void write_json_map(const ListingModel& model, const DirectiveIndex& index, const std::vector<std::size_t>& functions,
                    TextOut& out, const RemarkPlaces* remarks = nullptr);

}  // namespace weavasm

#endif
