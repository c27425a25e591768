#include "compare/function_diff.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace weavasm {

std::vector<FunctionPair> pair_functions(const ListingModel& older, const ListingModel& newer) {
  // Each name's functions on the older side, in order.
  std::unordered_map<std::string_view, std::vector<const Function*>> by_name;
  for (const Function& f : older.functions) by_name[f.name()].push_back(&f);
  std::unordered_map<std::string_view, std::size_t> taken;
  std::vector<FunctionPair> pairs;
  pairs.reserve(newer.functions.size());
  std::unordered_map<const Function*, bool> matched;
  for (const Function& f : newer.functions) {
    FunctionPair p;
    p.new_f = &f;
    const auto it = by_name.find(f.name());
    std::size_t& k = taken[f.name()];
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

void runs_of(const FunctionCode& code, std::vector<LineRun>& runs) {
  runs.clear();
  for (std::uint32_t i = 0; i < code.insns.size(); ++i) {
    if (runs.empty() || runs.back().key != code.insns[i].key) runs.push_back(LineRun{code.insns[i].key, i, 0});
    ++runs.back().count;
  }
}

// Compares a[a0, a1) with b[b0, b1), appending the edits.
void diff_stretch(const FunctionCode& a, std::uint32_t a0, std::uint32_t a1, const FunctionCode& b, std::uint32_t b0,
                  std::uint32_t b1, DiffWork& work, std::vector<Edit>& out) {
  std::vector<Edit>& edits = work.stretch;
  edits.clear();
  edit_script(a1 - a0, b1 - b0, [&](std::size_t i, std::size_t j) { return a.same(a0 + i, b, b0 + j); }, work.edits,
              edits);
  for (Edit e : edits) {
    e.a_at += a0;
    e.b_at += b0;
    out.push_back(e);
  }
}

// A stretch of changes (between two kept instructions) can hold the same
// instruction deleted and inserted: each comparison of runs keeps what is
// the same within it, but a stretch may join the end of one and the start of
// the next (where the sides give an instruction different lines: gcc a
// function's `ret` to its `}`, clang to its last statement). The stretch's
// deletions and insertions are compared once more, whatever their lines;
// what is the same there is kept, and the rest stays in the order it had.
void keep_what_both_have(const FunctionCode& a, const FunctionCode& b, DiffWork& work, std::vector<Edit>& edits) {
  std::vector<Edit>& out = work.kept;
  out.clear();
  out.reserve(edits.size());
  using Item = DiffWork::Item;
  std::vector<Item>& dels = work.dels;
  std::vector<Item>& inss = work.inss;
  for (std::size_t i = 0; i < edits.size();) {
    if (edits[i].kind == Edit::keep) {
      out.push_back(edits[i++]);
      continue;
    }
    std::size_t j = i;
    dels.clear();
    inss.clear();
    for (; j < edits.size() && edits[j].kind != Edit::keep; ++j)
      (edits[j].kind == Edit::del ? dels : inss).push_back(Item{edits[j], j});
    std::vector<Edit>& same = work.same;
    same.clear();
    if (!dels.empty() && !inss.empty()) {
      // A stretch's deletions are one block of the older side, its
      // insertions one of the newer.
      const std::uint32_t a0 = dels.front().e.a_at, b0 = inss.front().e.b_at;
      std::vector<Edit>& script = work.stretch;
      script.clear();
      edit_script(dels.size(), inss.size(), [&](std::size_t x, std::size_t y) { return a.same(a0 + x, b, b0 + y); },
                  work.edits, script);
      for (const Edit& e : script)
        if (e.kind == Edit::keep) same.push_back(Edit{Edit::keep, a0 + e.a_at, b0 + e.b_at});
    }
    if (same.empty()) {
      out.insert(out.end(), edits.begin() + static_cast<long>(i), edits.begin() + static_cast<long>(j));
      i = j;
      continue;
    }
    // Before each kept pair, the deletions and insertions before it on
    // their sides, in the stretch's order.
    const std::size_t from = out.size();
    std::size_t pd = 0, pi = 0;
    const auto put_before = [&](std::uint32_t a_end, std::uint32_t b_end) {
      for (;;) {
        const bool d = pd < dels.size() && dels[pd].e.a_at < a_end;
        const bool n = pi < inss.size() && inss[pi].e.b_at < b_end;
        if (!d && !n) break;
        if (d && (!n || dels[pd].at < inss[pi].at)) out.push_back(dels[pd++].e);
        else out.push_back(inss[pi++].e);
      }
    };
    for (const Edit& k : same) {
      put_before(k.a_at, k.b_at);
      out.push_back(k);
      ++pd;  // the kept ones
      ++pi;
    }
    put_before(static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1));
    // Each change's place on the other side, as the new order has it.
    std::uint32_t ai = dels.front().e.a_at, bi = inss.front().e.b_at;
    for (std::size_t k = from; k < out.size(); ++k) {
      Edit& e = out[k];
      if (e.kind == Edit::keep) {
        ai = e.a_at + 1;
        bi = e.b_at + 1;
      } else if (e.kind == Edit::del) {
        e.b_at = bi;
        ++ai;
      } else {
        e.a_at = ai;
        ++bi;
      }
    }
    i = j;
  }
  edits.swap(out);
}

}  // namespace

