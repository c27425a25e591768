#include "compare/function_diff.h"

#include <algorithm>
#include <utility>

namespace weavasm {

std::vector<FunctionPair> pair_functions(const ListingModel& older, const ListingModel& newer) {
  // Each name's functions on the older side, in order.
  std::unordered_map<std::string, std::vector<const Function*>> by_name;
  for (const Function& f : older.functions) by_name[f.name].push_back(&f);
  std::unordered_map<std::string, std::size_t> taken;
  std::vector<FunctionPair> pairs;
  pairs.reserve(newer.functions.size());
  std::unordered_map<const Function*, bool> matched;
  for (const Function& f : newer.functions) {
    FunctionPair p;
    p.new_f = &f;
    const auto it = by_name.find(f.name);
    std::size_t& k = taken[f.name];
    if (it != by_name.end() && k < it->second.size()) {
      p.old_f = it->second[k++];
      matched[p.old_f] = true;
    }
    pairs.push_back(p);
  }
  for (const Function& f : older.functions)
    if (!matched.count(&f)) pairs.push_back(FunctionPair{&f, nullptr});
  return pairs;
}

std::vector<std::uint32_t> SharedKeys::add(const SourceTable& table) {
  std::vector<std::uint32_t> ids(table.item_count());
  for (std::size_t i = 0; i < table.item_count(); ++i) {
    const SourceFile& f = table[i];
    const std::string& key = f.key.empty() ? f.name : f.key;
    const auto it = ids_.find(key);
    if (it != ids_.end()) {
      ids[i] = it->second;
    } else {
      ids[i] = static_cast<std::uint32_t>(names_.size());
      ids_.emplace(key, ids[i]);
      names_.push_back(key);
    }
  }
  return ids;
}

namespace {

// Consecutive instructions of one source line.
struct Run {
  SharedKey key;
  std::uint32_t first, count;
};

std::vector<Run> runs_of(const FunctionCode& code) {
  std::vector<Run> runs;
  for (std::uint32_t i = 0; i < code.insns.size(); ++i) {
    if (runs.empty() || runs.back().key != code.insns[i].key) runs.push_back(Run{code.insns[i].key, i, 0});
    ++runs.back().count;
  }
  return runs;
}

// Compares a[a0, a1) with b[b0, b1), appending the edits.
void diff_stretch(const FunctionCode& a, std::uint32_t a0, std::uint32_t a1, const FunctionCode& b, std::uint32_t b0,
                  std::uint32_t b1, std::vector<Edit>& out) {
  const std::vector<Edit> edits =
      edit_script(a1 - a0, b1 - b0, [&](std::size_t i, std::size_t j) { return a.same(a0 + i, b, b0 + j); });
  for (Edit e : edits) {
    e.a_at += a0;
    e.b_at += b0;
    out.push_back(e);
  }
}

// Edits [from, to) of `edits`, all deletions and insertions, arranged: the
// runs of one source line on each side aligned, each aligned pair's
// deletions before its insertions; then within each stretch of one source
// line, deletions first.
void arrange_stretch(const FunctionCode& a, const FunctionCode& b, std::vector<Edit>& edits, std::size_t from,
                     std::size_t to, std::vector<Edit>& scratch) {
  std::vector<Edit> dels, inss;
  for (std::size_t i = from; i < to; ++i) (edits[i].kind == Edit::del ? dels : inss).push_back(edits[i]);
  if (dels.empty() || inss.empty()) return;  // nothing to group
  struct Span {
    SharedKey key;
    std::size_t first, count;
  };
  const auto spans = [&](const std::vector<Edit>& side) {
    std::vector<Span> out;
    for (std::size_t i = 0; i < side.size(); ++i) {
      const SharedKey k = edit_key(a, b, side[i]);
      if (out.empty() || out.back().key != k) out.push_back(Span{k, i, 0});
      ++out.back().count;
    }
    return out;
  };
  const std::vector<Span> sd = spans(dels), si = spans(inss);
  const std::vector<Edit> aligned =
      edit_script(sd.size(), si.size(), [&](std::size_t i, std::size_t j) { return sd[i].key == si[j].key; });
  scratch.clear();
  const auto put = [&](const std::vector<Edit>& side, const Span& s) {
    scratch.insert(scratch.end(), side.begin() + static_cast<long>(s.first),
                   side.begin() + static_cast<long>(s.first + s.count));
  };
  for (const Edit& e : aligned) {
    if (e.kind != Edit::ins) put(dels, sd[e.a_at]);
    if (e.kind != Edit::del) put(inss, si[e.b_at]);
  }
  // One source line's deletions before its insertions, wherever the runs
  // of one line meet.
  for (std::size_t i = 0; i < scratch.size();) {
    std::size_t j = i + 1;
    while (j < scratch.size() && edit_key(a, b, scratch[j]) == edit_key(a, b, scratch[i])) ++j;
    std::stable_partition(scratch.begin() + static_cast<long>(i), scratch.begin() + static_cast<long>(j),
                          [](const Edit& e) { return e.kind == Edit::del; });
    i = j;
  }
  // Each edit's place on the other side, as the new order has it (a
  // stretch's deletions are one block of the older side, its insertions
  // one of the newer).
  std::uint32_t ai = dels.front().a_at, bi = inss.front().b_at;
  for (std::size_t k = 0; k < scratch.size(); ++k) {
    Edit& e = scratch[k];
    if (e.kind == Edit::del) {
      e.b_at = bi;
      ++ai;
    } else {
      e.a_at = ai;
      ++bi;
    }
    edits[from + k] = e;
  }
}

void arrange(const FunctionCode& a, const FunctionCode& b, std::vector<Edit>& edits) {
  std::vector<Edit> scratch;
  for (std::size_t i = 0; i < edits.size();) {
    if (edits[i].kind == Edit::keep) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < edits.size() && edits[j].kind != Edit::keep) ++j;
    arrange_stretch(a, b, edits, i, j, scratch);
    i = j;
  }
}

}  // namespace

