/*
 * Places filtered remarks on the files of a source table and answers lookups by source line or by
 * function. The constructor first reduces the records that name one file to a single standing
 * record and maps normalized names to it, then resolves each remark's file through that map and
 * sorts the entries. Both at() and remark_functions() translate a record to its standing one
 * before they compare, so they must use the same table positions the constructor saw.
 */
#include "functions/remark_places.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "index/source_lookup.h"

namespace weavasm {

namespace {

// File and line come first so that the remarks of one source line form one contiguous run, which
// the binary searches in at() need.
bool before(const RemarkPlaces::Entry& a, const RemarkPlaces::Entry& b) {
  if (a.file != b.file) return a.file < b.file;
  if (a.remark->line != b.remark->line) return a.remark->line < b.remark->line;
  return a.remark->column < b.remark->column;
}

}  // namespace

// An empty set is allocated even here because set() dereferences the pointer. A moved-from object
// holds null, so set() must not be called on it.
RemarkPlaces::RemarkPlaces() : set_(new RemarkSet) {}
RemarkPlaces::RemarkPlaces(RemarkPlaces&&) noexcept = default;
RemarkPlaces& RemarkPlaces::operator=(RemarkPlaces&&) noexcept = default;
RemarkPlaces::~RemarkPlaces() = default;

// The set goes to the heap before anything is selected from it: entries point into it, and those
// pointers stay valid when the object is moved.
RemarkPlaces::RemarkPlaces(RemarkSet set, const RemarkFilter& filter, const SourceTable& table, bool by_path)
    : set_(new RemarkSet(std::move(set))) {
  // The record that stands for each file: the first of those naming it.
  const std::size_t records = table.item_count();
  standing_.resize(records);
  // Records with a source are grouped by its pointer, the others by key or, failing that, by name.
  // With records 0 and 1 both keyed "v.c" and without a source, standing_ becomes {0, 0}.
  std::unordered_map<const void*, std::uint32_t> by_source;
  std::unordered_map<std::string, std::uint32_t> by_key, by_name;
  for (std::size_t i = 0; i < records; ++i) {
    const SourceFile& f = table[i];
    const std::uint32_t self = static_cast<std::uint32_t>(i);
    standing_[i] = self;
    // A built-in record stands for itself and adds no name that a remark could match.
    if (f.is_builtin) continue;
    // emplace leaves an existing entry alone, so first->second is the first record of the group
    // whether or not this one was inserted.
    if (f.source) standing_[i] = by_source.emplace(f.source, self).first->second;
    else standing_[i] = by_key.emplace(f.key.empty() ? f.name : f.key, self).first->second;
    const std::string* const path = f.source && by_path ? &f.source->path : nullptr;
    for (const std::string* name : {&f.key, &f.name, &f.full, path}) {
      if (!name || name->empty()) continue;
      const std::string normal = lexically_normal(*name);
      // The first record to bring a name keeps it, and the value is the standing record rather
      // than i.
      if (!normal.empty()) by_name.emplace(normal, standing_[i]);
    }
  }
  has_file_.assign(records, false);

  const std::vector<ShownRemark> shown = select_remarks(*set_, filter);
  // A failed lookup is kept too, as -1; the signed 64-bit value keeps it apart from every 32-bit
  // record number.
  std::unordered_map<const void*, std::int64_t> file_of;  // a record's file text, looked up once
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const Remark& r = *shown[k].remark;
    if (r.message.empty()) continue;  // says nothing: not shown at all
    // Counted before the line and file checks, so shown() can exceed the number of entries.
    ++shown_;
    if (r.line == 0) continue;
    auto found = file_of.find(r.file.identity());
    if (found == file_of.end()) {
      const auto named = by_name.find(lexically_normal(std::string(r.file.view())));
      found = file_of.emplace(r.file.identity(), named == by_name.end() ? -1 : std::int64_t{named->second}).first;
    }
    if (found->second < 0) continue;
    const std::uint32_t file = static_cast<std::uint32_t>(found->second);
    entries_.push_back(Entry{&r, shown[k].count, file});
    // Set for the standing record only, which is why has_file() translates its argument first.
    has_file_[file] = true;
  }
  std::stable_sort(entries_.begin(), entries_.end(), before);  // in record order where they tie
}

std::pair<const RemarkPlaces::Entry*, const RemarkPlaces::Entry*> RemarkPlaces::at(const SourceKey& key) const {
  const Entry* const first = entries_.data();
  const Entry* const last = first + entries_.size();
  if (!has_file(key.file)) return {last, last};
  const std::uint32_t file = standing(key.file);
  const auto lower = [](const Entry& e, const std::pair<std::uint32_t, std::uint32_t>& k) {
    return e.file != k.first ? e.file < k.first : e.remark->line < k.second;
  };
  const auto upper = [](const std::pair<std::uint32_t, std::uint32_t>& k, const Entry& e) {
    return k.first != e.file ? k.first < e.file : k.second < e.remark->line;
  };
  const std::pair<std::uint32_t, std::uint32_t> k{file, key.line};
  return {std::lower_bound(first, last, k, lower), std::upper_bound(first, last, k, upper)};
}

const char* kind_prefix(RemarkKind kind) {
  switch (kind) {
    case RemarkKind::passed: return "";
    case RemarkKind::missed: return "missed: ";
    case RemarkKind::analysis: return "analysis: ";
  }
  return "";
}

std::string remark_detail(const RemarkSet& set, const Remark& remark) {
  std::string text(remark.message.view());
  const std::string chain = inlined_from(set, remark);
  if (!chain.empty()) text += ", " + chain;
  return text;
}

std::string remark_text(const RemarkPlaces& places, const RemarkPlaces::Entry& entry) {
  const Remark& r = *entry.remark;
  std::string text = "remark: ";
  text += kind_prefix(r.kind);
  if (!r.pass.empty()) {
    text += r.pass.view();
    text += ": ";
  }
  text += remark_detail(places.set(), r);
  if (entry.count > 1) text += " (" + std::to_string(entry.count) + " times)";
  return text;
}

std::vector<std::size_t> remark_functions(const RemarkPlaces& places, const ListingModel& model) {
  // Parallel to entries(): position k answers for entry k, and stays no_function if neither lookup
  // finds one.
  std::vector<std::size_t> out(places.entries().size(), no_function);
  if (places.empty()) return out;
  // Functions by their names, the first of a name; and by the source lines
  // they have code from, the first in listing order.
  std::unordered_map<std::string_view, std::size_t> by_name;
  std::unordered_map<SourceKey, std::size_t, SourceKeyHash> by_line;
  for (std::size_t i = 0; i < model.functions.size(); ++i) {
    const Function& f = model.functions[i];
    by_name.emplace(f.name(), i);
    by_name.emplace(f.demangled(), i);
    for (const SourceLineCount& line : model.by_line(f)) {
      // Files without remarks are left out, since no entry can ask for them.
      if (line.first.line == 0 || !places.has_file(line.first.file)) continue;
      by_line.emplace(SourceKey{places.standing(line.first.file), line.first.line}, i);
    }
  }
  for (std::size_t k = 0; k < out.size(); ++k) {
    const RemarkPlaces::Entry& e = places.entries()[k];
    const auto named = by_name.find(e.remark->function.view());
    // The empty check keeps a remark that names no function from matching a function whose name is
    // empty.
    if (named != by_name.end() && !e.remark->function.empty()) {
      out[k] = named->second;
      continue;
    }
    const auto coded = by_line.find(SourceKey{e.file, e.remark->line});
    if (coded != by_line.end()) out[k] = coded->second;
  }
  return out;
}

}  // namespace weavasm
