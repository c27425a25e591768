#include "jobs/session.h"

#include <algorithm>
#include <cstring>

namespace weavasm {

namespace {

// A thread for each this much of the listing, as far as there are
// processors: below it, starting a thread and touching its buffers costs
// more than it saves (measured on the bench), so a listing smaller than
// this is annotated on the calling thread alone.
constexpr std::int64_t bytes_per_thread = 2 << 20;

// The listing is scanned and emitted in chunks of this size.
constexpr std::size_t default_chunk = 256 * 1024;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_ascii_case(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (ascii_lower(*a) != ascii_lower(*b)) return false;
  return *a == *b;
}

// Whether the listing's blocks go between #APP and #NO_APP (--app-wrap;
// automatic under --dwarf5: when the listing begins with a #NO_APP line).
bool wraps_blocks(const Options& options, const ListingFile& listing, const Dialect& dialect) {
  using Wrap = Options::AppWrap;
  const Wrap wrap =
      options.app_wrap != Wrap::unset ? options.app_wrap : options.scan.dwarf5 ? Wrap::automatic : Wrap::never;
  if (wrap != Wrap::automatic) return wrap == Wrap::always;
  char head[16];
  int error = 0;
  const std::size_t n = listing.read_at(0, head, sizeof head, error);
  if (error) return false;
  // The marker itself, at the listing's first byte.
  const std::string_view first(head, n), marker = dialect.app_off;
  if (first.substr(0, marker.size()) != marker) return false;
  return n == marker.size() || std::strchr("\n\r \t", first[marker.size()]) != nullptr;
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

std::size_t worker_count(const RunHooks& hooks, std::int64_t size) {
#if defined(WEAVASM_NO_THREADS)
  (void)hooks;
  (void)size;
  return 0;  // a build for measuring the stages on one thread
#else
  if (hooks.workers >= 0) return static_cast<std::size_t>(hooks.workers);
  const std::size_t wanted = static_cast<std::size_t>(size / bytes_per_thread);
  return std::min(wanted, platform::usable_processors() - 1);
#endif
}

void Session::open(const std::string& name, const Options& options) {
  if (name == "-") {
    if (!listing.open_stdin()) throw system_error(name, listing.error());
  } else {
    if (!has_listing_extension(name.c_str())) throw Failure(name, reason::bad_extension);
    if (!listing.open(name.c_str())) throw system_error(name, listing.error());
  }
  if (!options.dialect.empty()) {
    dialect = dialect_named(options.dialect);
    return;
  }
  // The first lines tell: the directives a compiler writes before its
  // first function.
  std::string head(64 * 1024, '\0');
  int error = 0;
  head.resize(listing.read_at(0, &head[0], head.size(), error));
  dialect = &sniff_dialect(head);
}

void Session::read(WorkerPool& pool, const ScanOptions& scan, const ModelOptions* model_options, Diagnostics& diag,
                   const RunHooks& hooks) {
  LineScanner scanner(index, diag, scan);
  std::unique_ptr<ModelBuilder> builder;
  ModelOptions with_dialect;
  if (model_options) {
    with_dialect = *model_options;
    with_dialect.dialect = dialect;
    with_dialect.resume_gap = hooks.resume_gap;
    builder.reset(new ModelBuilder(index, with_dialect, model));
  }
  scan_listing(pool, listing, hooks.chunk ? hooks.chunk : default_chunk, scanner, chunks,
               ModelStage{builder.get(), with_dialect});
}

ListingOptions Session::listing_options(const Options& options) const {
  ListingOptions o = options.listing;
  o.context = options.context;
  o.dialect = dialect;
  o.app_wrap = wraps_blocks(options, listing, *dialect);
  return o;
}

OutputFile& Outputs::add(const std::string& name, bool to_stdout, const std::vector<const Session*>& sessions,
                         bool assembles) {
  if (!to_stdout && !assembles)
    for (const Session* s : sessions)
      if (s->listing.name() != "-" && has_listing_extension(s->listing.name().c_str()) &&
          platform::same_output_place(name, make_out_name(s->listing.name().c_str())))
        throw Failure(name, reason::annotated_name);
  files_.emplace_back(new OutputFile);
  names_.push_back(to_stdout ? "-" : name);
  OutputFile& file = *files_.back();
  if (to_stdout) {
    std::fflush(out_);
    file.use_descriptor(fileno(out_), names_.back());
  } else {
    file.create(name);
  }
  // The output replaces a file only when that file is nothing the run reads.
  for (const Session* s : sessions)
    if (s->listing.id() == file.replaces()) throw Failure(names_.back(), reason::is_listing);
  return file;
}

std::vector<platform::FileId> Outputs::replaced() const {
  std::vector<platform::FileId> ids;
  for (const auto& f : files_) ids.push_back(f->replaces());
  return ids;
}

void Outputs::check_sources(const Session& session) const {
  const std::vector<bool>& named = session.index.named_outputs;
  for (std::size_t i = 0; i < named.size() && i < names_.size(); ++i)
    if (named[i]) throw Failure(names_[i], reason::is_source);
}

void Outputs::commit(const std::vector<const Session*>& sessions, const RunHooks& hooks) {
  if (hooks.before_commit) hooks.before_commit();
  // Rewritten in place, even at the same size, a listing's blocks would
  // follow other lines; a source left in its file, its windows would show
  // other text.
  for (const Session* s : sessions) {
    int error = 0;
    if (!s->listing.unchanged(error)) {
      if (error) throw system_error(s->listing.name(), error);
      throw Failure(s->listing.name(), reason::changed);
    }
    check_sources_unchanged(s->index.source_files);
  }
  for (const auto& f : files_) f->commit();
}

}  // namespace weavasm
