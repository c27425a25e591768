/*
 * Turns the record chosen for a listing into remarks placed on the sources in that session's file
 * table. The path runs from a record's name, given or searched for, through reading it to placing
 * it; a step that yields nothing ends that side with an empty result and not an exception. A
 * comparison takes this path once for each side, then compares the two results. The session must
 * have been scanned first, since its file table serves both the search and the placing.
 */
#include "jobs/remark_input.h"

#include <memory>
#include <unordered_set>

#include "io/file_store.h"
#include "io/platform.h"
#include "remarks/record_place.h"
#include "remarks/record_reader.h"

namespace weavasm {

namespace {

void say(Diagnostics& diag, const std::string& text) {
  diag.put("remarks: ");
  diag.put(text);
  diag.put('\n');
}

// The primary source's name, as far as the file table tells: its first
// record that names a file (gcc's record has its extension in its name).
std::string primary_source(const SourceTable& table) {
  for (std::size_t i = 0; i < table.item_count(); ++i)
    if (!table[i].is_builtin) return table[i].name;
  // With no record but built-in ones the name is empty, and the search goes by the listing's name
  // alone.
  return std::string();
}

}  // namespace

std::string remark_record(const RemarkOptions& options, std::size_t side, const Session& session, Diagnostics& diag) {
  // Records are matched by position: with one given in a comparison, side 0 takes it and side 1
  // searches beside its own listing.
  if (side < options.records.size()) return options.records[side];
  const std::string& listing = session.listing.name();
  const std::string source = primary_source(session.index.source_files);
  const std::string found = find_record(listing, source);
  if (found.empty()) {
    const std::vector<std::string> names = record_candidates(listing, source);
    std::string tried;
    // At most two candidates are named: of a, b and c the message shows "a, b, ...".
    for (std::size_t i = 0; i < names.size() && i < 2; ++i) tried += (i ? ", " : "") + names[i];
    if (names.size() > 2) tried += ", ...";
    say(diag, "no record beside " + listing + (tried.empty() ? std::string() : " (" + tried + ")"));
  }
  return found;
}

RemarkPlaces load_remarks(const RemarkOptions& options, std::size_t side, const Session& session, WorkerPool& pool,
                          const RunHooks& hooks, Diagnostics& diag, bool by_path) {
  if (!options.wanted) return RemarkPlaces();
  const std::string record = remark_record(options, side, session, diag);
  if (record.empty()) return RemarkPlaces();
  // A record far larger than its listing is read on the threads its own
  // size is worth.
  std::unique_ptr<WorkerPool> own;
  platform::FileInfo info;
  // When the file's state can't be had, the caller's pool serves and read_record still runs, so a
  // failure is reported from its result.
  if (platform::file_state(record, info)) {
    // worker_count leaves out the calling thread, hence the one added here and taken off again for
    // the new pool. A 10 MiB record asks for 5 workers at 2 MiB each, so 6 threads where the
    // processors allow; a smaller pool is then passed over for one of its own.
    const std::size_t threads = worker_count(hooks, info.size) + 1;
    if (threads > pool.threads()) own.reset(new WorkerPool(threads - 1));
  }
  RecordRead read = read_record(record, own ? *own : pool);
  if (!read.ok()) {
    say(diag, read.error->text());
    return RemarkPlaces();
  }
  RemarkPlaces places(std::move(read.remarks), options.filter, session.index.source_files, by_path);
  if (places.empty() && places.shown() > 0) say(diag, record + " names no source of " + session.listing.name());
  return places;
}

std::unique_ptr<ComparedRemarks> compare_remarks(const Options& options, const Session& older, const Session& newer,
                                                 const Comparison& comparison, WorkerPool& pool, const RunHooks& hooks,
                                                 Diagnostics& diag) {
  if (!options.remarks.wanted) return nullptr;
  std::unique_ptr<ComparedRemarks> r(new ComparedRemarks);
  diag.set_line_prefix(older.listing.name() + ": ");
  r->older = load_remarks(options.remarks, 0, older, pool, hooks, diag, false);
  diag.set_line_prefix(newer.listing.name() + ": ");
  r->newer = load_remarks(options.remarks, 1, newer, pool, hooks, diag, false);
  // Cleared so that later messages don't carry the newer listing's name.
  diag.set_line_prefix(std::string());
  // With --function, the chosen pairs' functions alone.
  std::unordered_set<std::string> chosen;
  RemarkComparison::Keep keep;
  if (!options.functions.empty()) {
    // A pair goes by its newer function's name, and by the older's only when there is no newer:
    // old f paired with new g enters g alone.
    for (const FunctionPair& p : comparison.pairs()) chosen.emplace((p.new_f ? p.new_f : p.old_f)->name());
    // The filter refers to the local set, so it can be called only until this function returns.
    keep = [&chosen](const std::string& name) { return chosen.count(name) != 0; };
  }
  // The comparison is handed the addresses of both sides inside the heap object, so they must be
  // loaded before this and stay put when the owning pointer is moved to the caller.
  r->changes.reset(new RemarkComparison(RemarkSide{&r->older, &older.model, &comparison.older_keys()},
                                        RemarkSide{&r->newer, &newer.model, &comparison.newer_keys()}, keep));
  return r;
}

}  // namespace weavasm
