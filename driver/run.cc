#include "driver/run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

#include "driver/command_line.h"
#include "driver/pipeline.h"
#include "index/directive_scanner.h"
#include "index/source_table.h"
#include "io/diagnostics.h"
#include "io/failure.h"
#include "io/listing_file.h"
#include "io/output_file.h"
#include "io/parallel.h"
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

// A thread for each this much of the listing, as far as there are
// processors: below it, starting a thread and touching its buffers costs
// more than it saves (measured on the bench), so a listing smaller than
// this is annotated on the calling thread alone.
constexpr std::int64_t bytes_per_thread = 2 << 20;

// The listing is scanned and emitted in chunks of this size.
constexpr std::size_t default_chunk = 256 * 1024;

std::size_t worker_count(const RunHooks& hooks, std::int64_t size) {
#if defined(WEAVASM_NO_THREADS)
  return 0;  // a build for measuring the stages on one thread
#endif
  if (hooks.workers >= 0) return static_cast<std::size_t>(hooks.workers);
  const std::size_t wanted = static_cast<std::size_t>(size / bytes_per_thread);
  return std::min(wanted, platform::usable_processors() - 1);
}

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
    const platform::SignalCleanup cleanup;
    ListingFile listing;
    OutputFile fout;
    if (from_stdin) {
      if (!listing.open_stdin()) throw system_error(in_file, listing.error());
    } else {
      if (!has_listing_extension(in_file)) throw Failure(in_file, reason::bad_extension);
      if (!listing.open(in_file)) throw system_error(in_file, listing.error());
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
    if (listing.id() == fout.replaces()) throw Failure(out_file, reason::is_listing);

    ScanOptions scan;
    scan.dwarf5 = options.dwarf5;
    scan.demangle = options.demangle;
    scan.lookup.source_dirs = options.source_dirs;
    scan.lookup.prefix = options.prefix;
    scan.lookup.prefix_strip = options.prefix_strip;
    scan.output = fout.replaces();
    ListingOptions listing_options;
    listing_options.no_repeat = options.no_repeat;

    // The stages, in order; what each finds is reported in that order: every
    // diagnostic of pass 1, then the sources', then a failure of the copy.
    DirectiveIndex index;  // before any thread: it sizes the descriptor table
    WorkerPool pool(worker_count(hooks, listing.size()));
    LineScanner scanner(index, diag, scan);
    ListingChunks chunks;
    scan_listing(pool, listing, hooks.chunk ? hooks.chunk : default_chunk, scanner, chunks);
    if (index.names_output) throw Failure(out_file, reason::is_source);
    if (hooks.after_scan) hooks.after_scan();
    read_sources(pool, index.source_files);
    report_sources(index.source_files, diag);
    write_listing(pool, listing, chunks, index, listing_options, fout);
    // Rewritten in place, even at the same size, the listing's blocks would
    // follow other lines.
    int error = 0;
    if (!listing.unchanged(error)) {
      if (error) throw system_error(in_file, error);
      throw Failure(in_file, reason::changed);
    }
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
