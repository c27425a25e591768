#include "driver/run.h"

#include "driver/command_line.h"
#include "io/platform.h"
#include "jobs/jobs.h"

namespace weavasm {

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
  JobContext context{out, diag, hooks};
  // Without --dwarf5 an error line names its file alone, as it always has;
  // the jobs that came later say why.
  const bool with_reason = options.scan.dwarf5 || kind == Options::Job::launch || kind == Options::Job::query ||
                           kind == Options::Job::database;
  return guarded(diag, with_reason, failure_status(kind),
                 [&] { return job_for(kind)(options, context); });
}

}  // namespace weavasm
