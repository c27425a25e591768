// The remarks a run shows, placed on the listing's source lines.
//
// A record names files as the compiler was given them ("v.c", "../src/v.c",
// "/usr/include/stdio.h"); the listing names them in its `.file` lines. A
// remark's file, made lexically normal, is the listing's record whose key
// (relative to the compilation directory), name, full name or found path is
// that name, made lexically normal too (a comparison does without the
// found paths: its older side's sources are not looked for). Records that name one file (gcc's
// `.file 0` and `.file 1` for the primary source, two numbers for one
// header) are one file here: the first of them stands for all, so a remark
// is placed once whichever number a `.loc` uses.
//
// What is placed: the remarks RemarkFilter lets through (each distinct one
// once, with its count), less those without a message (gcc records a
// failure with an empty one wherever an analysis gives up, and it says
// nothing). A remark whose file is no source of the listing, or that has
// no line, is not placed.
//
// Each placed remark has one line of text (remark_text):
//   remark: loop-vectorize: vectorized loop (vectorization width: 4, ...)
//   remark: missed: inline: 'slow' not inlined into 'use' because ...
//   remark: analysis: vect: ...
// the pass left out where the record gives none (-fopt-info text); then
// ", inlined from f at a.c:12" for each step of its inlining chain, and
// " (2 times)" for a remark the record has more than once.
//
// A placed remark belongs to a function of the listing (remark_functions):
// the one its record names, by its name as written or demangled; else (the
// record names none, or one the listing lacks: gcc names some by their
// declaration, "int use(int*, int)") the first function in listing order
// with code from the remark's source line; else none.
//
// Thread contract: built on one thread; once built, only read, by any
// number of threads.
#ifndef WEAVASM_FUNCTIONS_REMARK_PLACES_H
#define WEAVASM_FUNCTIONS_REMARK_PLACES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "functions/listing_model.h"
#include "index/source_table.h"
#include "remarks/remark_filter.h"
#include "remarks/remark_set.h"

namespace weavasm {

/// What --remarks and its companions ask for.
struct RemarkOptions {
  /// Whether remarks are shown at all.
  bool wanted = false;
  /// The records given (--remarks=FILE): none, the one of the listing, or
  /// with --diff the older's and the newer's. None: each listing's record
  /// is looked for beside it (remarks/record_place.h).
  std::vector<std::string> records;
  RemarkFilter filter;
};

class RemarkPlaces {
 public:
  struct Entry {
    const Remark* remark;
    std::uint32_t count;
    /// The record of the file table that stands for the remark's file.
    std::uint32_t file;
  };

  /// No remarks.
  RemarkPlaces();
  /// The remarks of `set` that `filter` lets through, placed on the files
  /// of `table` (which must outlive the result); not by the paths sources
  /// were found at unless `by_path` (two sides of a comparison match alike,
  /// and one of them looks for no source).
  RemarkPlaces(RemarkSet set, const RemarkFilter& filter, const SourceTable& table, bool by_path = true);
  RemarkPlaces(RemarkPlaces&&) noexcept;
  RemarkPlaces& operator=(RemarkPlaces&&) noexcept;
  ~RemarkPlaces();

  /// Every placed remark, by file (its standing record), line, column and
  /// record order.
  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  /// The remarks the filter let through (distinct), placed or not.
  std::size_t shown() const { return shown_; }

  /// The record that stands for the file of record `record`.
  std::uint32_t standing(std::uint32_t record) const {
    return record < standing_.size() ? standing_[record] : record;
  }
  /// Whether any remark is placed in the file of record `record`.
  bool has_file(std::uint32_t record) const {
    const std::uint32_t s = standing(record);
    return s < has_file_.size() && has_file_[s];
  }
  /// The remarks of a source line (its record may be any that names the
  /// file), in the order of entries().
  std::pair<const Entry*, const Entry*> at(const SourceKey& key) const;

  /// The set the entries point into (empty for no remarks).
  const RemarkSet& set() const { return *set_; }

 private:
  std::unique_ptr<RemarkSet> set_;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> standing_;
  std::vector<bool> has_file_;
  std::size_t shown_ = 0;
};

/// The one line of an entry (see above).
std::string remark_text(const RemarkPlaces& places, const RemarkPlaces::Entry& entry);

/// "missed: " or "analysis: " before a remark of that kind; nothing for a
/// passed one.
const char* kind_prefix(RemarkKind kind);
/// The remark's message and its inlining chain (", inlined from ..."):
/// what its text says after the pass.
std::string remark_detail(const RemarkSet& set, const Remark& remark);

/// The function of `model` each entry belongs to (its position in
/// model.functions), or no_function; the model must attribute its
/// instructions to source lines.
constexpr std::size_t no_function = static_cast<std::size_t>(-1);
std::vector<std::size_t> remark_functions(const RemarkPlaces& places, const ListingModel& model);

}  // namespace weavasm

#endif
