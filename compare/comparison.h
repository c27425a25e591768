// Two builds of a program compared: their functions paired and chosen, the
// file keys both sides share, and each pair's code read and compared.
//
// The pairs are independent: compare_pairs reads and compares them in
// parallel (WorkerPool::ordered), a batch of pairs at a time (a few
// thousand instructions: one pair of small functions is less work than
// handing it over), hands each to `make` on the thread that compared it, so
// that what is shown of it is made there too, and then to `hand` on the
// caller, in the order of the pairs.
//
// Thread contract: the Comparison is made and used on one thread; `make`
// runs on any of the pool's threads, each call with its own Extra; the
// sides are only read.
#ifndef WEAVASM_COMPARE_COMPARISON_H
#define WEAVASM_COMPARE_COMPARISON_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "asm/dialect.h"
#include "compare/edit_script.h"
#include "compare/function_code.h"
#include "compare/function_diff.h"
#include "functions/listing_model.h"
#include "index/source_table.h"
#include "io/listing_file.h"
#include "io/listing_lines.h"
#include "io/parallel.h"

namespace weavasm {

/// One listing as a comparison reads it: its file, its pass-1 index and its
/// model.
struct ComparedSide {
  const ListingFile* listing = nullptr;
  const DirectiveIndex* index = nullptr;
  const ListingModel* model = nullptr;
};

/// A pair's code on both sides and the edits between them.
struct ComparedPair {
  FunctionCode older, newer;
  std::vector<Edit> edits;
  /// Whether the pair differs: one side lacks the function, or an edit is
  /// no keep.
  bool changed = false;
};

class Comparison {
 public:
  /// The functions of both sides paired, and those the patterns `texts`
  /// choose (every pair with none: a pair is chosen when either of its
  /// functions matches). Throws Failure for a pattern that does not compile
  /// or chooses nothing, naming the closest names.
  Comparison(const ComparedSide& older, const ComparedSide& newer, const std::vector<std::string>& texts);

  const std::vector<FunctionPair>& pairs() const { return pairs_; }
  const SharedKeys& keys() const { return keys_; }
  /// A record of the newer side for each shared file key, or null: where
  /// the text of a source line comes from.
  const std::vector<const SourceFile*>& newer_files() const { return newer_file_; }
  /// The shared key of each record of the older and of the newer side's
  /// file table, by its position.
  const std::vector<std::uint32_t>& older_keys() const { return older_keys_; }
  const std::vector<std::uint32_t>& newer_keys() const { return newer_keys_; }
  /// The positions in the newer model of the chosen pairs' newer functions.
  std::vector<std::size_t> newer_functions() const;

  /// Compares every pair with `ignore`: make(i, pair, compared, extra) on
  /// any thread, then hand(i, changed, extra) on the caller, in order
  /// (`changed`: the compared pair's).
  template <class Extra, class Make, class Hand>
  void compare_pairs(WorkerPool& pool, const Ignore& ignore, Make&& make, Hand&& hand) const;

 private:
  // A batch's results, kept from batch to batch with their buffers.
  template <class Extra>
  struct Slot {
    std::vector<Extra> extra;
    std::vector<char> changed;
  };
  // A thread's buffers, which only it grows and frees: slots pass from
  // thread to thread, and memory one thread's allocator gave that another
  // frees makes them wait on each other's locks. A cache line of its own.
  struct alignas(64) Scratch {
    ComparedPair compared;
    std::unique_ptr<ListingLines> older_in, newer_in;
    LabelNumbers labels;
    DiffWork work;
  };
  /// Where each batch of pairs begins, and the end: batches of about
  /// `weight` instructions.
  std::vector<std::size_t> batches(std::size_t threads) const;
  void compare_one(const FunctionPair& p, const Ignore& ignore, ListingLines& older_in, ListingLines& newer_in,
                   LabelNumbers& labels, DiffWork& work, ComparedPair& out) const;

  ComparedSide older_, newer_;
  std::vector<FunctionPair> pairs_;
  SharedKeys keys_;
  std::vector<std::uint32_t> older_keys_, newer_keys_;
  std::vector<const SourceFile*> newer_file_;
};

// ---- implementation of the template

template <class Extra, class Make, class Hand>
void Comparison::compare_pairs(WorkerPool& pool, const Ignore& ignore, Make&& make, Hand&& hand) const {
  std::vector<Slot<Extra>> slots;
  std::vector<Scratch> scratch(pool.threads());
  constexpr std::int64_t whole = std::numeric_limits<std::int64_t>::max();
  const std::vector<std::size_t> at = batches(pool.threads());
  // Two slots a thread: while a slow batch waits to be handed, the others
  // go on with later ones.
  pool.ordered(
      at.size() - 1, 2 * pool.threads() + 2, slots,
      [&](std::size_t b, std::size_t thread, Slot<Extra>& s) {
        Scratch& t = scratch[thread];
        if (!t.older_in) {
          t.older_in.reset(new ListingLines(*older_.listing, 0, whole));
          t.newer_in.reset(new ListingLines(*newer_.listing, 0, whole));
        }
        const std::size_t n = at[b + 1] - at[b];
        if (s.extra.size() < n) {
          s.extra.resize(n);
          s.changed.resize(n);
        }
        for (std::size_t k = 0; k < n; ++k) {
          const std::size_t i = at[b] + k;
          compare_one(pairs_[i], ignore, *t.older_in, *t.newer_in, t.labels, t.work, t.compared);
          make(i, pairs_[i], t.compared, s.extra[k]);
          s.changed[k] = t.compared.changed;
        }
      },
      [&](std::size_t b, Slot<Extra>& s) {
        for (std::size_t i = at[b]; i < at[b + 1]; ++i) hand(i, s.changed[i - at[b]] != 0, s.extra[i - at[b]]);
      });
}

}  // namespace weavasm

#endif
