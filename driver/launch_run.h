// --launch: weavasm as a compiler launcher (CMake's <LANG>_COMPILER_LAUNCHER,
// CC="weavasm --launch -- gcc").
//
// The build's command runs first, as it was given, with the build's
// standard streams; its status is the run's (a compiler ended by a signal
// ends this process by the same signal). When it succeeded and was the
// compile of one source to an object (compiler/compile_command.h), the
// same compile is made again to a listing in a private scratch directory,
// quietly, and the listing annotated (with --dwarf5 and the options given)
// to the object's name with .sss, beside it or under --out-dir. Nothing of
// that second part can fail the build: a trouble there is one line on the
// error stream, "weavasm: warning: ...".
#ifndef WEAVASM_DRIVER_LAUNCH_RUN_H
#define WEAVASM_DRIVER_LAUNCH_RUN_H

#include <cstdio>

#include "driver/command_line.h"
#include "driver/run.h"

namespace weavasm {

int run_launch(const Options& options, std::FILE* out, std::FILE* err, const RunHooks& hooks);

}  // namespace weavasm

#endif
