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
// error stream, "weavasm: warning: ...", and no write of it can change the
// status. Signals that come while a compile runs are passed on to it.
#include <memory>
#include <new>
#include <string>

#include "compiler/compile_command.h"
#include "remarks/record_place.h"
#include "remarks/remark_filter.h"
#include "jobs/jobs.h"
#include "io/diagnostics.h"
#include "io/failure.h"
#include "io/platform.h"
#include "io/process.h"

namespace weavasm {

namespace {

// How the launch ends when a signal stopped it: as the compile that was
// running ended, or by the signal itself when none was.
struct Stop {
  bool now = false;
  platform::ProgramEnd as;
};

Stop stop_by(const platform::SignalForwarding& signals) {
  Stop stop;
  stop.now = true;
  stop.as.signalled = true;
  stop.as.code = signals.received();
  return stop;
}

Stop stop_as(const platform::ProgramEnd& end) {
  Stop stop;
  stop.now = true;
  stop.as = end;
  return stop;
}

// What the annotation said last: its "error: " line, without that.
std::string last_message(const std::string& said) {
  std::string s = said;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  const std::size_t nl = s.rfind('\n');
  if (nl != std::string::npos) s = s.substr(nl + 1);
  if (s.compare(0, 7, "error: ") == 0) s = s.substr(7);
  return s.empty() ? "the annotation failed" : s;
}

bool read_response_file(const std::string& name, std::string& text) { return platform::read_whole_file(name, text); }

// The listing of the compile `compile` (of options.command) annotated to
// `target`: `made`, the listing the build's one compile wrote, or made by a
// listing compile of its own; the reason when it was not. A signal caught
// on the way stops it, with its scratch directory removed. With --remarks,
// the listing compile writes its optimisation record in the scratch
// directory; `no_record` says when it wrote none (the listing is annotated
// without).
std::string annotate_listing(const Options& options, const ObjectCompile& compile, const std::string& target,
                             const std::string& made, const platform::SignalForwarding& signals,
                             const RunHooks& hooks, std::FILE* out, Stop& stop, bool& no_record) {
  // The object must be a file the listing can stand beside, and not the
  // listing's own name.
  platform::FileId object, listing_id;
  if (platform::kind_of(compile.object.c_str(), &object) != platform::Kind::regular)
    return compile.object + " is not a regular file";
  platform::kind_of(target.c_str(), &listing_id);
  if (listing_id == object) return "it would replace the object " + compile.object;

  std::unique_ptr<platform::ScratchDirectory> scratch;
  std::string listing = made;
  if (listing.empty()) {
    scratch.reset(new platform::ScratchDirectory);
    listing = scratch->path() + "/listing.s";
    RecordRequest record;
    record.wanted = options.remarks.wanted;
    record.notes = (options.remarks.filter.kinds & kind_bit(RemarkKind::analysis)) != 0;
    const platform::ProgramEnd end =
        platform::run_program(listing_command(options.command, listing, read_response_file, record), true);
    if (signals.received()) {
      stop = end.start_error ? stop_by(signals) : stop_as(end);
      return std::string();
    }
    if (end.start_error) return "the listing compile could not start: " + platform::describe_error(end.start_error);
    if (end.signalled || end.code != 0)
      return "the listing compile failed (status " + std::to_string(end.shell_status()) + ")";
  }
  const std::string dir = platform::directory_of(target);
  int error = 0;
  if (!platform::make_directories(dir, error)) return dir + ": " + platform::describe_error(error);

  Options annotation = options;
  annotation.launch = false;
  annotation.command.clear();
  annotation.out_dir.clear();
  annotation.input = listing;
  annotation.output = target;
  annotation.output_given = true;
  annotation.scan.dwarf5 = true;
  if (annotation.remarks.wanted) {
    // gcc's text where it says, the others' record beside the listing.
    const std::string text = listing_record(options.command, listing);
    const std::string record = text.empty() ? find_record(listing, compile.source) : text;
    if (record.empty() || platform::kind_of(record.c_str()) != platform::Kind::regular) {
      no_record = true;  // a compile sent elsewhere (distcc) keeps its record there
      annotation.remarks.wanted = false;
    } else {
      annotation.remarks.records = {record};
    }
  }
  // Its messages are for a failure only: a build log gets one line. And it
  // is finished (or not begun) whole: a signal meanwhile waits for its end.
  std::string said;
  int status;
  {
    const platform::SignalForwarding::Hold hold;
    Diagnostics kept(said);
    JobContext inner{out, kept, hooks};
    const Options::Job job = annotation.job();
    status = guarded(kept, true, failure_status(job), [&] { return job_for(job)(annotation, inner); });
  }
  if (signals.received()) {
    stop = stop_by(signals);
    return std::string();
  }
  return status == exit_ok ? std::string() : last_message(said);
}

// The build's compile, as one compile to the listing where the compiler
// makes the same object of it (compiles_once): the compile writes the
// listing, with its messages and its dependency file, and the listing is
// assembled to the object. `listing` is then the listing, else empty. An
// assembly that fails (gcc's own listing: it should not) gives way to the
// build's compile as it was given.
platform::ProgramEnd build_compile(const Options& options, const ObjectCompile& compile,
                                   const platform::SignalForwarding& signals, platform::ScratchDirectory* scratch,
                                   std::string& listing) {
  listing.clear();
  if (!scratch) return platform::run_program(options.command, false);
  const std::string made = scratch->path() + "/listing.s";
  const platform::ProgramEnd end = platform::run_program(one_compile_command(options.command, made, compile.object), false);
  if (end.start_error || end.signalled || end.code != 0 || signals.received()) return end;
  const platform::ProgramEnd as = platform::run_program(assemble_command(options.command, made, compile.object), false);
  if (signals.received()) return as;
  if (as.start_error || as.signalled || as.code != 0) return platform::run_program(options.command, false);
  listing = made;
  return as;
}

// The build's compile, then its listing; the run's status.
int launch_compile(const Options& options, std::FILE* out, Diagnostics& diag, const platform::SignalForwarding& signals,
                   const RunHooks& hooks) {
  std::fflush(out);
  diag.flush();
  // A compile of one object by gcc with line information is made once;
  // not for remarks: gcc writes the record's option into the object.
  const ObjectCompile compile = read_compile(options.command, read_response_file);
  std::unique_ptr<platform::ScratchDirectory> scratch;
  if (compile.applies && compiles_once(options.command) && !options.remarks.wanted)
    scratch.reset(new platform::ScratchDirectory);
  std::string made;
  const platform::ProgramEnd build = build_compile(options, compile, signals, scratch.get(), made);
  if (build.start_error) {
    diag.put("weavasm: ");
    diag.put(options.command[0]);
    diag.put(": ");
    diag.put(platform::describe_error(build.start_error));
    diag.put('\n');
    return build.shell_status();
  }
  if (build.signalled) {
    diag.flush();
    platform::end_by_signal(build.code);
  }
  // Stopped by a signal, or failed: nothing more.
  if (build.code != 0 || signals.received()) return build.code;

  // From here on nothing changes the build's status but a signal.
  Stop stop;
  std::string target, trouble;
  bool no_record = false;
  try {
    if (signals.received()) {
      stop = stop_by(signals);
    } else if (compile.applies) {
      const std::string name = annotated_name(compile.object);
      target = options.out_dir.empty() ? name : listing_under(options.out_dir, name, platform::current_directory());
      if (target.empty()) {
        target = name;
        trouble = "the current directory cannot be told";
      } else {
        trouble = annotate_listing(options, compile, target, made, signals, hooks, out, stop, no_record);
      }
    }
  } catch (const Failure& f) {
    trouble = f.reason().empty() ? f.what() : std::string(f.what()) + ": " + f.reason();
  } catch (const std::bad_alloc&) {
    trouble = reason::out_of_memory;
  } catch (...) {
    trouble = "unknown";
  }
  if (stop.now) {
    diag.flush();
    if (stop.as.signalled) platform::end_by_signal(stop.as.code);
    return stop.as.shell_status();
  }
  if (!trouble.empty()) {
    diag.put("weavasm: warning: no annotated listing ");
    diag.put(target);
    diag.put(": ");
    diag.put(trouble);
    diag.put('\n');
  } else if (no_record) {
    diag.put("weavasm: warning: no remarks in ");
    diag.put(target);
    diag.put(": the listing compile wrote no optimisation record\n");
  }
  return exit_ok;
}

}  // namespace

int launch(const Options& options, JobContext& context) {
  // To the last message written: its failures are written inside.
  const platform::SignalForwarding signals;
  const int status = guarded(context.diag, true, exit_failure, [&] {
    return launch_compile(options, context.out, context.diag, signals, context.hooks);
  });
  context.diag.flush();
  return status;
}

}  // namespace weavasm
