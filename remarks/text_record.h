// gcc's -fopt-info text (-fopt-info[-all]=FILE): one remark a line,
//   FILE:LINE[:COLUMN]: KIND: MESSAGE
// with KIND optimized, missed or note (passed, missed, analysis). Lines
// without that form are passed over: -fopt-info-all writes dump lines
// among the remarks ("Unit growth for small function inlining: ..."). The
// text names no pass, name or function: those stay empty. Read line by
// line, a block at a time.
//
// Errors: a NUL byte (this is not text), or no remark line in a text that
// is not blank.
//
// Thread contract: runs on one thread.
#ifndef WEAVASM_REMARKS_TEXT_RECORD_H
#define WEAVASM_REMARKS_TEXT_RECORD_H

#include <optional>
#include <string_view>

#include "remarks/record_input.h"
#include "remarks/remark_piece.h"
#include "remarks/remark_set.h"

namespace weavasm {

/// Reads the whole record into `set`, or gives its first error.
std::optional<RecordError> read_text_record(const RecordInput& input, RemarkSet& set);

/// Reads one line (without its line feed) into `piece` when it is a remark
/// line; false when it is not.
bool read_text_line(std::string_view line, RemarkPiece& piece, std::string& scratch);

}  // namespace weavasm

#endif
