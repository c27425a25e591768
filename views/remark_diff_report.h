// A comparison's changed remarks (compare/remark_diff.h), shown: after each
// function's hunk in the text, as a table of counts after --diff-stat's,
// as the "remarks" array of the comparison's JSON, and as lines for its
// page.
//
// A function whose remarks changed is one hunk, each line's changes
// under its heading (its text from the newer side's source, as a hunk
// has it):
//
//   @@ scale(float*, float const*, int) @@  -5 +3 remarks
//   v.c:8   for (int i = 0; i < n; ++i)
//   ~remark: loop-vectorize: vectorized loop (...) → missed: loop not vectorized
//   -remark: loop-unroll: unrolled loop by a factor of 2 with run-time trip count
//   +remark: missed: ...
//
// "-" a remark that went, "+" one that came, "~" a changed pair: the same
// pass's remark before and after "→" (its kind said where it is not
// passed). The counts in the heading are the function's remarks on each
// side. Remarks no function of either listing claims are under
// "@@ (no function) @@".
//
// The table (--diff-stat), after the instructions' and a blank line:
//
//   OLD  NEW  DELTA  REMARKS
//     5    3     -2  scale(float*, float const*, int)
//     2    0     -2    v.c:8
//    40   38     -2  total
//
// The JSON: "remarks":[{"function","file","line","old","new"}], each
// change with its remark on each side (null where it has none), a remark
// as {"column","kind","pass","name","message","inlined"} ("inlined" as in
// the map's remarks).
//
// Thread contract: one thread, once the newer side's sources are read.
#ifndef WEAVASM_VIEWS_REMARK_DIFF_REPORT_H
#define WEAVASM_VIEWS_REMARK_DIFF_REPORT_H

#include <string>

#include "compare/remark_diff.h"
#include "views/diff_report.h"
#include "views/html_page.h"
#include "views/text_out.h"

namespace weavasm {

/// Appends the hunk of `function`'s changed remarks.
void write_remark_hunk(const RemarkComparison& comparison, const FunctionRemarks& function,
                       const DiffSetting& setting, std::string& out);

/// Appends to `out` the hunk of the pair's function's changed remarks, if
/// any; for a pair without functions (FunctionPair{}), the hunks of the
/// remarks no function of the listings claims.
void write_remark_hunks(const RemarkComparison& comparison, const FunctionPair& pair, const DiffSetting& setting,
                        OutputFile& out);

/// Every changed remark on the comparison's page.
void add_remark_changes(const RemarkComparison& comparison, DiffPage& page);

/// The line of a change, as the hunk shows it ("-remark: ...").
std::string remark_change_line(const RemarkComparison& comparison, const RemarkChange& change);

/// The table of changed remarks' counts.
void write_remark_stat(const RemarkComparison& comparison, const DiffSetting& setting, TextOut& out);

/// The JSON's "remarks" member, with a comma before it.
void write_remark_json(const RemarkComparison& comparison, const DiffSetting& setting, TextOut& out);

}  // namespace weavasm

#endif
