// Clang's YAML record (-fsave-optimization-record): one document per
// remark, in pieces on the pool's threads (see record_reader.h for the
// cut, and what each field becomes). Each document is parsed on its own.
// One written in clang's own layout (its keys one a line, places as
// "{ File: f, Line: 4, Column: 3 }", values plain or quoted on their line,
// printable ASCII) is read by a small reader of that layout alone; any
// other, by libyaml's event parser, which also says what is wrong with a
// malformed one. The two give the same remarks (the fuzz target checks).
// libyaml alone would be the bottleneck: every scalar it gives is a malloc,
// and the tool's one malloc arena serialises its threads on them.
//
// A document is a mapping tagged with its kind (!Passed, !Missed,
// !Failure, !Analysis, !AnalysisFPCommute, !AnalysisAliasing; another tag
// is an error) that has Pass, Name and Function, and may have DebugLoc
// ({File, Line, Column}) and Args (a list of one-key mappings, each with
// an optional DebugLoc beside its key); other keys are passed over. Each
// document must end with its "..." line, as clang writes it: a record cut
// short at a line's end is an error, not fewer remarks.
//
// Thread contract: runs on the pool's caller; the pieces are parsed on any
// of its threads, each with its own parser.
#ifndef WEAVASM_REMARKS_YAML_RECORD_H
#define WEAVASM_REMARKS_YAML_RECORD_H

#include <optional>

#include "remarks/record_input.h"
#include "remarks/remark_set.h"

namespace weavasm {

class WorkerPool;

/// Reads the whole record into `set`, or gives its first error (in record
/// order; `set` is then to be dropped).
std::optional<RecordError> read_yaml_record(const RecordInput& input, WorkerPool& pool, const RecordOptions& options, RemarkSet& set);

}  // namespace weavasm

#endif
