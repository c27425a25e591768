// The part of the listing --function shows: the functions the patterns
// choose, the data their instructions name, and the sources those need.
//
// Thread contract: one thread, once the model is built.
#ifndef WEAVASM_FUNCTIONS_SELECTION_H
#define WEAVASM_FUNCTIONS_SELECTION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "functions/function_pattern.h"
#include "functions/listing_model.h"
#include "index/source_table.h"
#include "io/listing_file.h"

namespace weavasm {

/// A stretch of whole lines of the listing: [first, last], beginning at
/// `offset`.
struct LineRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::int64_t offset = 0;
  /// For data: the line that began its section, shown before it (empty:
  /// none).
  std::string_view section;
};

/// The patterns `texts` (--function's), read. Throws Failure("invalid
/// --function 'TEXT': why") for one that does not compile.
std::vector<FunctionPattern> parse_patterns(const std::vector<std::string>& texts);

/// The failure's text when no function matches `pattern`, naming the
/// closest of `functions`.
std::string no_match_text(const std::string& pattern, const Functions& functions);

/// The positions of the functions the patterns `texts` choose (all of them
/// with none), in listing order. Throws Failure when a pattern chooses none,
/// naming the closest.
std::vector<std::size_t> choose_functions(const ListingModel& model, const std::vector<std::string>& texts);

/// The positions in `model.functions` of the functions any pattern
/// matches, in listing order. `unmatched` gets the patterns that match none.
std::vector<std::size_t> select_functions(const ListingModel& model, const std::vector<FunctionPattern>& patterns,
                                          std::vector<const FunctionPattern*>& unmatched);

/// The selected functions' lines, then the data their instructions name,
/// and the data that data names, each once, in listing order.
std::vector<LineRange> selected_ranges(const ListingFile& listing, const ListingModel& model,
                                       const std::vector<std::size_t>& functions);

/// Every function's lines, in listing order.
std::vector<LineRange> function_ranges(const ListingModel& model, const std::vector<std::size_t>& functions);

/// Marks as referenced the sources the marks in `ranges` name, and no
/// other: those are all that is read.
void reference_sources(DirectiveIndex& index, const std::vector<LineRange>& ranges);

/// Marks as referenced the sources the source lines of `functions` name,
/// and no other.
void reference_sources(DirectiveIndex& index, const ListingModel& model, const std::vector<std::size_t>& functions);

}  // namespace weavasm

#endif
