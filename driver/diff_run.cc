/*
 * Compares two listings function by function and writes the differences as text, a summary, JSON
 * or an HTML page. Each listing is scanned into its own Side, the two models are paired, and pool
 * workers read and compare the chosen pairs while a second callback hands finished pieces to the
 * outputs. The workers share the models, keys and settings, which are therefore complete before
 * the comparison starts. Outputs are opened before the scans, which need their identities, and
 * committed only after both listings are found unchanged.
 */
#include "driver/diff_run.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "compare/function_code.h"
#include "compare/function_diff.h"
#include "driver/pipeline.h"
#include "driver/run_parts.h"
#include "functions/function_pattern.h"
#include "functions/listing_model.h"
#include "functions/selection.h"
#include "io/diagnostics.h"
#include "io/listing_lines.h"
#include "io/output_file.h"
#include "io/parallel.h"
#include "source/line_offsets.h"
#include "views/diff_report.h"
#include "views/html_page.h"
#include "views/text_out.h"

namespace weavasm {

namespace {

// One listing, scanned with its model.
struct Side {
  ListingFile listing;
  DirectiveIndex index;
  // Function pairs point into this model's functions, so the list must not grow or move once the
  // pairs are made.
  ListingModel model;
  ListingChunks chunks;
};

// Both scans report through the same diag, so the listing's name is set as prefix here and cleared
// at the end, before messages that belong to neither side.
void scan_side(WorkerPool& pool, Side& side, const ScanOptions& scan, const Options& given, Diagnostics& diag,
               const RunHooks& hooks) {
  diag.set_line_prefix(side.listing.name() + ": ");
  LineScanner scanner(side.index, diag, scan);
  ModelOptions options;  // attribution, no symbols
  // Chosen per listing, so the two sides may be read in different dialects; the comparison later
  // takes each side's dialect from its model.
  options.dialect = &listing_dialect(given, side.listing);
  ModelBuilder builder(side.index, options, side.model);
  scan_listing(pool, side.listing, hooks.chunk ? hooks.chunk : default_chunk, scanner, side.chunks,
               ModelStage{&builder, options});
  diag.set_line_prefix(std::string());
}

// The pairs the patterns choose (every pair with none): a pair is chosen
// when either of its functions matches.
std::vector<FunctionPair> chosen_pairs(const std::vector<FunctionPair>& pairs, const std::vector<std::string>& texts,
                                       const ListingModel& newer, const ListingModel& older) {
  if (texts.empty()) return pairs;
  std::vector<FunctionPattern> patterns(texts.size());
  // Every pattern is parsed before any is matched, so a malformed one is refused even when there
  // are no pairs.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string why;
    if (!patterns[i].parse(texts[i], why)) throw Failure("invalid --function '" + texts[i] + "': " + why);
  }
  std::vector<bool> used(patterns.size(), false);
  std::vector<FunctionPair> chosen;
  for (const FunctionPair& p : pairs) {
    bool any = false;
    // No early exit on a match: if patterns 0 and 1 both match this pair, both must be marked
    // used, or the check below would refuse pattern 1 as matching nothing.
    for (std::size_t k = 0; k < patterns.size(); ++k)
      if ((p.new_f && patterns[k].matches(*p.new_f)) || (p.old_f && patterns[k].matches(*p.old_f))) any = used[k] = true;
    if (any) chosen.push_back(p);
  }
  // A pattern that chose nothing ends the run. The message draws on the newer listing's functions,
  // or on the older's when the newer has none.
  for (std::size_t k = 0; k < patterns.size(); ++k)
    if (!used[k]) throw Failure(no_match_text(texts[k], newer.functions.empty() ? older.functions : newer.functions));
  return chosen;
}

// A piece of the comparison: one pair's code, edits and text, and the
// readers of both listings (kept from piece to piece, with their buffers).
struct alignas(64) PairWork {
  FunctionCode older, newer;
  std::vector<Edit> edits;
  std::string text;
  DiffPage::Piece piece;
  std::unique_ptr<ListingLines> older_in, newer_in;
  LabelNumbers labels;
};

}  // namespace

