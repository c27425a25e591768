// The run: the command line, the choice of a job (jobs/jobs.h), and the
// one place where a fatal failure becomes a message and an exit status.
//
// A fatal failure anywhere in the run is thrown as a Failure (a fixed text,
// or a file name, with why where that is known) and caught only here, which
// writes "error: <text>" to the error stream, and with --dwarf5
// "error: <text>: <why>". Anything else that is thrown (in practice memory
// exhaustion) is reported as "unknown". --diff has its own statuses, as
// diff(1) has. Directive diagnostics and short-source notices are not
// fatal: the stages write them and go on.
//
// When the error stream is a terminal, a person reads it: the run shows
// the first 20 diagnostics and counts the rest in one line, its error line
// says why, and a listing read without --dwarf5 that has forms only
// --dwarf5 reads ends with a hint to use it. Anywhere else (a file, a pipe)
// every byte is as it always was.
#ifndef WEAVASM_DRIVER_RUN_H
#define WEAVASM_DRIVER_RUN_H

#include <cstdio>

#include "jobs/options.h"

namespace weavasm {

/// Runs the tool as `main` does, with the command line `argv`: usage text,
/// help and a listing written to standard output go to `out`, every message
/// to `err`. Returns the exit status.
int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const RunHooks& hooks = RunHooks{});

}  // namespace weavasm

#endif
