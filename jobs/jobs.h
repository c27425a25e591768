// The jobs a run can be, each a short function from the options to its
// outputs: the annotated listing, a selection of functions, the view, the
// reports, the page, the comparison of two listings, the launcher, the
// questions of one line, and a compile database's source. The
// run chooses one (job_for) and calls it inside its failure boundary.
//
// Thread contract: the calling thread; the jobs run their stages' loops on
// a pool of their own.
#ifndef WEAVASM_JOBS_JOBS_H
#define WEAVASM_JOBS_JOBS_H

#include <cstdio>
#include <functional>

#include "io/diagnostics.h"
#include "jobs/options.h"

namespace weavasm {

/// What the jobs find that the run tells a person at a terminal at its end.
struct RunNotes {
  /// A listing read without --dwarf5 has forms only --dwarf5 reads.
  bool dwarf5_forms = false;
};

/// What a job writes to and with.
struct JobContext {
  std::FILE* out;
  Diagnostics& diag;
  const RunHooks& hooks;
  /// Where to note what the run may tell afterwards; null: nowhere.
  RunNotes* notes = nullptr;
  /// Standard output is a terminal that shows colour (NO_COLOR unset, TERM
  /// not dumb): what --color=auto colours.
  bool color_stdout = false;
};

/// Whether a text that goes to standard output (`to_stdout`) or a file is
/// coloured, as --color says.
bool colored(const Options& options, const JobContext& context, bool to_stdout);

/// A job: its exit status; what it cannot do it throws.
using Job = int (*)(const Options& options, JobContext& context);

/// Runs `body`, whose value is the exit status, inside a failure boundary:
/// a Failure, memory running out or anything else it throws becomes one
/// "error: " line on `diag` ("error: <text>: <why>" with `with_reason`),
/// after the count of the lines a limit held back, and `failure_status`.
int guarded(Diagnostics& diag, bool with_reason, int failure_status, const std::function<int()>& body);

/// The job of `kind`, and the status of its failures.
Job job_for(Options::Job kind);
int failure_status(Options::Job kind);

int annotate(const Options& options, JobContext& context);
int select(const Options& options, JobContext& context);
int view(const Options& options, JobContext& context);
int report(const Options& options, JobContext& context);
int page(const Options& options, JobContext& context);
int compare(const Options& options, JobContext& context);
/// jobs/launch.cc: the compile, then the annotation of its listing.
int launch(const Options& options, JobContext& context);
/// --at, --at-asm: the answer, as the functions' view or as JSON.
int query(const Options& options, JobContext& context);
/// jobs/database.cc: -p's listing (compiled, or from the cache), then the
/// job the other options ask for on it.
int compiled(const Options& options, JobContext& context);

}  // namespace weavasm

#endif
