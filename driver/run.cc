#include "driver/run.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <thread>

#include "driver/command_line.h"
#include "index/directive_scanner.h"
#include "index/source_table.h"
#include "io/diagnostics.h"
#include "io/failure.h"
#include "io/line_reader.h"
#include "io/listing_reader.h"
#include "io/output_file.h"
#include "io/platform.h"
#include "listing/listing_writer.h"
#include "source/line_offsets.h"

namespace weavasm {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_ascii_case(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (ascii_lower(*a) != ascii_lower(*b)) return false;
  return *a == *b;
}

}  // namespace

bool has_listing_extension(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot && (same_ignoring_ascii_case(dot, ".ss") || same_ignoring_ascii_case(dot, ".s"));
}

std::string make_out_name(const char* in_file) {
  std::string out(in_file);
  const std::size_t dot = out.rfind('.');
  if (dot == std::string::npos) throw Failure("internal: copy of out_file");
  out.replace(dot, std::string::npos, ".sss");
  return out;
}

namespace {

// Pass 2, on a thread of its own beside pass 1 where one can be had: it
// keeps what it threw for the run to report once pass 1 is over.
class SecondPass {
 public:
  SecondPass(ListingReader& fin, OutputFile& fout, DirectiveIndex& index, const ListingOptions& options,
             ScanProgress& progress)
      : fin_(fin), fout_(fout), index_(index), options_(options), progress_(progress) {}
  SecondPass(const SecondPass&) = delete;
  SecondPass& operator=(const SecondPass&) = delete;
  ~SecondPass() { join(); }

  /// Starts the pass on its own thread; false when no thread can be had.
  bool start() {
    try {
      thread_ = std::thread([this] { pass(); });
      return true;
    } catch (...) {
      return false;
    }
  }
  /// Runs the pass here (when start() was not called or failed).
  void run_here() { pass(); }
  void join() noexcept {
    if (thread_.joinable()) thread_.join();
  }
  /// After join(): throws what the pass threw, if anything.
  void rethrow() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  void pass() {
    try {
      write_listing(fin_, fout_, index_, options_, &progress_);
    } catch (...) {
      error_ = std::current_exception();
    }
  }

  ListingReader& fin_;
  OutputFile& fout_;
  DirectiveIndex& index_;
  const ListingOptions& options_;
  ScanProgress& progress_;
  std::thread thread_;
  std::exception_ptr error_;
};

int run_listing(const Options& options, std::FILE* out, std::FILE* err, const RunHooks& hooks) {
  const char* const in_file = options.input.c_str();
  const bool from_stdin = options.input == "-";
  Diagnostics diag(err);
  int status = exit_ok;
  // With --dwarf5 an error line says why; the plain run keeps its one text.
  const auto report = [&](const char* text, const std::string& why) {
    diag.put("error: ");
    diag.put(text);
    if (options.dwarf5 && !why.empty()) {
      diag.put(": ");
      diag.put(why);
    }
    diag.put('\n');
    status = exit_failure;
  };
  const auto system_error = [](const std::string& text, int error) {
    return Failure(text, platform::describe_error(error));
  };
  try {
    char line_buf[line_limit + 1];
    line_buf[0] = '\0';
    const platform::SignalCleanup cleanup;
    DirectiveIndex index;
    ListingReader fin;
    ListingReader fin2;  // pass 2 reads the listing on its own
    OutputFile fout(1024 * 1024, hooks.writer_thread);
    if (from_stdin) {
      if (!fin.open_stdin()) throw system_error(in_file, fin.error());
    } else {
      if (!has_listing_extension(in_file)) throw Failure(in_file, reason::bad_extension);
      if (!fin.open(in_file)) throw system_error(in_file, fin.error());
    }
    if (options.output_given && options.output.empty()) throw system_error("", ENOENT);
    const bool to_stdout = options.output == "-" || (options.output.empty() && from_stdin);
    const std::string out_file = to_stdout ? "-" : !options.output.empty() ? options.output : make_out_name(in_file);
    if (to_stdout) {
      std::fflush(out);
      fout.use_descriptor(fileno(out), out_file);
    } else {
      fout.create(out_file);
    }
    // The output replaces a file only when that file is nothing the run reads.
    if (fin.id() == fout.replaces()) throw Failure(out_file, reason::is_listing);
    if (!fin2.open_again(fin)) throw system_error("fseek input file", fin2.error());

    ScanOptions scan;
    scan.dwarf5 = options.dwarf5;
    scan.demangle = options.demangle;
    scan.lookup.source_dirs = options.source_dirs;
    scan.lookup.prefix = options.prefix;
    scan.lookup.prefix_strip = options.prefix_strip;
    scan.output = fout.replaces();
    ListingOptions listing;
    listing.no_repeat = options.no_repeat;
    listing.block_workers = hooks.block_workers;

    // Pass 2 follows pass 1 through the listing as pass 1 publishes its
    // marks; what either finds is reported in the order of the passes: every
    // diagnostic of pass 1, then the sources', then pass 2's failure.
    ScanProgress progress;
    SecondPass second(fin2, fout, index, listing, progress);
    const bool beside = !hooks.between_passes && second.start();
    try {
      scan_directives(fin, line_buf, index, diag, scan, &progress);
      if (fin.failed()) throw system_error(in_file, fin.error());
      if (index.names_output) throw Failure(out_file, reason::is_source);
    } catch (...) {
      progress.finish(false);
      second.join();
      throw;
    }
    progress.finish(true);
    if (hooks.between_passes) hooks.between_passes();
    if (beside) second.join();
    else second.run_here();
    report_sources(index.source_files, diag);
    second.rethrow();
    if (fin2.failed()) throw system_error(in_file, fin2.error());
    // Rewritten in place, even at the same size, the listing's blocks would
    // follow other lines.
    if (!fin.unchanged()) throw Failure(in_file, reason::changed);
    if (hooks.before_commit) hooks.before_commit();
    fout.commit();
  } catch (const Failure& failure) {
    report(failure.what(), failure.reason());
  } catch (const std::bad_alloc&) {
    report("unknown", reason::out_of_memory);
  } catch (...) {
    report("unknown", std::string());
  }
  diag.flush();
  return status;
}

}  // namespace

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err, const RunHooks& hooks) {
  platform::prepare_process();
  Options options;
  switch (parse_command_line(argc, argv, options, err)) {
    case Request::usage:
      show_usage(out);
      return exit_failure;
    case Request::help:
      return show_help(out) ? exit_ok : exit_failure;
    case Request::version:
      return show_version(out) ? exit_ok : exit_failure;
    case Request::refused:
      return exit_failure;
    case Request::run:
      break;
  }
  return run_listing(options, out, err, hooks);
}

}  // namespace weavasm
