/*
 * Pairs the functions of two builds in the constructor, keeps the pairs the patterns choose, and
 * puts both file tables under one set of keys. compare_pairs then splits the pairs with batches()
 * and runs compare_one on each, which writes only to buffers passed in, so threads can share the
 * object. Pairs and file records are pointers into the models and the newer index, which must
 * outlive it.
 */
#include "compare/comparison.h"

#include <algorithm>
#include <unordered_map>

#include "functions/selection.h"
#include "io/failure.h"

namespace weavasm {

Comparison::Comparison(const ComparedSide& older, const ComparedSide& newer, const std::vector<std::string>& texts)
    : older_(older), newer_(newer) {
  const std::vector<FunctionPair> all = pair_functions(*older.model, *newer.model);
  if (texts.empty()) {
    pairs_ = all;
  } else {
    const std::vector<FunctionPattern> patterns = parse_patterns(texts);
    std::vector<bool> used(patterns.size(), false);
    for (const FunctionPair& p : all) {
      bool any = false;
      // No stop at the first match: when two patterns choose the same function, the second would
      // stay unused and throw below.
      for (std::size_t k = 0; k < patterns.size(); ++k)
        if ((p.new_f && patterns[k].matches(*p.new_f)) || (p.old_f && patterns[k].matches(*p.old_f))) any = used[k] = true;
      if (any) pairs_.push_back(p);
    }
    const Functions& named = newer.model->functions.empty() ? older.model->functions : newer.model->functions;
    for (std::size_t k = 0; k < patterns.size(); ++k)
      if (!used[k]) throw Failure(no_match_text(texts[k], named));
  }
  older_keys_ = keys_.add(older.index->source_files);
  newer_keys_ = keys_.add(newer.index->source_files);
  for (std::size_t i = 0; i < newer_keys_.size(); ++i) {
    const SourceFile& f = newer.index->source_files[i];
    // Several records can share a key: the first with a source wins. Keys {0, 3} give four
    // entries, 1 and 2 null; a key above the newer side's highest has no entry, so check the size
    // before indexing.
    if (newer_file_.size() <= newer_keys_[i]) newer_file_.resize(newer_keys_[i] + 1, nullptr);
    if (!newer_file_[newer_keys_[i]] && f.source) newer_file_[newer_keys_[i]] = &f;
  }
}

std::vector<std::size_t> Comparison::newer_functions() const {
  std::unordered_map<const Function*, std::size_t> position;
  const Functions& functions = newer_.model->functions;
  for (std::size_t i = 0; i < functions.size(); ++i) position.emplace(&functions[i], i);
  std::vector<std::size_t> shown;
  for (const FunctionPair& p : pairs_)
    if (p.new_f) shown.push_back(position.at(p.new_f));
  return shown;
}

std::vector<std::size_t> Comparison::batches(std::size_t threads) const {
  std::uint64_t total = 0;
  const auto weight = [](const FunctionPair& p) {
    return std::uint64_t{1} + (p.old_f ? p.old_f->insns : 0) + (p.new_f ? p.new_f->insns : 0);
  };
  for (const FunctionPair& p : pairs_) total += weight(p);
  // Some 32 batches for every thread, none smaller than a few thousand
  // instructions: the loop hands them over in order, so a batch slower than
  // the rest holds back the threads past it, and the last ones leave threads
  // idle; small batches keep both short (measured on unrelated builds).
  const std::uint64_t each = std::max<std::uint64_t>(4096, total / (32 * threads + 1));
  std::vector<std::size_t> at{0};
  std::uint64_t in = 0;
  for (std::size_t i = 0; i < pairs_.size(); ++i) {
    in += weight(pairs_[i]);
    // With 8 threads and a total weight of 2,570,000 the limit is 2,570,000 / 257 = 10,000. The
    // pair that reaches it closes the batch, so a huge function is never split.
    if (in >= each) {
      at.push_back(i + 1);
      in = 0;
    }
  }
  // Closes a lighter last batch. With no pairs the list stays {0}: no batches.
  if (at.back() != pairs_.size()) at.push_back(pairs_.size());
  return at;
}

void Comparison::compare_one(const FunctionPair& p, const Ignore& ignore, ListingLines& older_in,
                             ListingLines& newer_in, LabelNumbers& labels, DiffWork& work, ComparedPair& out) const {
  // A one-sided pair reads one side only; the other must not keep the previous pair's
  // instructions.
  out.older.insns.clear();
  out.newer.insns.clear();
  if (p.old_f)
    read_function_code(*older_.model->dialect, older_in, *p.old_f, *older_.index, older_keys_, ignore, labels, out.older);
  if (p.new_f)
    read_function_code(*newer_.model->dialect, newer_in, *p.new_f, *newer_.index, newer_keys_, ignore, labels, out.newer);
  out.edits.clear();
  if (p.old_f && p.new_f) diff_functions(out.older, out.newer, work, out.edits);
  out.changed = !p.old_f || !p.new_f || !out.edits.empty();
}

}  // namespace weavasm
