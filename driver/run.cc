#include "driver/run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "driver/command_line.h"
#include "functions/function_pattern.h"
#include "functions/listing_model.h"
#include "functions/selection.h"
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
#include "views/function_list.h"
#include "views/json_map.h"
#include "views/reading_view.h"
#include "views/selection_listing.h"
#include "views/summary.h"
#include "views/text_out.h"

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

// The functions the patterns choose (all of them with none), in listing
// order. Throws Failure when a pattern chooses none, naming the closest.
std::vector<std::size_t> choose_functions(const ListingModel& model, const std::vector<std::string>& texts) {
  std::vector<std::size_t> all;
  if (texts.empty()) {
    for (std::size_t i = 0; i < model.functions.size(); ++i) all.push_back(i);
    return all;
  }
  std::vector<FunctionPattern> patterns(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string why;
    if (!patterns[i].parse(texts[i], why)) throw Failure("invalid --function '" + texts[i] + "': " + why);
  }
  std::vector<const FunctionPattern*> unmatched;
  std::vector<std::size_t> chosen = select_functions(model, patterns, unmatched);
  if (!unmatched.empty()) {
    std::string text = "no function matches '" + unmatched[0]->text() + "'";
    const std::vector<std::string> near = closest_names(model.functions, unmatched[0]->text(), 3);
    if (near.empty()) text += " (the listing has no functions)";
    for (std::size_t i = 0; i < near.size(); ++i) text += (i ? ", " : "; the closest: ") + near[i];
    throw Failure(text);
  }
  return chosen;
}

std::string view_title(const std::string& name) {
  return "# A view of " + name + " for reading: it does not assemble.\n";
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
    // The listing (annotated, a selection or a view), or the text reports;
    // a run with only the JSON map writes nothing else.
    const bool text_reports = options.list_functions || options.summary;
    const bool writes_main = !options.reports() || text_reports;
    std::string out_file;
    if (writes_main) {
      const bool to_stdout = options.reports() ? options.output.empty() || options.output == "-"
                                               : options.output == "-" || (options.output.empty() && from_stdin);
      out_file = to_stdout ? "-" : !options.output.empty() ? options.output : make_out_name(in_file);
      if (to_stdout) {
        std::fflush(out);
        fout.use_descriptor(fileno(out), out_file);
      } else {
        fout.create(out_file);
      }
      // The output replaces a file only when that file is nothing the run reads.
      if (listing.id() == fout.replaces()) throw Failure(out_file, reason::is_listing);
    }
    OutputFile map_out;
    if (!options.json.empty()) {
      if (options.json == "-") {
        std::fflush(out);
        map_out.use_descriptor(fileno(out), options.json);
      } else {
        map_out.create(options.json);
      }
      if (listing.id() == map_out.replaces()) throw Failure(options.json, reason::is_listing);
    }

    ScanOptions scan;
    scan.dwarf5 = options.dwarf5;
    scan.demangle = options.demangle;
    scan.lookup.source_dirs = options.source_dirs;
    scan.lookup.prefix = options.prefix;
    scan.lookup.prefix_strip = options.prefix_strip;
    if (writes_main) scan.output = fout.replaces();
    if (!options.json.empty()) scan.map_output = map_out.replaces();
    ListingOptions listing_options;
    listing_options.no_repeat = options.no_repeat;
    listing_options.context = options.context;

    // The stages, in order; what each finds is reported in that order: every
    // diagnostic of pass 1, then the sources', then a failure of the copy.
    DirectiveIndex index;  // before any thread: it sizes the descriptor table
    WorkerPool pool(worker_count(hooks, listing.size()));
    LineScanner scanner(index, diag, scan);
    ListingChunks chunks;
    ListingModel model;
    ModelOptions model_options;
    // A selection or a view finds its sources' lines in the marks: only the
    // reports need each function's.
    model_options.attribution = options.reports();
    model_options.symbols = options.view;
    model_options.lines = !options.json.empty();
    std::unique_ptr<ModelBuilder> builder;
    if (options.needs_model()) builder.reset(new ModelBuilder(index, model_options, model));
    scan_listing(pool, listing, hooks.chunk ? hooks.chunk : default_chunk, scanner, chunks,
                 ModelStage{builder.get(), model_options});
    if (index.names_output) throw Failure(out_file, reason::is_source);
    if (index.names_map_output) throw Failure(options.json, reason::is_source);
    if (hooks.after_scan) hooks.after_scan();

    // The functions shown, and the sources read for them: a selection reads
    // only what it shows, a function list no source at all.
    std::vector<std::size_t> chosen;
    std::vector<LineRange> ranges;
    if (options.needs_model()) {
      chosen = choose_functions(model, options.functions);
      if (!options.reports()) {
        ranges = options.functions.empty() ? std::vector<LineRange>{LineRange{1, chunks.lines, 0, nullptr}}
                                           : selected_ranges(listing, model, chosen);
        if (!options.functions.empty()) reference_sources(index, ranges);
      } else if (options.json.empty()) {
        reference_sources(index, model, options.summary ? chosen : std::vector<std::size_t>{});
      }
    }
    read_sources(pool, index.source_files);
    report_sources(index.source_files, diag, listing_options.context);

    if (!options.needs_model()) {
      write_listing(pool, listing, chunks, index, listing_options, fout);
    } else if (!options.reports()) {
      TextOut text(fout);
      if (options.view) {
        text << view_title(listing.name());
        ViewOptions view;
        view.keep_directives = options.keep_directives;
        view.keep_labels = options.keep_labels;
        view.keep_comments = options.keep_comments;
        write_view(listing, model, index, ranges, view, text);
      } else {
        write_selection(listing, chunks.lines, index, ranges, listing_options, fout);
      }
    } else {
      ReportOptions report_options;
      report_options.demangle = !options.no_demangle;
      report_options.by_size = options.sort_by_size;
      report_options.top = options.top;
      const std::vector<std::size_t> order = report_order(model, chosen, report_options);
      TextOut text(fout);
      if (options.list_functions) write_function_list(model, index, order, report_options, text);
      if (options.list_functions && options.summary) text << '\n';
      if (options.summary) write_summary(model, index, order, report_options, text);
      if (!options.json.empty()) {
        TextOut map(map_out);
        write_json_map(model, index, chosen, map);
      }
    }
    // Rewritten in place, even at the same size, the listing's blocks would
    // follow other lines.
    int error = 0;
    if (!listing.unchanged(error)) {
      if (error) throw system_error(in_file, error);
      throw Failure(in_file, reason::changed);
    }
    if (hooks.before_commit) hooks.before_commit();
    if (writes_main) fout.commit();
    if (!options.json.empty()) map_out.commit();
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
