#include "driver/run.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "driver/command_line.h"
#include "io/platform.h"
#include "jobs/jobs.h"

namespace weavasm {

namespace {

// The diagnostics a person at a terminal sees before the rest are counted.
constexpr std::uint64_t lines_on_terminal = 20;

// Whether `out` is a terminal that wants colour: not NO_COLOR (set and not
// empty, as no-color.org has it), nor TERM=dumb.
bool shows_color(std::FILE* out) {
  const char* no_color = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  if ((no_color && *no_color) || (term && std::strcmp(term, "dumb") == 0)) return false;
  return platform::is_terminal(fileno(out));
}

}  // namespace

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const RunHooks& hooks) {
  platform::prepare_process();
  Options options;
  // A comparison's troubles have status 2, as diff's do.
  const bool diff = asks_for_diff(argc, argv);
  switch (parse_command_line(argc, argv, options, err)) {
    case Request::usage:
      if (diff) {
        show_diff_usage(err);
        return exit_trouble;
      }
      show_usage(out);
      return exit_failure;
    case Request::help:
      return show_help(out) ? exit_ok : exit_failure;
    case Request::version:
      return show_version(out) ? exit_ok : exit_failure;
    case Request::refused:
      return diff ? exit_trouble : exit_failure;
    case Request::run:
      break;
  }
  const Options::Job kind = options.job();
  Diagnostics diag(err);
  RunNotes notes;
  JobContext context{out, diag, hooks, &notes};
  context.color_stdout = shows_color(out);
  // A person at a terminal is told more, and not flooded; a script or a
  // file gets what it always got.
  const bool person = platform::is_terminal(fileno(err));
  if (person) diag.limit_lines(lines_on_terminal);
  // Without --dwarf5 an error line names its file alone, as it always has;
  // the jobs that came later say why.
  const bool with_reason = options.scan.dwarf5 || kind == Options::Job::launch || kind == Options::Job::query ||
                           kind == Options::Job::database || person;
  const int status = guarded(diag, with_reason, failure_status(kind), [&] { return job_for(kind)(options, context); });
  diag.end_limit();
  if (person && !options.scan.dwarf5 && notes.dwarf5_forms)
    diag.put("weavasm: hint: this listing was written by gcc 11+ or clang: try --dwarf5\n");
  diag.flush();
  return status;
}

}  // namespace weavasm
