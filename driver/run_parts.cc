#include "driver/run_parts.h"

#include <algorithm>
#include <cstring>

#include "functions/function_pattern.h"
#include "functions/selection.h"

namespace weavasm {

namespace {

// A thread for each this much of the listing, as far as there are
// processors: below it, starting a thread and touching its buffers costs
// more than it saves (measured on the bench), so a listing smaller than
// this is annotated on the calling thread alone.
constexpr std::int64_t bytes_per_thread = 2 << 20;

}  // namespace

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

void open_listing(ListingFile& listing, const std::string& name) {
  if (name == "-") {
    if (!listing.open_stdin()) throw system_error(name, listing.error());
    return;
  }
  if (!has_listing_extension(name.c_str())) throw Failure(name, reason::bad_extension);
  if (!listing.open(name.c_str())) throw system_error(name, listing.error());
}

ScanOptions reading_options(const Options& options) {
  ScanOptions scan;
  scan.dwarf5 = options.dwarf5;
  scan.demangle = options.demangle;
  scan.lookup.source_dirs = options.source_dirs;
  scan.lookup.prefix = options.prefix;
  scan.lookup.prefix_strip = options.prefix_strip;
  return scan;
}

std::string no_match_text(const std::string& pattern, const Functions& functions) {
  std::string text = "no function matches '" + pattern + "'";
  const std::vector<std::string> near = closest_names(functions, pattern, 3);
  if (near.empty()) text += " (the listing has no functions)";
  for (std::size_t i = 0; i < near.size(); ++i) text += (i ? ", " : "; the closest: ") + near[i];
  return text;
}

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
  if (!unmatched.empty()) throw Failure(no_match_text(unmatched[0]->text(), model.functions));
  return chosen;
}

bool wraps_blocks(const Options& options, const ListingFile& listing, const Dialect& dialect) {
  using Wrap = Options::AppWrap;
  const Wrap wrap = options.app_wrap != Wrap::unset ? options.app_wrap : options.dwarf5 ? Wrap::automatic : Wrap::never;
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

const Dialect& listing_dialect(const Options& options, const ListingFile& listing) {
  if (!options.dialect.empty()) return *dialect_named(options.dialect);
  // The first lines tell: the directives a compiler writes before its
  // first function.
  std::string head(64 * 1024, '\0');
  int error = 0;
  head.resize(listing.read_at(0, &head[0], head.size(), error));
  return sniff_dialect(head);
}

}  // namespace weavasm
