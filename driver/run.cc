#include "driver/run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "driver/command_line.h"
#include "driver/diff_run.h"
#include "driver/launch_run.h"
#include "driver/run_parts.h"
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
#include "views/html_page.h"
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

std::string view_title(const std::string& name, const Dialect& dialect) {
  return std::string(dialect.view_comment) + "A view of " + name + " for reading: it does not assemble.\n";
}

}  // namespace

int run_listing(const Options& options, std::FILE* out, std::FILE* err, const RunHooks& hooks) {
  Diagnostics diag(err);
  return run_listing(options, out, diag, hooks);
}

int run_listing(const Options& options, std::FILE* out, Diagnostics& diag, const RunHooks& hooks) {
  const char* const in_file = options.input.c_str();
  const bool from_stdin = options.input == "-";
  return guarded_run(diag, options.dwarf5, exit_failure, [&] {
    const platform::SignalCleanup cleanup;
    ListingFile listing;
    OutputFile fout;
    open_listing(listing, options.input);
    if (options.output_given && options.output.empty()) throw system_error("", ENOENT);
    // The listing (annotated, a selection or a view), or the text reports;
    // a run with only the JSON map writes nothing else.
    const bool text_reports = options.list_functions || options.summary;
    const bool page = !options.html.empty();
    const bool writes_main = (!options.reports() || text_reports) && !page;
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
    // The JSON map or the page: a file of its own.
    OutputFile map_out;
    const std::string& map_name = page ? options.html : options.json;
    if (!map_name.empty()) {
      if (map_name == "-") {
        std::fflush(out);
        map_out.use_descriptor(fileno(out), map_name);
      } else {
        map_out.create(map_name);
      }
      if (listing.id() == map_out.replaces()) throw Failure(map_name, reason::is_listing);
    }

    ScanOptions scan = reading_options(options);
    if (writes_main) scan.output = fout.replaces();
    if (!map_name.empty()) scan.map_output = map_out.replaces();
    const Dialect& dialect = listing_dialect(options, listing);
    ListingOptions listing_options;
    listing_options.dialect = &dialect;
    listing_options.no_repeat = options.no_repeat;
    listing_options.context = options.context;
    listing_options.app_wrap = wraps_blocks(options, listing, dialect);

    // The stages, in order; what each finds is reported in that order: every
    // diagnostic of pass 1, then the sources', then a failure of the copy.
    DirectiveIndex index;  // before any thread: it sizes the descriptor table
    WorkerPool pool(worker_count(hooks, listing.size()));
    LineScanner scanner(index, diag, scan);
    ListingChunks chunks;
    ListingModel model;
    ModelOptions model_options;
    model_options.dialect = &dialect;
    // A selection or a view finds its sources' lines in the marks: only the
    // reports need each function's.
    model_options.attribution = options.reports() || page;
    model_options.symbols = options.view || page;
    model_options.lines = !options.json.empty() || page;
    std::unique_ptr<ModelBuilder> builder;
    if (options.needs_model()) builder.reset(new ModelBuilder(index, model_options, model));
    scan_listing(pool, listing, hooks.chunk ? hooks.chunk : default_chunk, scanner, chunks,
                 ModelStage{builder.get(), model_options});
    if (index.names_output) throw Failure(out_file, reason::is_source);
    if (index.names_map_output) throw Failure(map_name, reason::is_source);
    if (hooks.after_scan) hooks.after_scan();

    // The functions shown, and the sources read for them: a selection reads
    // only what it shows, a function list no source at all.
    std::vector<std::size_t> chosen;
    std::vector<LineRange> ranges;
    if (options.needs_model()) {
      chosen = choose_functions(model, options.functions);
      if (page) {
        // every source the marks name: the page shows them all
      } else if (!options.reports()) {
        ranges = options.functions.empty() ? std::vector<LineRange>{LineRange{1, chunks.lines, 0, std::string_view()}}
                                           : selected_ranges(listing, model, chosen);
        if (!options.functions.empty()) reference_sources(index, ranges);
      } else if (options.json.empty()) {
        reference_sources(index, model, options.summary ? chosen : std::vector<std::size_t>{});
      }
    }
    read_sources(pool, index.source_files);
    report_sources(index.source_files, diag, listing_options.context);

    if (page) {
      write_listing_page(listing, model, index, map_out);
    } else if (!options.needs_model()) {
      write_listing(pool, listing, chunks, index, listing_options, fout);
    } else if (!options.reports()) {
      TextOut text(fout);
      if (options.view) {
        text << view_title(listing.name(), dialect);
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
    if (!map_name.empty()) map_out.commit();
    return exit_ok;
  });
}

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
  if (options.launch) return run_launch(options, out, err, hooks);
  if (options.diff) return run_diff(options, out, err, hooks);
  return run_listing(options, out, err, hooks);
}

}  // namespace weavasm
