// The run: command line, names, streams, the fixed order of the stages, and
// the one place where a fatal failure becomes a message and an exit status.
//
// A fatal failure anywhere in the run is thrown as a Failure (a fixed text,
// or a file name, with why where that is known) and caught only here, which
// writes "error: <text>" to the error stream, and with --dwarf5
// "error: <text>: <why>". Anything else that is thrown (in practice memory
// exhaustion) is reported as "unknown". --diff (driver/diff_run.h) has its
// own statuses, as diff(1) has. Directive diagnostics and
// short-source notices are not fatal: the stages write them and go on.
#ifndef WEAVASM_DRIVER_RUN_H
#define WEAVASM_DRIVER_RUN_H

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

namespace weavasm {

enum ExitStatus : int {
  exit_ok = 0,       // the listing was written, whatever diagnostics came with it
  exit_failure = 1,  // usage text for a wrong argument count, or an "error:" line
  exit_differ = 1,    // --diff: the listings differ
  exit_trouble = 2,   // --diff: anything went wrong (as diff's status 2)
};

/// Whether the text from the last '.' of `name` is ".ss" or ".s", ignoring
/// the case of the letters A to Z only. False when there is no '.'.
bool has_listing_extension(const char* name);

/// The output listing's name: `in_file` with ".sss" from its last '.' on.
/// Throws Failure("internal: copy of out_file") when there is no '.'.
std::string make_out_name(const char* in_file);

/// What a test may change in a run, and no user can: sizes the run picks
/// for itself, and callbacks between its stages. None changes which code
/// runs.
struct RunHooks {
  /// Threads besides the caller's; -1: as the listing's size and the
  /// processors the process may use say.
  int workers = -1;
  /// The size of the chunks the listing is scanned and copied in; 0: the
  /// run's own.
  std::size_t chunk = 0;
  /// Called once the listing is scanned, before the sources are read.
  std::function<void()> after_scan;
  /// Called once the output is complete, just before it takes its place.
  std::function<void()> before_commit;
};

/// Runs the tool as `main` does, with the command line `argv`: usage text,
/// help and a listing written to standard output go to `out`, every message
/// to `err`. Returns the exit status.
int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const RunHooks& hooks = RunHooks{});

}  // namespace weavasm

#endif
