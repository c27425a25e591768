// --at FILE:LINE and --at-asm N: the questions an editor asks of a listing.
//
// --at: the instructions of one source line, and the functions around it:
// those with instructions from the line; where none has any (a blank line,
// a brace with no code), the function whose instructions from FILE span
// the line most narrowly. A file is the listing's when its found source is
// the same file as FILE (by identity), or, for one not found, when its name
// is FILE or ends in "/FILE".
//
// --at-asm: the source line of one listing line, and the function it lies
// in.
//
// Both answer as a view (the functions' view, --at's instructions marked)
// or as JSON, one object of the same shape as the map:
//
//   {"version":1,"at":{"file","line"} or {"asm"},
//    "files":[...], "functions":[...], "lines":[{"asm","file","line"}...],
//    "view":[{"text","asm","file","line"}...]}
//
// "functions" are the functions around (or --function's), "lines" the
// instructions asked for, in them; "view", with --view, is the view of
// those functions a line at a time: its text exactly as --view writes it
// (without --at's marks), the listing line it copies and the source line it
// belongs to (null: none), so that an editor shows the text and follows the
// lines without reading any text of its own.
//
// Thread contract: one thread, once the model (with every instruction's
// line, and symbols for the view) is built.
#ifndef WEAVASM_VIEWS_AT_QUERY_H
#define WEAVASM_VIEWS_AT_QUERY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "functions/listing_model.h"
#include "functions/selection.h"
#include "index/source_table.h"
#include "io/listing_file.h"
#include "views/reading_view.h"
#include "views/text_out.h"

namespace weavasm {

/// --at's FILE:LINE, split at its last ':'. False when LINE is not a
/// number from 1 or FILE is empty.
bool parse_source_at(const std::string& text, std::string& file, std::uint32_t& line);

/// The positions of the file table's records that are `file`.
std::vector<std::uint32_t> records_of(const DirectiveIndex& index, const std::string& file);

/// What a question finds: functions (positions in the model, in listing
/// order) and instructions (their lines and sources, in listing order).
struct AtAnswer {
  std::vector<std::size_t> functions;
  std::vector<InstructionLine> lines;
  /// The instructions' listing lines alone, ascending (the view's marks).
  std::vector<std::uint64_t> marked() const;
};

/// --at: the instructions of `line` of the records `files`, in `within`
/// (positions of functions; null: the functions around the line).
AtAnswer answer_at(const ListingModel& model, const std::vector<std::uint32_t>& files, std::uint32_t line,
                   const std::vector<std::size_t>* within);

/// --at-asm: listing line `n`, with its source line when it is an
/// instruction that has one, and the function it lies in.
AtAnswer answer_at_asm(const ListingModel& model, std::uint64_t n);

/// What the JSON says was asked: the file and line of --at, or the
/// listing line of --at-asm (file empty).
struct AtQuestion {
  std::string file;
  std::uint32_t line = 0;
  std::uint64_t asm_line = 0;
};

/// The answer as JSON; with `view_title` not null, the view of the
/// answer's functions (their `ranges`) too, its first line that title.
void write_at_json(const ListingFile& listing, const ListingModel& model, const DirectiveIndex& index,
                   const AtQuestion& question, const AtAnswer& answer, const std::vector<LineRange>& ranges,
                   const ViewOptions& keep, const std::string* view_title, TextOut& out);

/// --at-asm as text: "FILE:LINE: TEXT" (the source line's text, when it is
/// there), or "??:0" for a line without one.
void write_at_asm_text(const DirectiveIndex& index, const AtAnswer& answer, TextOut& out);

}  // namespace weavasm

#endif
