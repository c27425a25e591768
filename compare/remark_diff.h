// Two builds' remarks compared, per function and source line: the remarks
// that went and those that came.
//
// A remark of one side is the same as one of the other when they belong
// to the same function (remark_functions: its name as written; else the
// name the record gives, else none), lie on the same source line (the
// comparison's shared file keys) and column, and have the same kind,
// pass, name, message and inlining chain; a remark the record has several
// times counts once. On each source line of a function, a remark that
// went and one that came of the same pass are a changed pair, the k-th
// with the k-th, so that a loop that stopped being vectorized reads
// "loop-vectorize: vectorized loop (...) → missed: loop not vectorized";
// the rest went or came alone.
//
// Thread contract: made on one thread, then only read.
#ifndef WEAVASM_COMPARE_REMARK_DIFF_H
#define WEAVASM_COMPARE_REMARK_DIFF_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compare/function_code.h"
#include "functions/listing_model.h"
#include "functions/remark_places.h"

namespace weavasm {

/// One side's remarks as a comparison reads them.
struct RemarkSide {
  const RemarkPlaces* places = nullptr;
  const ListingModel* model = nullptr;
  /// The shared key of each record of the side's file table.
  const std::vector<std::uint32_t>* file_keys = nullptr;
};

/// A remark that went (older only), came (newer only), or both: a pair.
struct RemarkChange {
  const RemarkPlaces::Entry* older = nullptr;
  const RemarkPlaces::Entry* newer = nullptr;
};

/// A source line of a function whose remarks changed.
struct RemarkLine {
  SharedKey key;
  /// The function's remarks on the line, on each side.
  std::uint32_t older = 0, newer = 0;
  std::vector<RemarkChange> changes;
};

struct FunctionRemarks {
  /// As written in the listing, or as the record names it; empty: the
  /// remarks no function claims.
  std::string name;
  /// Whether `name` is a function of a listing (else the record's name).
  bool in_listing = false;
  /// Its remarks on each side.
  std::uint32_t older = 0, newer = 0;
  /// The lines whose remarks changed, in key order.
  std::vector<RemarkLine> lines;
};

class RemarkComparison {
 public:
  /// The remarks of functions `keep` is true of (by their names as
  /// above; every function when it is empty), compared.
  using Keep = std::function<bool(const std::string& function)>;
  RemarkComparison(const RemarkSide& older, const RemarkSide& newer, const Keep& keep = Keep());
  RemarkComparison(const RemarkComparison&) = delete;
  RemarkComparison& operator=(const RemarkComparison&) = delete;

  /// The functions whose remarks changed, by name.
  const std::vector<FunctionRemarks>& functions() const { return functions_; }
  /// The one named `name` (as written), or null.
  const FunctionRemarks* find(std::string_view name) const;
  bool changed() const { return !functions_.empty(); }
  /// The remarks compared on each side.
  std::uint32_t older_total() const { return older_total_; }
  std::uint32_t newer_total() const { return newer_total_; }
  /// The sets the entries point into.
  const RemarkPlaces* older_places() const { return older_; }
  const RemarkPlaces* newer_places() const { return newer_; }

 private:
  const RemarkPlaces* older_ = nullptr;
  const RemarkPlaces* newer_ = nullptr;
  std::vector<FunctionRemarks> functions_;
  std::unordered_map<std::string, std::size_t> by_name_;
  std::uint32_t older_total_ = 0, newer_total_ = 0;
};

}  // namespace weavasm

#endif