int run_diff(const Options& options, std::FILE* out, std::FILE* err, const RunHooks& hooks) {
  Diagnostics diag(err);
  return guarded_run(diag, options.dwarf5, exit_trouble, [&] {
    const platform::SignalCleanup cleanup;
    // Indexes before any thread: they size the descriptor table.
    std::unique_ptr<Side> older(new Side), newer(new Side);
    open_listing(older->listing, options.input);
    open_listing(newer->listing, options.newer);
    // An empty name given with -o is refused here, since the test below would otherwise take it
    // for standard output.
    if (options.output_given && options.output.empty()) throw system_error("", ENOENT);

    // The comparison goes to standard output or -o FILE; --json=- puts the
    // JSON there instead, and --html makes it a page of its own.
    const bool page = !options.html.empty();
    const std::string& map_name = page ? options.html : options.json;
    const bool text_to_stdout = options.output.empty() || options.output == "-";
    // With --json=- and no -o, both would go to standard output, so the text is dropped; with
    // --json=- -o FILE, both are written.
    const bool writes_text = !page && !(options.json == "-" && text_to_stdout);
    OutputFile fout, map_out;
    const auto open_output = [&](OutputFile& file, const std::string& name, bool to_stdout) {
      if (to_stdout) {
        // What is already buffered in the stream must go out first, because the output writes to
        // the descriptor beneath it.
        std::fflush(out);
        file.use_descriptor(fileno(out), "-");
      } else {
        file.create(name);
      }
      // An output that would replace either input is refused while nothing has been committed.
      if (older->listing.id() == file.replaces() || newer->listing.id() == file.replaces())
        throw Failure(name, reason::is_listing);
    };
    if (writes_text) open_output(fout, options.output, text_to_stdout);
    if (!map_name.empty()) open_output(map_out, map_name, map_name == "-");

    WorkerPool pool(worker_count(hooks, older->listing.size() + newer->listing.size()));
    ScanOptions scan = reading_options(options);
    scan.demangle = false;
    // Copied before record_missing_sources is set, so that setting reaches the newer side only.
    ScanOptions older_scan = scan;
    older_scan.look_up_sources = false;
    // The keys come from the `.loc` lines, whether the sources are there.
    scan.record_missing_sources = true;
    scan_side(pool, *older, older_scan, options, diag, hooks);
    // The scan is told which files the outputs would replace, so that it can flag a source among
    // them; the flags are tested right after it.
    if (writes_text) scan.output = fout.replaces();
    if (!map_name.empty()) scan.map_output = map_out.replaces();
    scan_side(pool, *newer, scan, options, diag, hooks);
    if (newer->index.names_output) throw Failure(options.output, reason::is_source);
    if (newer->index.names_map_output) throw Failure(map_name, reason::is_source);
    if (hooks.after_scan) hooks.after_scan();

    const std::vector<FunctionPair> pairs =
        chosen_pairs(pair_functions(older->model, newer->model), options.functions, newer->model, older->model);
    // The newer side's sources of the chosen functions: the hunks' text.
    std::unordered_map<const Function*, std::size_t> position;
    // Turns a function's address back into its index, which is what reference_sources takes. A
    // pair found only in the older listing has no new_f and adds nothing.
    for (std::size_t i = 0; i < newer->model.functions.size(); ++i) position.emplace(&newer->model.functions[i], i);
    std::vector<std::size_t> shown;
    for (const FunctionPair& p : pairs)
      if (p.new_f) shown.push_back(position.at(p.new_f));
    reference_sources(newer->index, newer->model, shown);
    read_sources(pool, newer->index.source_files);
    diag.set_line_prefix(newer->listing.name() + ": ");
    report_sources(newer->index.source_files, diag, 0);
    diag.set_line_prefix(std::string());

    // One numbering serves both listings, so their files can be compared by key. Each returned
    // vector is indexed by file position in its own listing.
    SharedKeys keys;
    const std::vector<std::uint32_t> older_keys = keys.add(older->index.source_files);
    const std::vector<std::uint32_t> newer_keys = keys.add(newer->index.source_files);
    DiffSetting setting;
    setting.keys = &keys;
    setting.context = options.context;
    setting.demangle = !options.no_demangle;
    // Builds a table from shared key to newer file; the first file with a source wins. With keys
    // 0, 3, 3 it grows to 1, then 4 entries, leaving 1 and 2 null. A key known only to the older
    // side is null or past the end.
    for (std::size_t i = 0; i < newer_keys.size(); ++i) {
      const SourceFile& f = newer->index.source_files[i];
      if (setting.newer_file.size() <= newer_keys[i]) setting.newer_file.resize(newer_keys[i] + 1, nullptr);
      if (!setting.newer_file[newer_keys[i]] && f.source) setting.newer_file[newer_keys[i]] = &f;
    }
    Ignore ignore;
    ignore.registers = options.ignore_registers;
    ignore.immediates = options.ignore_immediates;
    ignore.labels = options.ignore_labels;

    // The sizes only where they are shown: a plain comparison needs only
    // whether each pair changed.
    const bool need_stats = options.diff_stat || !options.json.empty();
    std::vector<PairStat> stats(need_stats ? pairs.size() : 0);
    // Not vector<bool>: workers set different elements at the same time, and packed bits would
    // share memory.
    std::vector<char> changed(pairs.size(), 0);
    DiffPage diff_page(setting.newer_file);
    std::vector<PairWork> slots;
    pool.ordered(
        pairs.size(), pool.threads() + 2, slots,
        [&](std::size_t i, std::size_t, PairWork& w) {
          const FunctionPair& p = pairs[i];
          // Slots are reused, so both sides are emptied: a pair lacking one function would
          // otherwise be compared with code left from an earlier pair.
          w.older.insns.clear();
          w.newer.insns.clear();
          if (!w.older_in) {
            w.older_in.reset(new ListingLines(older->listing, 0, 0));
            w.newer_in.reset(new ListingLines(newer->listing, 0, 0));
          }
          if (p.old_f)
            read_function_code(*older->model.dialect, *w.older_in, *p.old_f, older->index, older_keys, ignore, w.labels,
                               w.older);
          if (p.new_f)
            read_function_code(*newer->model.dialect, *w.newer_in, *p.new_f, newer->index, newer_keys, ignore, w.labels,
                               w.newer);
          w.edits.clear();
          if (p.old_f && p.new_f) w.edits = diff_functions(w.older, w.newer);
          // A function present on one side only counts as changed, though no edits are computed
          // for it.
          changed[i] = !p.old_f || !p.new_f || !w.edits.empty();
          if (need_stats) stats[i] = stat_of(p, w.older, w.newer, w.edits, setting.demangle);
          w.text.clear();
          if (page) DiffPage::make(p, w.older, w.newer, w.edits, setting.demangle, w.piece);
          else if (!options.diff_stat) write_hunk(p, w.older, w.newer, w.edits, setting, w.text);
        },
        [&](std::size_t, PairWork& w) {
          // With --diff-stat the text is empty here; the summary needs every pair's numbers and is
          // written after the pool is done.
          if (writes_text) fout.put(w.text.data(), w.text.size());
          if (page) diff_page.add(w.piece);
        });
    if (writes_text && options.diff_stat) {
      TextOut text(fout);
      write_diff_stat(stats, keys, text);
    }
    if (page) {
      diff_page.write(older->listing.name() + " \xe2\x86\x92 " + newer->listing.name(), map_out);
    } else if (!options.json.empty()) {
      TextOut map(map_out);
      write_diff_json(stats, keys, map);
    }
    const bool any_changed = std::find(changed.begin(), changed.end(), 1) != changed.end();
    // The workers read the listings again during the comparison, so a file altered since it was
    // opened could give mixed results. A nonzero error means the check itself failed.
    for (Side* side : {older.get(), newer.get()}) {
      int error = 0;
      if (!side->listing.unchanged(error)) {
        if (error) throw system_error(side->listing.name(), error);
        throw Failure(side->listing.name(), reason::changed);
      }
    }
    if (hooks.before_commit) hooks.before_commit();
    if (writes_text) fout.commit();
    if (!map_name.empty()) map_out.commit();
    return any_changed ? static_cast<int>(exit_differ) : static_cast<int>(exit_ok);
  });
}

}  // namespace weavasm