ChangeGroup change_group(const FunctionCode& a, const FunctionCode& b, const std::vector<Edit>& edits,
                         std::size_t first) {
  const SharedKey key = edit_key(a, b, edits[first]);
  std::size_t i = first;
  while (i < edits.size() && edits[i].kind == Edit::del && edit_key(a, b, edits[i]) == key) ++i;
  const std::size_t insertions = i;
  while (i < edits.size() && edits[i].kind == Edit::ins && edit_key(a, b, edits[i]) == key) ++i;
  return ChangeGroup{first, insertions, i};
}

std::vector<Edit> diff_functions(const FunctionCode& a, const FunctionCode& b) {
  std::vector<Edit> out;
  if (a.insns.size() == b.insns.size()) {
    bool same = true;
    for (std::size_t i = 0; same && i < a.insns.size(); ++i) same = a.same(i, b, i);
    if (same) return out;
  }
  const std::vector<Run> ra = runs_of(a), rb = runs_of(b);
  const std::vector<Edit> aligned =
      edit_script(ra.size(), rb.size(), [&](std::size_t i, std::size_t j) { return ra[i].key == rb[j].key; });
  // Where the stretch between aligned runs begins, on each side.
  std::uint32_t a_from = 0, b_from = 0;
  for (const Edit& e : aligned) {
    if (e.kind != Edit::keep) continue;
    const Run& x = ra[e.a_at];
    const Run& y = rb[e.b_at];
    diff_stretch(a, a_from, x.first, b, b_from, y.first, out);  // the runs between
    diff_stretch(a, x.first, x.first + x.count, b, y.first, y.first + y.count, out);
    a_from = x.first + x.count;
    b_from = y.first + y.count;
  }
  diff_stretch(a, a_from, static_cast<std::uint32_t>(a.insns.size()), b, b_from,
               static_cast<std::uint32_t>(b.insns.size()), out);
  arrange(a, b, out);
  return out;
}

}  // namespace weavasm
