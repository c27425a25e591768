// --launch: weavasm as a compiler launcher (CMake's <LANG>_COMPILER_LAUNCHER,
// CC="weavasm --launch -- gcc").
//
// The build's command runs first, as it was given, with the build's
// standard streams; its status is the run's (a compiler ended by a signal
// ends this process by the same signal). When it succeeded and was the
// compile of one source to an object (compiler/compile_command.h), the
// same compile is made again to a listing in a private scratch directory,
// quietly, and the listing annotated (with --dwarf5 and the options given)
// to the object's name with .sss, beside it or under --out-dir (always
// inside it: compiler/compile_command.h's listing_under). No listing is
// made for an object that is not a regular file, or that has the listing's
// name. Nothing of that second part can fail the build: a trouble there is
// one line on the error stream, "weavasm: warning: ...", and a write of it
// that fails (a closed pipe, a full disk) changes nothing.
//
// SIGINT, SIGTERM and SIGHUP are passed on to the compile that runs, and
// waited for; the scratch directory is removed, and the run ends as that
// compile ended (by its signal, or with its status), or by the signal
// itself when it came while none ran. The annotation, once begun, is
// finished first.
//
// Every message goes through a Diagnostics, inside the run's failure
// boundary; the annotation's own are kept in memory, and the last one is
// the warning's reason.
#ifndef WEAVASM_DRIVER_LAUNCH_RUN_H
#define WEAVASM_DRIVER_LAUNCH_RUN_H

#include <cstdio>

#include "driver/command_line.h"
#include "driver/run.h"

namespace weavasm {

int run_launch(const Options& options, std::FILE* out, std::FILE* err, const RunHooks& hooks);

}  // namespace weavasm

#endif
