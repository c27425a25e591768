// -p DIR FILE / --compile-commands=DB FILE: FILE's entry in the compile
// database (compiler/compile_database.h), its listing compile with the
// launcher's rules (compiler/compile_command.h) run in the entry's
// directory, or the listing the cache keeps for it (compiler/
// listing_cache.h), or, for the view and the reports, the annotated
// listing the launcher wrote for its object when that is newer than every
// input; then the job the other options ask for on that listing, with
// --dwarf5, its outputs to standard output unless -o names a file.
//
// A compile that fails shows the compiler's messages, then the error line;
// the status is 1, as for every failure of the run.
#include <string>
#include <vector>

#include "compiler/compile_command.h"
#include "compiler/compile_database.h"
#include "compiler/listing_cache.h"
#include "io/diagnostics.h"
#include "io/failure.h"
#include "io/file_store.h"
#include "io/platform.h"
#include "io/process.h"
#include "jobs/jobs.h"
#include "remarks/record_place.h"
#include "remarks/remark_filter.h"

namespace weavasm {

namespace {

// The entry a file is compiled through, and for a header how it was found.
struct Chosen {
  const CompileEntry* entry = nullptr;
  std::string how;
};

bool lists(const std::vector<std::string>& inputs, const std::string& file) {
  for (const std::string& i : inputs)
    if (i == file) return true;
  const std::string real = platform::real_path(file);
  for (const std::string& i : inputs)
    if (!real.empty() && platform::real_path(i) == real) return true;
  return false;
}

Chosen choose_entry(const CompileDatabase& db, const std::string& db_name, const std::string& given,
                    const std::string& file, const ListingCache& cache, const platform::ScratchDirectory& scratch) {
  Chosen chosen;
  const std::vector<const CompileEntry*> own = db.entries_of(file);
  if (!own.empty()) {
    chosen.entry = own.front();
    return chosen;
  }
  if (is_compiled_source(file)) throw Failure(given, "no entry in " + db_name);
  // A header: through a source that includes it.
  for (const std::string& source : cache.includers(file)) {
    const std::vector<const CompileEntry*> e = db.entries_of(source);
    if (e.empty()) continue;
    chosen.entry = e.front();
    chosen.how = "an earlier listing compile of it read the header";
    return chosen;
  }
  const std::vector<const CompileEntry*> stem = db.same_stem(file);
  if (!stem.empty()) {
    chosen.entry = stem.front();
    chosen.how = "a source of the same name stem";
    return chosen;
  }
  const std::string deps = scratch.path() + "/includes.d";
  for (const CompileEntry* e : db.nearest(file)) {
    platform::ProgramPlace place{e->directory, scratch.path() + "/includes.txt"};
    const platform::ProgramEnd end = platform::run_program(dependency_command(*e, deps), place);
    std::string text;
    if (end.start_error || end.signalled || end.code != 0 || !platform::read_whole_file(deps, text)) continue;
    if (!lists(dependency_list(text, e->directory), file)) continue;
    chosen.entry = e;
    chosen.how = "its preprocessor's dependency list (-M) names the header";
    return chosen;
  }
  throw Failure(given, "no entry in " + db_name + ", and no entry's compile includes it");
}

// The annotated listing --launch wrote for the entry's object, when it is
// newer than every input the build's dependency file (or the cache) lists;
// else empty.
std::string launcher_listing(const CompileEntry& entry, const std::vector<std::string>& cached_inputs) {
  const std::string object = object_of(entry);
  if (object.empty()) return std::string();
  const std::string sss = annotated_name(object);
  platform::FileInfo listing;
  if (!platform::file_state(sss, listing)) return std::string();
  std::vector<std::string> inputs = cached_inputs;
  const std::string build_deps = build_dependency_file(entry);
  std::string text;
  if (!build_deps.empty() && platform::read_whole_file(build_deps, text)) inputs = dependency_list(text, entry.directory);
  if (inputs.empty()) return std::string();
  for (const std::string& i : inputs) {
    platform::FileInfo state;
    if (!platform::file_state(i, state) || state.mtime_ns >= listing.mtime_ns) return std::string();
  }
  return sss;
}

int run_compiled(const Options& options, JobContext& context) {
  const std::string cwd = platform::current_directory();
  const std::string db_name = options.database_is_file ? options.database : database_in(options.database);
  CompileDatabase db;
  db.read(db_name, cwd);
  const std::string file = whole_path(options.input, cwd);
  ListingCache cache(options.cache);
  platform::ScratchDirectory scratch;
  const Chosen chosen = choose_entry(db, db_name, options.input, file, cache, scratch);
  const CompileEntry& entry = *chosen.entry;
  if (!chosen.how.empty()) {
    context.diag.put("weavasm: note: " + options.input + " has no entry of its own: compiled through " + entry.file +
                     " (" + chosen.how + ")\n");
    context.diag.flush();
  }

  Options inner = options;
  inner.database.clear();
  inner.scan.dwarf5 = true;
  inner.shown_name = options.input;
  if (!inner.output_given) {
    inner.output = "-";
    inner.output_given = true;
  }
  const Options::Job job = inner.job();

  // --remarks without a record named: the listing compile writes one. It is
  // compiled every time then: the cache keeps listings, not records.
  RecordRequest record;
  record.wanted = options.remarks.wanted && options.remarks.records.empty();
  record.notes = (options.remarks.filter.kinds & kind_bit(RemarkKind::analysis)) != 0;
  // The key is the command with the scratch names as the same words on
  // every run.
  const auto command_for = [&](const std::string& listing, const std::string& deps) {
    std::vector<std::string> c = listing_command(entry.words(), listing, response_files_of(entry), record);
    c.insert(c.end(), {"-MD", "-MF", deps});
    return c;
  };
  const std::string key = command_key(command_for("weavasm.s", "weavasm.d"), entry.directory);
  // The states before any compile: what a compile begun now may be said to
  // have read unchanged.
  StatesBefore before;
  std::string listing = record.wanted ? std::string() : cache.find(key, &before);
  platform::FileInfo source_state;
  if (platform::file_state(entry.file, source_state)) before.emplace_back(entry.file, source_state);
  // An annotated listing shows its blocks as comments, which only the view
  // and the reports pass over.
  const bool takes_annotated = job == Options::Job::view || job == Options::Job::query || job == Options::Job::reports;
  if (listing.empty() && takes_annotated && !record.wanted) {
    const std::string sss = launcher_listing(entry, cache.inputs_of(key));
    if (!sss.empty()) {
      listing = scratch.path() + "/launched.s";
      int error = 0;
      if (!platform::link_to(sss, listing, error)) listing.clear();
    }
  }
  if (listing.empty()) {
    const std::string compiled = scratch.path() + "/listing.s", deps = scratch.path() + "/listing.d",
                      messages = scratch.path() + "/messages";
    const std::int64_t started = platform::now_ns();
    const platform::ProgramEnd end =
        platform::run_program(command_for(compiled, deps), platform::ProgramPlace{entry.directory, messages});
    if (end.start_error)
      throw Failure(options.input, "the listing compile could not start: " + platform::describe_error(end.start_error));
    if (end.signalled || end.code != 0) {
      std::string said;
      platform::read_whole_file(messages, said);
      context.diag.put(said);
      throw Failure(options.input, "the listing compile failed (status " + std::to_string(end.shell_status()) + ")");
    }
    std::string text;
    std::vector<std::string> inputs;
    if (platform::read_whole_file(deps, text)) inputs = dependency_list(text, entry.directory);
    const std::string kept = inputs.empty() || record.wanted
                                 ? std::string()
                                 : cache.store(key, entry.file, compiled, inputs, started, before);
    listing = kept.empty() ? compiled : kept;
    if (record.wanted) {
      // gcc's text where it says, the others' record beside the listing
      // (found there by the job when there is none).
      const std::string text = listing_record(entry.words(), compiled);
      const std::string found = text.empty() ? find_record(compiled, entry.file) : text;
      if (!found.empty()) inner.remarks.records = {found};
    }
  }
  inner.input = listing;
  return job_for(job)(inner, context);
}

}  // namespace

int compiled(const Options& options, JobContext& context) {
  return run_compiled(options, context);  // the run's boundary says what fails, with its reason
}

}  // namespace weavasm
