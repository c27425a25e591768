// The command line, read with getopt_long as GNU tools read theirs.
//
// Options may stand anywhere, "--" ends them, and exactly one operand is the
// input listing ("-" for standard input); two with --diff. With no option
// given, the run is the plain one: the operand names a ".s" or ".ss" listing
// and the output is written beside it as ".sss".
//
// The options are read into Options (jobs/options.h): the option structures
// of the floors that use them. Kinds given as lists (--keep, --diff-ignore)
// are read, refused and listed in the help from their floors' tables, as
// are the reports in the refusals that name them.
#ifndef WEAVASM_DRIVER_COMMAND_LINE_H
#define WEAVASM_DRIVER_COMMAND_LINE_H

#include <cstdio>
#include <string>
#include <vector>

#include "jobs/options.h"

namespace weavasm {

/// What the command line asks for.
enum class Request {
  run,      // options are set: go on
  usage,    // wrong number of operands: the usage text
  help,     // --help
  version,  // --version
  refused,  // a message was written to the error stream
};

/// Reads the command line. Messages about it (getopt's own, on the process's
/// standard error, and ours) are written before it returns `refused`. With
/// --diff, two operands are the older and the newer listing; with --launch,
/// the options end at "--" and the command follows it.
Request parse_command_line(int argc, const char* const* argv, Options& options, std::FILE* err);

/// The usage text, as the plain run prints it for a wrong argument count.
void show_usage(std::FILE* out);
/// The usage text of --diff, for a wrong argument count there.
void show_diff_usage(std::FILE* err);
/// Whether the arguments ask for --diff (or --diff-stat), before "--":
/// such a run's troubles have status 2, its command line's too.
bool asks_for_diff(int argc, const char* const* argv);
/// The usage text and every option. False when it could not be written.
bool show_help(std::FILE* out);
/// False when it could not be written.
bool show_version(std::FILE* out);

}  // namespace weavasm

#endif
