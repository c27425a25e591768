// The command line, read with getopt_long as GNU tools read theirs.
//
// Options may stand anywhere, "--" ends them, and exactly one operand is the
// input listing ("-" for standard input). With no option given, the run is
// the plain one: the operand names a ".s" or ".ss" listing and the output is
// written beside it as ".sss".
#ifndef WEAVASM_DRIVER_COMMAND_LINE_H
#define WEAVASM_DRIVER_COMMAND_LINE_H

#include <cstdio>
#include <string>
#include <vector>

namespace weavasm {

struct Options {
  /// The input listing; "-" is standard input.
  std::string input;
  /// Where the output goes: empty for the default name, "-" for standard
  /// output.
  std::string output;
  /// Whether -o was given (an empty name is then refused).
  bool output_given = false;
  bool dwarf5 = false;
  bool no_repeat = false;
  bool demangle = false;
  std::vector<std::string> source_dirs;
  std::string prefix;
  unsigned prefix_strip = 0;
  /// The lines a block shows on each side of its line (--context).
  unsigned context = 3;
  /// --function patterns, in the order given.
  std::vector<std::string> functions;
  /// The reports, written instead of a listing.
  bool list_functions = false;
  bool summary = false;
  /// --json: where the map goes ("-": standard output); empty: no map.
  std::string json;
  /// --sort=size: functions by their instructions, most first.
  bool sort_by_size = false;
  /// --no-demangle: names as written in the reports.
  bool no_demangle = false;
  /// --top: source lines per function in --summary.
  unsigned top = 20;
  /// --view, and the kinds of line it keeps besides its own (--keep).
  bool view = false;
  bool keep_directives = false;
  bool keep_labels = false;
  bool keep_comments = false;

  /// --diff (or --diff-stat): `input` is the older listing, `newer` the
  /// newer.
  bool diff = false;
  bool diff_stat = false;
  std::string newer;
  bool ignore_registers = false;
  bool ignore_immediates = false;
  bool ignore_labels = false;

  /// --html: where the page goes ("-": standard output); empty: no page.
  std::string html;

  /// --launch: run `command` (a compiler and its arguments) and annotate
  /// the listing of the object it compiles, under `out_dir` when given.
  bool launch = false;
  std::vector<std::string> command;
  std::string out_dir;

  /// --app-wrap: blocks between #APP and #NO_APP lines (automatic: when
  /// the listing begins with #NO_APP). Unset: automatic under --dwarf5,
  /// never otherwise.
  enum class AppWrap { unset, automatic, always, never };
  AppWrap app_wrap = AppWrap::unset;

  /// --dialect: the listing's syntax by name; empty: as its first lines
  /// show.
  std::string dialect;

  /// Whether the run writes reports (and no listing).
  bool reports() const { return list_functions || summary || !json.empty(); }
  /// Whether it needs the model of the listing's functions.
  bool needs_model() const { return reports() || view || !functions.empty() || !html.empty(); }
};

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
