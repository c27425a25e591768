// --view: the listing for reading, not assembling; and the sorting of its
// lines that the view and the page share.
//
// Of the lines in the ranges shown, the view keeps
//   - instructions, each source line's text before the instructions
//     attributed to it, as "# FILE:LINE: TEXT", once for each run of them
//     (again where a function begins, or the line changes);
//   - labels of functions, numeric labels (1:), and labels an instruction
//     or data names;
//   - data directives under a label an instruction or data names,
//     directives that name a numeric label (.long 1b), and `.set`/`=`
//     aliases of used names;
//   - everything from a #APP line to its #NO_APP, as it stands;
// and drops other directives, other labels, comments and blank lines,
// unless told to keep a kind. Carriage returns are dropped, as in the
// annotated listing.
//
// Thread contract: one thread, once the model is built (with its symbols)
// and the sources the ranges name are read.
#ifndef WEAVASM_VIEWS_READING_VIEW_H
#define WEAVASM_VIEWS_READING_VIEW_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "functions/listing_model.h"
#include "functions/remark_places.h"
#include "functions/selection.h"
#include "index/mark_cursor.h"
#include "index/source_table.h"
#include "io/listing_file.h"
#include "views/text_out.h"

namespace weavasm {

struct ViewOptions {
  bool keep_directives = false;
  bool keep_labels = false;
  bool keep_comments = false;
  /// The compiler's remarks, under their source lines; none when null.
  const RemarkPlaces* remarks = nullptr;
};

/// --keep's kinds: the name each is given by, and what it keeps.
struct KeepKind {
  std::string_view name;
  bool ViewOptions::*flag;
};
const std::vector<KeepKind>& keep_kinds();

/// What a line is to the view, in listing order.
enum class ViewKind : std::uint8_t {
  kept,           // shown always: an instruction, a used or numeric label, kept data, inline assembly
  label_and_code, // an unused label with an instruction after it: the instruction is shown
  directive,      // a directive the view drops
  unused_label,   // a label nothing names
  comment,        // a comment or a blank line
};

/// Sorts the lines of a stretch, one after another, and follows the source
/// line the next instruction comes from.
class LineSorter {
 public:
  LineSorter(const ListingModel& model, const DirectiveIndex& index)
      : dialect_(*model.dialect), model_(model), index_(index), marks_(index.loc_marks, 1) {}

  /// Begins a stretch at line `first`.
  void start(std::uint64_t first);
  /// Line `n` of the stretch, `text` (as written).
  ViewKind sort(std::uint64_t n, std::string_view text);
  /// Whether the line sorted last was a function's label.
  bool function_label() const { return function_label_; }
  /// The source line of the instructions after the last `.loc`.
  const SourceKey& current() const { return current_; }
  /// For a label_and_code line: the instruction's text.
  std::string_view code() const { return code_; }

 private:
  const Dialect& dialect_;
  const ListingModel& model_;
  const DirectiveIndex& index_;
  MarkCursor marks_;
  std::size_t fn_ = 0;
  SourceKey current_;
  bool under_kept_label_ = false;
  bool in_app_ = false;
  bool function_label_ = false;
  std::string_view code_;
};

/// Writes the view of `ranges` of `listing`.
void write_view(const ListingFile& listing, const ListingModel& model, const DirectiveIndex& index,
                const std::vector<LineRange>& ranges, const ViewOptions& options, TextOut& out);

}  // namespace weavasm

#endif