void deletions_first(const FunctionCode& a, const FunctionCode& b, std::vector<Edit>& edits) {
  for (std::size_t i = 0; i < edits.size();) {
    if (edits[i].kind == Edit::keep) {
      ++i;
      continue;
    }
    const SharedKey key = edit_key(a, b, edits[i]);
    std::size_t j = i + 1;
    while (j < edits.size() && edits[j].kind != Edit::keep && edit_key(a, b, edits[j]) == key) ++j;
    const auto first = edits.begin() + static_cast<long>(i), last = edits.begin() + static_cast<long>(j);
    const auto ins = std::stable_partition(first, last, [](const Edit& e) { return e.kind == Edit::del; });
    if (ins != first && ins != last) {
      // No kept instruction between: the deletions are one block of the
      // older side, the insertions one of the newer.
      const std::uint32_t a_end = std::prev(ins)->a_at + 1, b_start = ins->b_at;
      for (auto e = first; e != ins; ++e) e->b_at = b_start;
      for (auto e = ins; e != last; ++e) e->a_at = a_end;
    }
    i = j;
  }
}

ChangeGroup change_group(const FunctionCode& a, const FunctionCode& b, const std::vector<Edit>& edits,
                         std::size_t first) {
  const SharedKey key = edit_key(a, b, edits[first]);
  std::size_t i = first;
  while (i < edits.size() && edits[i].kind == Edit::del && edit_key(a, b, edits[i]) == key) ++i;
  const std::size_t insertions = i;
  while (i < edits.size() && edits[i].kind == Edit::ins && edit_key(a, b, edits[i]) == key) ++i;
  return ChangeGroup{first, insertions, i};
}

void diff_functions(const FunctionCode& a, const FunctionCode& b, DiffWork& work, std::vector<Edit>& out) {
  out.clear();
  if (a.insns.size() == b.insns.size()) {
    bool same = true;
    for (std::size_t i = 0; same && i < a.insns.size(); ++i) same = a.same(i, b, i);
    if (same) return;
  }
  std::vector<LineRun>& ra = work.older_runs;
  std::vector<LineRun>& rb = work.newer_runs;
  runs_of(a, ra);
  runs_of(b, rb);
  std::vector<Edit>& aligned = work.aligned;
  aligned.clear();
  edit_script(ra.size(), rb.size(), [&](std::size_t i, std::size_t j) { return ra[i].key == rb[j].key; }, work.edits,
              aligned);
  // Where the stretch between aligned runs begins, on each side.
  std::uint32_t a_from = 0, b_from = 0;
  for (const Edit& e : aligned) {
    if (e.kind != Edit::keep) continue;
    const LineRun& x = ra[e.a_at];
    const LineRun& y = rb[e.b_at];
    diff_stretch(a, a_from, x.first, b, b_from, y.first, work, out);  // the runs between
    diff_stretch(a, x.first, x.first + x.count, b, y.first, y.first + y.count, work, out);
    a_from = x.first + x.count;
    b_from = y.first + y.count;
  }
  diff_stretch(a, a_from, static_cast<std::uint32_t>(a.insns.size()), b, b_from,
               static_cast<std::uint32_t>(b.insns.size()), work, out);
  keep_what_both_have(a, b, work, out);
  // The edit script puts a stretch's deletions first already; the groups
  // rely on it, whatever finds the script.
  deletions_first(a, b, out);
}

std::vector<Edit> diff_functions(const FunctionCode& a, const FunctionCode& b) {
  DiffWork work;
  std::vector<Edit> out;
  diff_functions(a, b, work, out);
  return out;
}

}  // namespace weavasm
