// The compiler's remarks in the views: under a source line's header in
// --view, counted per function in --summary, as the map's "remarks" array
// in --json, and as data for the page's source gutter.
//
//   --view     # v.c:8: for (int i = 0; i < n; ++i)
//              # remark: loop-vectorize: vectorized loop (...)
//     each source line's remarks once, under the first header of that line
//     the view writes;
//   --summary  "...; remarks: 2 passed, 1 missed" at the end of each
//     function's first line (", 3 analysis" where analysis remarks are
//     shown), the remarks remark_functions gives it;
//   --json     "remarks":[{"file","line","column","kind","pass","name",
//     "message","function","count","inlined":[{"function","file","line"}]}]
//     "file" a position in "files", as elsewhere in the map (inside
//     "inlined", the record's own name of the file); "pass", "name" and
//     "function" as the record gives them, null where it gives none (the
//     -fopt-info text gives none); with --function, the remarks of the
//     functions chosen;
//   the page  "remarks":[[file,line,text],...], file a position in the
//     page's "files", text the remark's line (a comparison's page: its
//     changed remarks, "-remark: ..." and "+remark: ...", on the newer
//     side's lines).
//
// Thread contract: one thread, once the places and the model are built.
#ifndef WEAVASM_VIEWS_REMARK_VIEWS_H
#define WEAVASM_VIEWS_REMARK_VIEWS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "compare/function_code.h"
#include "functions/listing_model.h"
#include "functions/remark_places.h"
#include "index/source_table.h"
#include "views/text_out.h"

namespace weavasm {

/// --view's remark lines, each source line's once.
class ViewRemarks {
 public:
  /// No remarks when `places` is null.
  ViewRemarks(const RemarkPlaces* places, std::string_view comment) : places_(places), comment_(comment) {}
  /// After the header of source line `key`: gives `put` each line, without
  /// its line feed.
  void write(const SourceKey& key, const std::function<void(const std::string&)>& put);

 private:
  const RemarkPlaces* places_;
  std::string_view comment_;
  std::unordered_set<std::uint64_t> shown_;
};

/// Each function's remarks by kind (indexed by RemarkKind).
struct RemarkCounts {
  std::uint32_t kinds[3] = {0, 0, 0};
};
std::vector<RemarkCounts> remark_counts(const RemarkPlaces& places, const ListingModel& model);
/// "; remarks: 2 passed, 1 missed[, 3 analysis]".
void write_remark_counts(const RemarkCounts& counts, TextOut& out);

/// The map's "remarks" member, with a comma before it, of `functions`
/// (positions in model.functions; all of them: every placed remark).
void write_json_remarks(const RemarkPlaces& places, const ListingModel& model,
                        const std::vector<std::size_t>& functions, TextOut& out);

/// A remark's column, kind, pass, name and message, as members of a JSON
/// object (without its braces).
void write_json_remark_text(TextOut& out, const Remark& remark);
/// A text of a record as a JSON string, null when it is empty (the record
/// gives none).
void write_json_text(TextOut& out, std::string_view text);
/// A remark's inlining chain as the map's "inlined" array.
void write_json_inlined(TextOut& out, const RemarkSet& set, const Remark& remark);

/// The page's "remarks" member, with a comma before it: `file_of` gives a
/// record's position in the page's files (-1: not shown).
std::string page_remarks(const RemarkPlaces& places, const DirectiveIndex& index,
                         const std::function<std::int32_t(const SourceFile*)>& file_of);

/// The same for a comparison's page: its changed remarks, each with the
/// source line it is on; nothing when there are none.
std::string page_remark_changes(const std::vector<std::pair<SharedKey, std::string>>& changes,
                                const std::function<std::int32_t(const SharedKey&)>& file_of);

}  // namespace weavasm

#endif
