/*
 * Runs the build's own command and, after a successful compile to an object, compiles once more to
 * a listing and annotates that. run_launch settles the exit status from the first command before
 * the second part starts. annotate hands back its trouble as text, empty on success, so a failure
 * there ends as a warning with exit_ok. Its scratch directory holds the listing and then the
 * messages of run_listing, from which first_message takes the line to report.
 */
#include "driver/launch_run.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "compiler/compile_command.h"
#include "driver/run_parts.h"
#include "io/failure.h"
#include "io/platform.h"
#include "io/process.h"

namespace weavasm {

namespace {

// Where the annotated listing of `object` goes: beside it, or under `dir`
// by its path relative to the current directory.
std::string annotated_path(const std::string& object, const std::string& dir) {
  const std::string name = annotated_name(object);
  if (dir.empty()) return name;
  std::string relative = name;
  // An absolute name loses the current directory, or else its leading slashes, so that it can
  // follow dir: with /work current and dir out, /work/a/x.sss becomes out/a/x.sss and /tmp/x.sss
  // becomes out/tmp/x.sss.
  if (!relative.empty() && relative[0] == '/') {
    const std::string cwd = platform::current_directory();
    if (!cwd.empty() && relative.compare(0, cwd.size() + 1, cwd + "/") == 0) relative = relative.substr(cwd.size() + 1);
    else relative = relative.substr(relative.find_first_not_of('/'));
  }
  return dir + "/" + relative;
}

// The first line of what the annotation said, without its "error: ".
std::string first_message(const std::string& file) {
  std::FILE* f = std::fopen(file.c_str(), "r");
  if (!f) return "the annotation failed";
  char line[1024] = {0};
  const bool got = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  std::string s = got ? line : "the annotation failed";
  if (!s.empty() && s.back() == '\n') s.pop_back();
  if (s.compare(0, 7, "error: ") == 0) s = s.substr(7);
  return s;
}

// The listing of the compile, annotated to `target`; the reason when it
// could not be.
std::string annotate(const Options& options, const std::string& target, const RunHooks& hooks) {
  platform::ScratchDirectory scratch;
  const std::string listing = scratch.path() + "/listing.s";
  const platform::ProgramEnd end = platform::run_program(listing_command(options.command, listing), true);
  if (end.start_error) return "the listing compile could not start: " + platform::describe_error(end.start_error);
  if (end.signalled || end.code != 0)
    return "the listing compile failed (status " + std::to_string(end.shell_status()) + ")";
  const std::string dir = platform::directory_of(target);
  int error = 0;
  if (!platform::make_directories(dir, error)) return dir + ": " + platform::describe_error(error);

  // The copy must not launch again, and target already includes the output directory, so launch,
  // command and out_dir are reset before run_listing gets it.
  Options annotation = options;
  annotation.launch = false;
  annotation.command.clear();
  annotation.out_dir.clear();
  annotation.input = listing;
  annotation.output = target;
  annotation.output_given = true;
  annotation.dwarf5 = true;
  // Its messages are for a failure only: a build log gets one line.
  const std::string messages = scratch.path() + "/messages";
  std::FILE* said = std::fopen(messages.c_str(), "w+");
  if (!said) return messages + ": " + platform::describe_error(errno);
  const int status = run_listing(annotation, said, said, hooks);
  // Closing flushes the buffered messages: first_message opens the same path afresh and must find
  // them there, while scratch is still in scope.
  std::fclose(said);
  return status == exit_ok ? std::string() : first_message(messages);
}

}  // namespace

int run_launch(const Options& options, std::FILE* out, std::FILE* err, const RunHooks& hooks) {
  // Text still buffered here would otherwise come out after the output of the command, which
  // shares these streams.
  std::fflush(out);
  std::fflush(err);
  const platform::ProgramEnd build = platform::run_program(options.command, false);
  if (build.start_error) {
    std::fprintf(err, "weavasm: %s: %s\n", options.command[0].c_str(), platform::describe_error(build.start_error).c_str());
    return build.shell_status();
  }
  // For a signalled end, code holds the signal number and not an exit status, so this case is
  // taken before the plain status test.
  if (build.signalled) platform::end_by_signal(build.code);
  if (build.code != 0) return build.code;

  const ObjectCompile compile = read_compile(options.command);
  if (!compile.applies) return exit_ok;
  const std::string target = annotated_path(compile.object, options.out_dir);
  std::string trouble;
  try {
    trouble = annotate(options, target, hooks);
  } catch (const Failure& f) {
    trouble = f.reason().empty() ? f.what() : std::string(f.what()) + ": " + f.reason();
  } catch (const std::bad_alloc&) {
    trouble = "out of memory";
  }
  if (!trouble.empty()) {
    std::fprintf(err, "weavasm: warning: no annotated listing %s: %s\n", target.c_str(), trouble.c_str());
    std::fflush(err);
  }
  return exit_ok;
}

}  // namespace weavasm
