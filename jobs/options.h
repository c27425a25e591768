// What a run is asked to do: the options, read from the command line into
// the option structures of the floors that use them and passed whole from
// there on; the job they make the run; how the run ends; and what a test
// may change in it.
#ifndef WEAVASM_JOBS_OPTIONS_H
#define WEAVASM_JOBS_OPTIONS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compare/function_code.h"
#include "compiler/listing_cache.h"
#include "functions/remark_places.h"
#include "index/directive_scanner.h"
#include "listing/listing_writer.h"
#include "source/line_offsets.h"
#include "views/function_list.h"
#include "views/reading_view.h"
#include "views/reports.h"

namespace weavasm {

enum ExitStatus : int {
  exit_ok = 0,       // the listing was written, whatever diagnostics came with it
  exit_failure = 1,  // usage text for a wrong argument count, or an "error:" line
  exit_differ = 1,    // --diff: the listings differ
  exit_trouble = 2,   // --diff: anything went wrong (as diff's status 2)
};

struct Options {
  /// The input listing ("-": standard input), and with --diff the newer.
  std::string input;
  std::string newer;
  /// Where the main output goes: empty for the default, "-" for standard
  /// output; whether -o was given (an empty name is then refused).
  std::string output;
  bool output_given = false;
  /// --json and --html: their files ("-": standard output); empty: none.
  std::string json;
  std::string html;
  /// --function patterns, in the order given.
  std::vector<std::string> functions;
  /// --dialect: the listing's syntax by name; empty: as its first lines
  /// show.
  std::string dialect;
  /// --app-wrap: blocks between #APP and #NO_APP lines (automatic: when the
  /// listing begins with #NO_APP). Unset: automatic under --dwarf5, never
  /// otherwise.
  enum class AppWrap { unset, automatic, always, never };
  AppWrap app_wrap = AppWrap::unset;
  /// --color: the text views and the comparison in colour, for a person
  /// (automatic: when they go to standard output and that is a terminal
  /// that wants it, JobContext::color_stdout).
  enum class Color { automatic, always, never };
  Color color = Color::automatic;

  bool view = false;
  bool list_functions = false;
  bool summary = false;
  /// --diff (or --diff-stat): `input` is the older listing, `newer` the
  /// newer.
  bool diff = false;
  bool diff_stat = false;
  /// --launch: run `command` (a compiler and its arguments) and annotate
  /// the listing of the object it compiles, under `out_dir` when given.
  bool launch = false;
  std::vector<std::string> command;
  std::string out_dir;
  /// -p DIR / --compile-commands=FILE: `input` is a source, compiled by its
  /// entry in that compile database (DIR's compile_commands.json, or FILE)
  /// with the listing cache's setting (--cache).
  std::string database;
  bool database_is_file = false;  // --compile-commands's FILE, not -p's DIR
  CacheSetting cache;
  /// --at FILE:LINE (its file and line) and --at-asm N (0: not asked).
  std::string at_file;
  std::uint32_t at_line = 0;
  std::uint64_t at_asm = 0;
  /// The name the view's title gives the listing (-p's source); empty: its
  /// own.
  std::string shown_name;
  /// --context: a block's lines on each side (up to 3), or a comparison's
  /// unchanged instructions around a change.
  unsigned context = 3;

  ScanOptions scan;        // --dwarf5, -C, --source-dir, --prefix
  ListingOptions listing;  // --no-repeat
  ViewOptions keep;        // --keep
  ReportOptions report;    // --no-demangle, --sort, --top
  Ignore ignore;           // --diff-ignore
  RemarkOptions remarks;   // --remarks, --remarks-pass, --remarks-system-headers

  /// Whether the run writes reports (and no listing), and report `r`.
  bool reports() const { return list_functions || summary || !json.empty(); }
  /// Whether the run asks of a line (--at, --at-asm).
  bool asks_at() const { return at_line != 0 || at_asm != 0; }
  bool wants(Report r) const {
    return r == Report::function_list ? list_functions : r == Report::summary ? summary : !json.empty();
  }

  /// What the run makes, as the options say.
  enum class Job { annotate, selection, view, reports, page, diff, launch, database, query };
  Job job() const;
};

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
  /// Sources larger than this are left in their files by a job that shows
  /// only its marks' windows.
  std::int64_t whole_source_max = weavasm::whole_source_max;
  /// The blocks a large source is read in, on several threads.
  SourceBlocking source_blocks;
  /// Where the views may cut the listing to write it in parallel, and the
  /// size of their pieces.
  std::int64_t resume_gap = weavasm::resume_gap;
  PieceSizes view_pieces;
  /// Called once the listing is scanned, before the sources are read.
  std::function<void()> after_scan;
  /// Called once the output is complete, just before it takes its place.
  std::function<void()> before_commit;
};

}  // namespace weavasm

#endif
