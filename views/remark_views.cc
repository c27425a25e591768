/*
 * Puts the compiler's remarks into text lines under a source line's header, counts per function,
 * members of the JSON map and data for the page. What depends on functions rests on
 * remark_functions, whose result runs parallel to places.entries(): position k in one belongs to
 * position k in the other. The JSON writers send their pieces to a TextOut, while the page's
 * builders return a string. ViewRemarks alone keeps state between calls, the set of source lines
 * it has already handled.
 */
#include "views/remark_views.h"

#include "views/json_map.h"

namespace weavasm {

void ViewRemarks::write(const SourceKey& key, const std::function<void(const std::string&)>& put) {
  if (!places_ || key.line == 0 || !places_->has_file(key.file)) return;
  const std::uint64_t code = (std::uint64_t{places_->standing(key.file)} << 32) | key.line;
  // The line is marked before its remarks are looked up, so a line without any is also looked up
  // just once.
  if (!shown_.insert(code).second) return;
  const auto at = places_->at(key);
  for (const RemarkPlaces::Entry* e = at.first; e != at.second; ++e)
    put(std::string(comment_) + remark_text(*places_, *e));
}

std::vector<RemarkCounts> remark_counts(const RemarkPlaces& places, const ListingModel& model) {
  std::vector<RemarkCounts> counts(model.functions.size());
  const std::vector<std::size_t> of = remark_functions(places, model);
  // A remark outside every function is counted nowhere, so the sums may be less than the number of
  // entries.
  for (std::size_t k = 0; k < of.size(); ++k)
    if (of[k] != no_function) ++counts[of[k]].kinds[static_cast<unsigned>(places.entries()[k].remark->kind)];
  return counts;
}

void write_remark_counts(const RemarkCounts& counts, TextOut& out) {
  // The counts are widened because TextOut takes char and uint64_t: a plain uint32_t would make
  // the call ambiguous.
  out << "; remarks: " << std::uint64_t{counts.kinds[static_cast<unsigned>(RemarkKind::passed)]} << " passed, "
      << std::uint64_t{counts.kinds[static_cast<unsigned>(RemarkKind::missed)]} << " missed";
  const std::uint32_t analysis = counts.kinds[static_cast<unsigned>(RemarkKind::analysis)];
  if (analysis) out << ", " << std::uint64_t{analysis} << " analysis";
}

void write_json_remark_text(TextOut& out, const Remark& r) {
  out << "\"column\":" << std::uint64_t{r.column} << ",\"kind\":\"" << kind_name(r.kind) << "\",\"pass\":";
  write_json_text(out, r.pass);
  out << ",\"name\":";
  write_json_text(out, r.name);
  out << ",\"message\":";
  write_json_string(out, r.message);
}

void write_json_remarks(const RemarkPlaces& places, const ListingModel& model,
                        const std::vector<std::size_t>& functions, TextOut& out) {
  std::vector<bool> chosen;
  // Only the sizes are compared, so the positions must be distinct. When all are chosen, `of`
  // stays empty and remarks outside every function are written too.
  const bool all = functions.size() == model.functions.size();
  std::vector<std::size_t> of;
  if (!all) {
    chosen.assign(model.functions.size(), false);
    for (std::size_t i : functions) chosen[i] = true;
    of = remark_functions(places, model);
  }
  out << ",\n\"remarks\":[";
  std::size_t count = 0;
  for (std::size_t k = 0; k < places.entries().size(); ++k) {
    // Testing `all` first keeps the empty `of` from being indexed, and testing no_function keeps
    // it from indexing `chosen`.
    if (!all && (of[k] == no_function || !chosen[of[k]])) continue;
    const RemarkPlaces::Entry& e = places.entries()[k];
    const Remark& r = *e.remark;
    // `count` rises only for entries written, so skipped ones leave no stray comma.
    out << (count++ ? ",\n" : "\n") << "{\"file\":" << std::uint64_t{e.file} << ",\"line\":" << std::uint64_t{r.line}
        << ',';
    write_json_remark_text(out, r);
    out << ",\"function\":";
    write_json_text(out, r.function);
    out << ",\"count\":" << std::uint64_t{e.count} << ",\"inlined\":";
    write_json_inlined(out, places.set(), r);
    out << '}';
  }
  out << ']';
}

void write_json_text(TextOut& out, std::string_view text) {
  if (text.empty()) out << "null";
  else write_json_string(out, text);
}

void write_json_inlined(TextOut& out, const RemarkSet& set, const Remark& remark) {
  out << '[';
  const RemarkSet::Sites sites = set.sites(remark);
  // Starts at 1, leaving out the chain's first site; a remark with a single site gives "[]".
  for (std::size_t i = 1; i < sites.size(); ++i) {
    const InlineSite& s = sites.first[i];
    out << (i > 1 ? "," : "") << "{\"function\":";
    write_json_string(out, s.function);
    out << ",\"file\":";
    write_json_string(out, s.file);
    out << ",\"line\":" << std::uint64_t{s.line} << '}';
  }
  out << ']';
}

std::string page_remarks(const RemarkPlaces& places, const DirectiveIndex& index,
                         const std::function<std::int32_t(const SourceFile*)>& file_of) {
  std::string out = ",\"remarks\":[";
  bool any = false;
  for (const RemarkPlaces::Entry& e : places.entries()) {
    const std::int32_t file = file_of(&index.source_files[e.file]);
    // Skipped before the comma is added, so `any` tells whether an element precedes this one.
    if (file < 0) continue;
    out += any ? ",[" : "[";
    any = true;
    out += std::to_string(file) + "," + std::to_string(e.remark->line) + ",";
    append_json_string(out, remark_text(places, e), true);
    out += ']';
  }
  // With nothing shown this is still an empty array, whereas page_remark_changes returns no member
  // at all when given no changes.
  return out + "]";
}

std::string page_remark_changes(const std::vector<std::pair<SharedKey, std::string>>& changes,
                                const std::function<std::int32_t(const SharedKey&)>& file_of) {
  if (changes.empty()) return std::string();
  std::string out = ",\"remarks\":[";
  bool any = false;
  for (const auto& change : changes) {
    const std::int32_t file = file_of(change.first);
    if (file < 0 || change.first.line == 0) continue;
    out += any ? ",[" : "[";
    any = true;
    out += std::to_string(file) + "," + std::to_string(change.first.line) + ",";
    append_json_string(out, change.second, true);
    out += ']';
  }
  return out + "]";
}

}  // namespace weavasm
