/*
 * Builds an identity string for each remark of two builds, cancels equal identities one for one,
 * and groups what is left by function and source line. Everything happens in the constructor:
 * items_of flattens each side, the leftovers become lines of FunctionRemarks, totals are counted,
 * changes are paired, and the result is sorted last because the earlier steps address functions
 * and lines by their first positions. Afterwards the object is only read, through find and the
 * accessors.
 */
#include "compare/remark_diff.h"

#include <algorithm>
#include <tuple>

namespace weavasm {

namespace {

// One remark flattened for comparison. `position` means something only when `in_listing` is true;
// otherwise it holds no_function.
struct Item {
  const RemarkPlaces::Entry* entry;
  std::string function;
  bool in_listing;
  std::size_t position;  // in its model, for the order of functions
  SharedKey key;
  std::string id;  // what makes it the same remark as another side's
};

std::vector<Item> items_of(const RemarkSide& side, const RemarkComparison::Keep& keep) {
  std::vector<Item> items;
  // A side without remarks ends here, before its model and file keys are dereferenced, so those
  // may be null for it.
  if (!side.places || side.places->empty()) return items;
  const std::vector<std::size_t> of = remark_functions(*side.places, *side.model);
  const std::vector<RemarkPlaces::Entry>& entries = side.places->entries();
  items.reserve(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const RemarkPlaces::Entry& e = entries[k];
    const Remark& r = *e.remark;
    Item item{&e, std::string(), of[k] != no_function, of[k], SharedKey{}, std::string()};
    item.function = item.in_listing ? std::string(side.model->functions[of[k]].name()) : std::string(r.function.view());
    // The filter sees the name settled just above, and what it rejects is missing from the totals
    // too.
    if (keep && !keep(item.function)) continue;
    const std::vector<std::uint32_t>& keys = *side.file_keys;
    item.key = SharedKey{e.file < keys.size() ? keys[e.file] : e.file, r.line};
    // The zero bytes keep neighbouring fields apart, so pass "ab" with name "c" differs from "a"
    // with "bc". The column counts here but not in `key`: a remark that only moved from column 5
    // to 9 went and came on the same line.
    item.id = item.function;
    const char sep = '\0';
    item.id += sep;
    item.id += std::to_string(item.key.file) + ':' + std::to_string(item.key.line) + ':' + std::to_string(r.column);
    item.id += sep;
    item.id += kind_name(r.kind);
    for (std::string_view part : {r.pass.view(), r.name.view()}) {
      item.id += sep;
      item.id += part;
    }
    item.id += sep;
    item.id += remark_detail(side.places->set(), r);
    items.push_back(std::move(item));
  }
  return items;
}

std::uint64_t key_code(const SharedKey& k) { return (std::uint64_t{k.file} << 32) | k.line; }

}  // namespace

// The places must outlive this object, since the changes point at their entries; the models and
// file keys are read only during construction.
RemarkComparison::RemarkComparison(const RemarkSide& older, const RemarkSide& newer, const Keep& keep)
    : older_(older.places), newer_(newer.places) {
  const std::vector<Item> a = items_of(older, keep), b = items_of(newer, keep);
  older_total_ = static_cast<std::uint32_t>(a.size());
  newer_total_ = static_cast<std::uint32_t>(b.size());

  // The remarks each side has and the other lacks, in each side's order.
  std::unordered_map<std::string, std::uint32_t> unmatched, matched;
  // Counts, not a set, so repeats cancel one for one: with three equal remarks in the older side
  // and one in the newer, the first older one is matched and the other two are gone.
  for (const Item& i : a) ++unmatched[i.id];
  std::vector<const Item*> gone, came;
  for (const Item& i : b) {
    auto it = unmatched.find(i.id);
    if (it != unmatched.end() && it->second > 0) {
      --it->second;
      ++matched[i.id];
    } else {
      came.push_back(&i);
    }
  }
  for (const Item& i : a) {
    auto it = matched.find(i.id);
    if (it != matched.end() && it->second > 0) --it->second;
    else gone.push_back(&i);
  }
  if (gone.empty() && came.empty()) return;

  // The functions and lines that changed, and their remarks on each side.
  struct Order {
    int group;  // 0: a function of the newer listing, 1: of the older only, 2: a record's name
    std::size_t position;
  };
  // `order` and `lines_of` run parallel to functions_, one element pushed to each per new
  // function.
  std::vector<Order> order;
  std::vector<std::unordered_map<std::uint64_t, std::size_t>> lines_of;
  const auto function = [&](const Item& i, bool newer_side) -> FunctionRemarks& {
    auto [it, fresh] = by_name_.emplace(i.function, functions_.size());
    if (fresh) {
      FunctionRemarks f;
      f.name = i.function;
      f.in_listing = i.in_listing;
      functions_.push_back(std::move(f));
      order.push_back(Order{i.in_listing ? (newer_side ? 0 : 1) : 2, i.in_listing ? i.position : 0});
      lines_of.emplace_back();
    } else if (i.in_listing && newer_side && order[it->second].group != 0) {
      order[it->second] = Order{0, i.position};
      functions_[it->second].in_listing = true;
    }
    return functions_[it->second];
  };
  // Per function, per line: the remarks that went and those that came.
  struct Moved {
    std::vector<const Item*> went, arrived;
  };
  std::vector<std::vector<Moved>> moved;
  const auto line = [&](FunctionRemarks& f, const SharedKey& key) -> Moved& {
    // The index comes from the address, so `f` must be an element of functions_ itself, not a
    // copy.
    const std::size_t fi = static_cast<std::size_t>(&f - functions_.data());
    if (moved.size() <= fi) moved.resize(fi + 1);
    auto [it, fresh] = lines_of[fi].emplace(key_code(key), f.lines.size());
    if (fresh) {
      f.lines.emplace_back();
      f.lines.back().key = key;
      moved[fi].emplace_back();
    }
    return moved[fi][it->second];
  };
  // Newer remarks go first, so a function found in both listings takes its position from the newer
  // one. The references returned are used at once, as a later push may move the elements.
  for (const Item* i : came) line(function(*i, true), i->key).arrived.push_back(i);
  for (const Item* i : gone) line(function(*i, false), i->key).went.push_back(i);
  // Counts of every remark of those functions and lines.
  for (int side = 0; side < 2; ++side) {
    for (const Item& i : side ? b : a) {
      const auto f = by_name_.find(i.function);
      // Unchanged remarks count as well, but only for functions already entered: five older
      // remarks of which one went give 5 and 4.
      if (f == by_name_.end()) continue;
      FunctionRemarks& fr = functions_[f->second];
      ++(side ? fr.newer : fr.older);
      auto& lines = lines_of[f->second];
      const auto l = lines.find(key_code(i.key));
      if (l != lines.end()) ++(side ? fr.lines[l->second].newer : fr.lines[l->second].older);
    }
  }
  // On each line, a remark that went and one that came of one pass are a
  // pair; then the rest, each side's in its order.
  for (std::size_t fi = 0; fi < functions_.size(); ++fi) {
    FunctionRemarks& f = functions_[fi];
    for (std::size_t li = 0; li < f.lines.size(); ++li) {
      const Moved& m = moved[fi][li];
      std::vector<bool> taken(m.arrived.size(), false);
      std::vector<RemarkChange>& changes = f.lines[li].changes;
      std::vector<RemarkChange> alone;
      for (const Item* g : m.went) {
        std::size_t k = 0;
        // Takes the first free arrival of the same pass. Passes A, B, A went and A, C arrived: the
        // first A is paired, then B, the second A and C follow alone.
        while (k < m.arrived.size() && (taken[k] || m.arrived[k]->entry->remark->pass != g->entry->remark->pass.view()))
          ++k;
        if (k < m.arrived.size()) {
          taken[k] = true;
          changes.push_back(RemarkChange{g->entry, m.arrived[k]->entry});
        } else {
          alone.push_back(RemarkChange{g->entry, nullptr});
        }
      }
      for (std::size_t k = 0; k < m.arrived.size(); ++k)
        if (!taken[k]) alone.push_back(RemarkChange{nullptr, m.arrived[k]->entry});
      changes.insert(changes.end(), alone.begin(), alone.end());
    }
    // Must follow the counting and pairing, which find lines by their unsorted index.
    std::sort(f.lines.begin(), f.lines.end(), [](const RemarkLine& x, const RemarkLine& y) {
      return key_code(x.key) < key_code(y.key);
    });
  }
  // Functions in the listings' order (the newer's first), then the names
  // only records give.
  std::vector<std::size_t> sorted(functions_.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
  // Indices are sorted instead of the functions, because `order` is addressed by the old
  // positions. Record-only names all have position 0 and so fall in name order.
  std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t x, std::size_t y) {
    return std::tie(order[x].group, order[x].position, functions_[x].name) <
           std::tie(order[y].group, order[y].position, functions_[y].name);
  });
  std::vector<FunctionRemarks> in_order;
  in_order.reserve(functions_.size());
  for (std::size_t i : sorted) in_order.push_back(std::move(functions_[i]));
  functions_ = std::move(in_order);
  // The map still holds the positions from before the sort.
  by_name_.clear();
  for (std::size_t i = 0; i < functions_.size(); ++i) by_name_.emplace(functions_[i].name, i);
}

// Null also for a function whose remarks are all unchanged, as only changed ones are entered.
const FunctionRemarks* RemarkComparison::find(std::string_view name) const {
  const auto it = by_name_.find(std::string(name));
  return it == by_name_.end() ? nullptr : &functions_[it->second];
}

}  // namespace weavasm
