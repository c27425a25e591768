#include "jobs/jobs.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>
#include <memory>
#include <string>
#include <vector>

#include "compare/comparison.h"
#include "jobs/pipeline.h"
#include "jobs/remark_input.h"
#include "jobs/session.h"
#include "functions/selection.h"
#include "listing/remark_notes.h"
#include "source/line_offsets.h"
#include "views/at_query.h"
#include "views/diff_report.h"
#include "views/html_page.h"
#include "views/reading_view.h"
#include "views/remark_diff_report.h"
#include "views/reports.h"
#include "views/selection_listing.h"
#include "views/text_out.h"
#include "views/text_style.h"

namespace weavasm {

int guarded(Diagnostics& diag, bool with_reason, int failure_status, const std::function<int()>& body) {
  int status = failure_status;
  const auto report = [&](const char* text, const std::string& why) {
    diag.end_limit();
    diag.set_line_prefix(std::string());
    diag.put("error: ");
    diag.put(text);
    if (with_reason && !why.empty()) {
      diag.put(": ");
      diag.put(why);
    }
    diag.put('\n');
  };
  try {
    status = body();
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

bool colored(const Options& options, const JobContext& context, bool to_stdout) {
  using C = Options::Color;
  return options.color == C::always || (options.color == C::automatic && to_stdout && context.color_stdout);
}

namespace {

// What the run may tell of a listing read.
void note(JobContext& context, const Session& session) {
  if (context.notes && session.index.dwarf5_forms) context.notes->dwarf5_forms = true;
}

// The frame of a job over one listing: the listing opened, its outputs,
// pass 1 (with the model where asked), the sources read, and the commit.
std::string view_title(const std::string& name, const Dialect& dialect);

class ListingRun {
 public:
  ListingRun(const Options& options, JobContext& context) : options_(options), context_(context), outputs_(context.out) {
    session_.open(options.input, options);
    if (options.output_given && options.output.empty()) throw system_error("", ENOENT);
  }

  /// The annotated listing: -o's, else beside the listing as .sss, or
  /// standard output for "-".
  OutputFile& listing_output() {
    const std::string& o = options_.output;
    const bool to_stdout = o == "-" || (o.empty() && options_.input == "-");
    return outputs_.add(to_stdout ? "-" : !o.empty() ? o : make_out_name(options_.input.c_str()), to_stdout,
                        {&session_}, true);
  }
  /// What is read, not assembled (the view, a selection, the text
  /// reports): standard output unless -o names a file.
  OutputFile& reading_output() {
    const std::string& o = options_.output;
    return output(o.empty() ? "-" : o, o.empty() || o == "-");
  }
  /// Whether that is coloured.
  bool reading_colored() const {
    const std::string& o = options_.output;
    return colored(options_, context_, o.empty() || o == "-");
  }
  OutputFile& output(const std::string& name, bool to_stdout) { return outputs_.add(name, to_stdout, {&session_}); }

  /// Pass 1, with the model when `model` is given.
  void scan(const ModelOptions* model) {
    pool_.reset(new WorkerPool(worker_count(context_.hooks, session_.listing.size())));
    ScanOptions scan = options_.scan;
    scan.outputs = outputs_.replaced();
    session_.read(*pool_, scan, model, context_.diag, context_.hooks);
    note(context_, session_);
    outputs_.check_sources(session_);
    if (context_.hooks.after_scan) context_.hooks.after_scan();
  }
  /// Reads the sources referenced, and says what is wrong with them. A job
  /// that shows only its marks' windows (or lines) leaves a source too
  /// large to hold whole in its file.
  void read_sources(bool only_windows = false) {
    if (only_windows) leave_in_files(session_.index.source_files, context_.hooks.whole_source_max);
    weavasm::read_sources(*pool_, session_.index.source_files, context_.hooks.source_blocks);
    report_sources(session_.index.source_files, context_.diag, options_.context);
  }
  /// The compiler's remarks the run shows (--remarks), once pass 1 is done.
  RemarkPlaces remarks() { return load_remarks(options_.remarks, 0, session_, *pool_, context_.hooks, context_.diag); }
  int commit() {
    outputs_.commit({&session_}, context_.hooks);
    return exit_ok;
  }

  Session& session() { return session_; }
  WorkerPool& pool() { return *pool_; }
  /// A view's first line, naming the listing (or the source -p compiled).
  std::string title() const {
    return view_title(options_.shown_name.empty() ? session_.listing.name() : options_.shown_name, *session_.dialect);
  }
  const PieceSizes& pieces() const { return context_.hooks.view_pieces; }

 private:
  const Options& options_;
  JobContext& context_;
  const platform::SignalCleanup cleanup_;
  Session session_;
  Outputs outputs_;
  std::unique_ptr<WorkerPool> pool_;
};

// What the views' model holds: the selection and the view find their
// sources' lines in the marks, only the reports and the page need each
// function's; the view and the page the symbols; the map and the page
// every instruction's line.
ModelOptions model_for(bool attribution, bool symbols, bool lines) {
  ModelOptions m;
  m.attribution = attribution;
  m.symbols = symbols;
  m.lines = lines;
  return m;
}

std::string view_title(const std::string& name, const Dialect& dialect) {
  return std::string(dialect.view_comment) + "A view of " + name + " for reading: it does not assemble.\n";
}

// A view's first line, in the colour of comments where the view is coloured.
void write_title(const std::string& title, bool color, TextOut& text) {
  if (!color) {
    text << title;
    return;
  }
  std::string styled;
  append_styled(styled, Style::comment, title.substr(0, title.size() - 1));
  text << styled << '\n';
}

// What a view shows: --keep's kinds, -C, and the remarks where asked for.
ViewOptions view_options(const Options& options, const RemarkPlaces& remarks) {
  ViewOptions view = options.keep;
  view.demangle = options.scan.demangle;
  if (options.remarks.wanted) view.remarks = &remarks;
  return view;
}

}  // namespace

Options::Job Options::job() const {
  if (launch) return Job::launch;
  if (!database.empty()) return Job::database;
  if (diff) return Job::diff;
  if (asks_at()) return Job::query;
  if (!html.empty()) return Job::page;
  if (reports()) return Job::reports;
  if (view) return Job::view;
  if (!functions.empty()) return Job::selection;
  return Job::annotate;
}

int annotate(const Options& options, JobContext& context) {
  ListingRun run(options, context);
  OutputFile& out = run.listing_output();
  run.scan(nullptr);
  run.read_sources(true);
  Session& s = run.session();
  ListingOptions listing = s.listing_options(options);
  const std::vector<MarkNote> notes = remark_notes(run.remarks(), s.index);
  if (!notes.empty()) listing.notes = &notes;
  write_listing(run.pool(), s.listing, s.chunks, s.index, listing, out);
  return run.commit();
}

int select(const Options& options, JobContext& context) {
  ListingRun run(options, context);
  OutputFile& out = run.reading_output();
  const ModelOptions model = model_for(false, false, false);
  run.scan(&model);
  Session& s = run.session();
  // Only what is shown is read: the selected lines' sources.
  const std::vector<LineRange> ranges = selected_ranges(s.listing, s.model, choose_functions(s.model, options.functions));
  reference_sources(s.index, ranges);
  run.read_sources(true);
  ListingOptions listing = s.listing_options(options);
  const std::vector<MarkNote> notes = remark_notes(run.remarks(), s.index, &ranges);
  if (!notes.empty()) listing.notes = &notes;
  write_selection(s.listing, s.chunks.lines, s.index, ranges, listing, out, run.reading_colored());
  return run.commit();
}

int view(const Options& options, JobContext& context) {
  ListingRun run(options, context);
  OutputFile& out = run.reading_output();
  const ModelOptions model = model_for(false, true, false);
  run.scan(&model);
  Session& s = run.session();
  const std::vector<std::size_t> chosen = choose_functions(s.model, options.functions);
  std::vector<LineRange> ranges{LineRange{1, s.chunks.lines, 0, std::string_view()}};
  if (!options.functions.empty()) {
    ranges = selected_ranges(s.listing, s.model, chosen);
    reference_sources(s.index, ranges);
  }
  run.read_sources(true);
  TextOut text(out);
  const bool color = run.reading_colored();
  write_title(run.title(), color, text);
  const RemarkPlaces remarks = run.remarks();
  const ViewOptions view = view_options(options, remarks);
  write_view(s.listing, s.model, s.index, ranges, view, text, color, nullptr, &run.pool(), run.pieces());
  return run.commit();
}

int query(const Options& options, JobContext& context) {
  ListingRun run(options, context);
  const bool to_json = !options.json.empty();
  OutputFile& out = to_json ? run.output(options.json, options.json == "-") : run.reading_output();
  // The symbols only for a view: they are most of the model's cost.
  const bool shows_view = !options.at_asm && (options.view || !to_json);
  const ModelOptions model = model_for(true, shows_view, true);
  run.scan(&model);
  Session& s = run.session();
  const std::string title = run.title();
  AtQuestion question;
  AtAnswer answer;
  if (options.at_asm) {
    question.asm_line = options.at_asm;
    answer = answer_at_asm(s.model, options.at_asm);
  } else {
    question.file = options.at_file;
    question.line = options.at_line;
    std::vector<std::size_t> within;
    if (!options.functions.empty()) within = choose_functions(s.model, options.functions);
    const std::vector<std::uint32_t> files = records_of(s.index, options.at_file);
    if (files.empty()) throw Failure(options.at_file, "not a source of the listing");
    answer = answer_at(s.model, files, options.at_line, options.functions.empty() ? nullptr : &within);
    if (answer.functions.empty() && !to_json)
      throw Failure(options.at_file + ":" + std::to_string(options.at_line), "no function has code there");
  }
  const std::vector<LineRange> ranges = selected_ranges(s.listing, s.model, answer.functions);
  if (!options.at_asm) reference_sources(s.index, ranges);
  run.read_sources();
  const RemarkPlaces remarks = run.remarks();
  TextOut text(out);
  if (to_json) {
    // The editors' view: the text view's, its remarks each a line of its own.
    const ViewOptions keep = view_options(options, remarks);
    write_at_json(s.listing, s.model, s.index, question, answer, ranges, keep, options.view ? &title : nullptr, text);
  } else if (options.at_asm) {
    write_at_asm_text(s.index, answer, text);
  } else {
    const std::vector<std::uint64_t> marked = answer.marked();
    ViewOptions keep = view_options(options, remarks);
    keep.marked = &marked;
    const bool color = run.reading_colored();
    write_title(title, color, text);
    write_view(s.listing, s.model, s.index, ranges, keep, text, color, nullptr, &run.pool(), run.pieces());
  }
  return run.commit();
}

int report(const Options& options, JobContext& context) {
  ListingRun run(options, context);
  // The text reports to the main output; the map to a file of its own.
  OutputFile* text_out = options.list_functions || options.summary ? &run.reading_output() : nullptr;
  OutputFile* map_out = options.json.empty() ? nullptr : &run.output(options.json, options.json == "-");
  const ModelOptions model = model_for(true, false, !options.json.empty());
  run.scan(&model);
  Session& s = run.session();
  const std::vector<std::size_t> chosen = choose_functions(s.model, options.functions);
  // The map says of every source whether it is stale: all are read. The
  // summary reads its functions' sources, the function list none.
  if (options.json.empty()) reference_sources(s.index, s.model, options.summary ? chosen : std::vector<std::size_t>{});
  run.read_sources();
  // The function list shows no remarks: no record is read for it alone.
  const RemarkPlaces remarks = options.summary || !options.json.empty() ? run.remarks() : RemarkPlaces();
  ReportOptions report = options.report;
  if (options.remarks.wanted) report.remarks = &remarks;
  bool first = true;
  for (const ReportKind& kind : report_kinds()) {
    if (!options.wants(kind.id)) continue;
    TextOut out(kind.own_file ? *map_out : *text_out);
    if (!kind.own_file && !first) out << '\n';
    if (!kind.own_file) first = false;
    kind.write(s.model, s.index, chosen, report, out);
  }
  return run.commit();
}

int page(const Options& options, JobContext& context) {
  ListingRun run(options, context);
  OutputFile& out = run.output(options.html, options.html == "-");
  const ModelOptions model = model_for(true, true, true);
  run.scan(&model);
  Session& s = run.session();
  if (options.functions.empty()) {
    run.read_sources();  // every source the marks name: the page shows them all
    const RemarkPlaces remarks = run.remarks();
    write_listing_page(s.listing, s.model, s.index, out, nullptr, options.remarks.wanted ? &remarks : nullptr,
                       &run.pool(), run.pieces());
    return run.commit();
  }
  // A page of the functions chosen, and their data: their lines in listing
  // order, and only their sources read.
  PageSelection chosen;
  chosen.functions = choose_functions(s.model, options.functions);
  chosen.ranges = selected_ranges(s.listing, s.model, chosen.functions);
  reference_sources(s.index, chosen.ranges);
  std::sort(chosen.ranges.begin(), chosen.ranges.end(), [](const LineRange& a, const LineRange& b) { return a.first < b.first; });
  std::vector<LineRange> merged;
  for (const LineRange& r : chosen.ranges) {
    if (!merged.empty() && r.first <= merged.back().last + 1) merged.back().last = std::max(merged.back().last, r.last);
    else merged.push_back(r);
  }
  chosen.ranges = std::move(merged);
  run.read_sources();
  const RemarkPlaces remarks = run.remarks();
  write_listing_page(s.listing, s.model, s.index, out, &chosen, options.remarks.wanted ? &remarks : nullptr,
                     &run.pool(), run.pieces());
  return run.commit();
}

namespace {

// What each pair of a comparison shows, made beside its comparison.
struct Shown {
  std::string text;
  DiffPage::Piece piece;
  PairStat stat;
};

}  // namespace

int compare(const Options& options, JobContext& context) {
  const platform::SignalCleanup cleanup;
  // Sessions before any thread: their indexes size the descriptor table.
  std::unique_ptr<Session> older(new Session), newer(new Session);
  older->open(options.input, options);
  newer->open(options.newer, options);
  if (options.output_given && options.output.empty()) throw system_error("", ENOENT);

  // The comparison goes to standard output or -o FILE; --json=- puts the
  // JSON there instead, and --html makes it a page of its own.
  Outputs outputs(context.out);
  const bool page = !options.html.empty();
  const std::string& map_name = page ? options.html : options.json;
  const bool text_to_stdout = options.output.empty() || options.output == "-";
  const bool writes_text = !page && !(options.json == "-" && text_to_stdout);
  OutputFile* text = writes_text ? &outputs.add(options.output, text_to_stdout, {older.get(), newer.get()}) : nullptr;
  OutputFile* map = map_name.empty() ? nullptr : &outputs.add(map_name, map_name == "-", {older.get(), newer.get()});

  WorkerPool pool(worker_count(context.hooks, older->listing.size() + newer->listing.size()));
  const ModelOptions model;  // attribution, no symbols
  // The older side's lines are compared, not their text: its sources are
  // not looked for. The newer side's keys come from its `.loc` lines,
  // whether its sources are there or not.
  ScanOptions scan = options.scan;
  scan.demangle = false;
  ScanOptions older_scan = scan;
  older_scan.look_up_sources = false;
  scan.record_missing_sources = true;
  scan.outputs = outputs.replaced();
  context.diag.set_line_prefix(older->listing.name() + ": ");
  older->read(pool, older_scan, &model, context.diag, context.hooks);
  context.diag.set_line_prefix(newer->listing.name() + ": ");
  newer->read(pool, scan, &model, context.diag, context.hooks);
  context.diag.set_line_prefix(std::string());
  note(context, *older);
  note(context, *newer);
  outputs.check_sources(*newer);
  if (context.hooks.after_scan) context.hooks.after_scan();

  const Comparison comparison(ComparedSide{&older->listing, &older->index, &older->model},
                              ComparedSide{&newer->listing, &newer->index, &newer->model}, options.functions);
  // The newer side's sources of the chosen functions: the hunks' text.
  reference_sources(newer->index, newer->model, comparison.newer_functions());
  read_sources(pool, newer->index.source_files, context.hooks.source_blocks);
  context.diag.set_line_prefix(newer->listing.name() + ": ");
  report_sources(newer->index.source_files, context.diag, 0);
  context.diag.set_line_prefix(std::string());
  const std::unique_ptr<ComparedRemarks> remarks =
      compare_remarks(options, *older, *newer, comparison, pool, context.hooks, context.diag);

  DiffSetting setting;
  setting.keys = &comparison.keys();
  setting.newer_file = comparison.newer_files();
  setting.context = options.context;
  setting.demangle = options.report.demangle;
  setting.color = text && colored(options, context, text_to_stdout);
  // The sizes only where they are shown: a plain comparison needs only
  // whether each pair changed.
  const bool need_stats = options.diff_stat || !options.json.empty();
  std::vector<PairStat> stats;
  bool any_changed = false;
  DiffPage diff_page(setting.newer_file);
  comparison.compare_pairs<Shown>(
      pool, options.ignore,
      [&](std::size_t, const FunctionPair& p, const ComparedPair& c, Shown& shown) {
        if (need_stats) shown.stat = stat_of(p, c.older, c.newer, c.edits, setting.demangle);
        shown.text.clear();
        if (page) DiffPage::make(p, c.older, c.newer, c.edits, setting.demangle, shown.piece);
        else if (!options.diff_stat) write_hunk(p, c.older, c.newer, c.edits, setting, shown.text);
      },
      [&](std::size_t i, bool changed, Shown& shown) {
        any_changed = any_changed || changed;
        if (need_stats) stats.push_back(std::move(shown.stat));
        if (text) text->put(shown.text.data(), shown.text.size());
        if (page) diff_page.add(shown.piece);
        if (remarks && text && !options.diff_stat) write_remark_hunks(*remarks->changes, comparison.pairs()[i], setting, *text);
      });
  if (remarks && text && !options.diff_stat) write_remark_hunks(*remarks->changes, FunctionPair{}, setting, *text);
  if (remarks && page) add_remark_changes(*remarks->changes, diff_page);
  if (text && options.diff_stat) {
    TextOut out(*text);
    write_diff_stat(stats, comparison.keys(), out, setting.color);
    if (remarks) write_remark_stat(*remarks->changes, setting, out << '\n');
  }
  if (page) {
    diff_page.write(older->listing.name() + " \xe2\x86\x92 " + newer->listing.name(), *map, newer->listing.name());
  } else if (map) {
    TextOut out(*map);
    write_diff_json(stats, comparison.keys(), out, [&](TextOut& o) {
      if (remarks) write_remark_json(*remarks->changes, setting, o);
    });
  }
  outputs.commit({older.get(), newer.get()}, context.hooks);
  // A changed remark is a difference when remarks are compared.
  any_changed = any_changed || (remarks && remarks->changes->changed());
  return any_changed ? static_cast<int>(exit_differ) : static_cast<int>(exit_ok);
}

Job job_for(Options::Job kind) {
  using K = Options::Job;
  switch (kind) {
    case K::annotate: return annotate;
    case K::selection: return select;
    case K::view: return view;
    case K::reports: return report;
    case K::page: return page;
    case K::diff: return compare;
    case K::launch: return launch;
    case K::database: return compiled;
    case K::query: return query;
  }
  return annotate;
}

int failure_status(Options::Job kind) { return kind == Options::Job::diff ? exit_trouble : exit_failure; }

}  // namespace weavasm
