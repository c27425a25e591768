// The records a run shows the compiler's remarks from (--remarks): found,
// read and placed on a listing's source lines, for the jobs to hand to
// their views.
//
// A side's record is the one given (--remarks=FILE; with --diff the first
// is the older listing's, the second the newer's), else the one the
// compilers write beside the listing (remarks/record_place.h). Whatever
// goes wrong with it is one message, and the run goes on without remarks
// of that side, with its usual status:
//   remarks: no record beside LISTING (STEM.opt.yaml, STEM.c.opt-record.json.gz, ...)
//   remarks: FILE:LINE:COLUMN: WHAT      (a malformed or truncated record)
//   remarks: FILE names no source of LISTING
//
// Thread contract: the calling thread; the read runs its loops on the pool
// (or, for a record much larger than the listing, on a pool of its own).
#ifndef WEAVASM_JOBS_REMARK_INPUT_H
#define WEAVASM_JOBS_REMARK_INPUT_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "compare/comparison.h"
#include "compare/remark_diff.h"
#include "functions/remark_places.h"
#include "io/diagnostics.h"
#include "io/parallel.h"
#include "jobs/options.h"
#include "jobs/session.h"

namespace weavasm {

/// The record of side `side` (0: the listing, or the older; 1: the newer)
/// that `options` name, or the one found beside `listing`; "" with a
/// message when there is none.
std::string remark_record(const RemarkOptions& options, std::size_t side, const Session& session, Diagnostics& diag);

/// The remarks of `session`'s listing (once its pass 1 is done): none
/// unless options.wanted; `by_path` as RemarkPlaces takes it.
RemarkPlaces load_remarks(const RemarkOptions& options, std::size_t side, const Session& session, WorkerPool& pool,
                          const RunHooks& hooks, Diagnostics& diag, bool by_path = true);

/// Both sides' remarks of a comparison, and what changed between them
/// (of the chosen pairs' functions alone, with --function).
struct ComparedRemarks {
  RemarkPlaces older, newer;
  std::unique_ptr<RemarkComparison> changes;
};
/// None unless options.remarks.wanted. Each side's messages begin with its
/// listing's name.
std::unique_ptr<ComparedRemarks> compare_remarks(const Options& options, const Session& older, const Session& newer,
                                                 const Comparison& comparison, WorkerPool& pool, const RunHooks& hooks,
                                                 Diagnostics& diag);

}  // namespace weavasm

#endif
