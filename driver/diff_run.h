// --diff: two listings of one program compared, function by function and
// source line by source line (compare/function_diff.h), written as hunks,
// a table of sizes (--diff-stat) or JSON.
//
// The stages: each listing scanned with its model (the older one without
// looking for its sources: its lines are compared, not its text), the newer
// side's sources read, then the pairs of functions compared in parallel and
// written in order. Exit status as diff's: 0 the same, 1 different, 2
// trouble (after an "error:" line).
#ifndef WEAVASM_DRIVER_DIFF_RUN_H
#define WEAVASM_DRIVER_DIFF_RUN_H

#include <cstdio>

#include "driver/command_line.h"
#include "driver/run.h"

namespace weavasm {

int run_diff(const Options& options, std::FILE* out, std::FILE* err, const RunHooks& hooks);

}  // namespace weavasm

#endif
