// --view: the listing for reading, not assembling; and the sorting of its
// lines that the view and the page share.
//
// Of the lines in the ranges shown, the view keeps
//   - code: instructions, and the directives the target's assembler makes
//     instructions of (.inst, MIPS's .cpload), each source line's text
//     before the code attributed to it, as "# FILE:LINE: TEXT", once for
//     each run of it (again where a function begins, or the line changes);
//   - labels of functions, numeric labels (1:), labels an instruction or
//     data names (in any operand form the model reads: %hi($LC0),
//     #:lower16:.LC0, .LBB0_5-.LJTI0_0), and global labels;
//   - data under those labels, to the next label; data in a function's
//     code (bytes of its instructions, literal pools); directives that
//     name a numeric label (.long 1b); .comm, and .lcomm of a used name;
//     `.set`/`=` aliases of used names and of functions;
//   - everything from a #APP line (//APP, @APP) to its #NO_APP, as it
//     stands, but for the compiler's line markers in it, which are
//     comments, and its .loc;
// and drops other directives (assembler modes such as .set noreorder and
// .syntax unified among them), other labels, comments (the target's, and
// /* */ blocks) and blank lines, unless told to keep a kind. Nothing in a
// section no reader needs (debugging, unwind and exception tables, notes:
// asm/sections.h) is kept but code, and what lies there names nothing.
// Carriage returns are dropped, as in the annotated listing. With
// `demangle`, C++ names are shown demangled wherever they stand.
//
// Thread contract: one thread, once the model is built (with its symbols)
// and the sources the ranges name are read; write_view hands pieces to the
// pool it is given.
#ifndef WEAVASM_VIEWS_READING_VIEW_H
#define WEAVASM_VIEWS_READING_VIEW_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asm/sections.h"
#include "functions/listing_model.h"
#include "functions/remark_places.h"
#include "functions/selection.h"
#include "index/mark_cursor.h"
#include "index/source_table.h"
#include "io/listing_file.h"
#include "views/line_pieces.h"
#include "views/text_out.h"

namespace weavasm {

class WorkerPool;

struct ViewOptions {
  bool keep_directives = false;
  bool keep_labels = false;
  bool keep_comments = false;
  bool demangle = false;  // -C: names demangled where they stand
  /// Listing lines whose instructions are marked, with '>' before them
  /// (--at's), in ascending order; null: none.
  const std::vector<std::uint64_t>* marked = nullptr;
  /// The compiler's remarks, under their source lines; none when null.
  const RemarkPlaces* remarks = nullptr;
};

/// What one line the view wrote shows: the listing line it copies (0: a
/// line of the view's own, a source line's heading or a section's line
/// given again) and the source line it belongs to (line 0: none), for the
/// view as JSON.
struct ViewLine {
  std::uint64_t listing_line = 0;
  SourceKey source;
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

  /// Begins a stretch at line `first`, in a section of kind `section`.
  void start(std::uint64_t first, SectionKind section = SectionKind::code);
  /// Begins the stretch `r`, in the section its line names (code: a
  /// function's, or none named).
  void start(const LineRange& r);

  /// What a sorter carries from line to line.
  struct State {
    SectionState sections;
    SourceKey current;
    bool under_kept_label = false;
    bool in_app = false;
    bool in_block_comment = false;
  };
  const State& state() const { return state_; }
  /// Begins at line `first` in the middle of a stretch, guessing the
  /// state the lines before it left: a section of kind `section` (what
  /// came before it unknown), outside inline assembly and comments, the
  /// source line and the label over data unknown. Whether the guess held is
  /// known once those lines are sorted (guessed_right).
  void start_guessing(std::uint64_t first, SectionKind section);
  /// Whether the lines sorted since start_guessing were sorted as they are
  /// after lines that left `before`: the guess fits it, and nothing read
  /// rested on what was unknown.
  bool guessed_right(const State& before) const;
  /// After guessed_right: the state as it would be had the sorter begun
  /// in `before`.
  void rebase(const State& before);
  /// Goes on at line `first` from `before`, as if the lines that left it
  /// came just before `first`.
  void resume(std::uint64_t first, const State& before);
  /// Line `n` of the stretch, `text` (as written).
  ViewKind sort(std::uint64_t n, std::string_view text);
  /// Whether the line sorted last was a function's label.
  bool function_label() const { return function_label_; }
  /// Whether the line sorted last holds code: an instruction, a label with
  /// one after it, a directive that is one.
  bool holds_code() const { return holds_code_; }
  /// The source line of the instructions after the last `.loc`; not known
  /// (and then the one before the piece) after start_guessing, until a
  /// `.loc` or a function's label.
  const SourceKey& current() const { return state_.current; }
  bool current_known() const { return current_known_; }
  /// For a label_and_code line: the instruction's text.
  std::string_view code() const { return code_; }

 private:
  ViewKind directive(std::uint64_t n, std::string_view name, std::string_view rest);
  bool in_function(std::uint64_t n);

  const Dialect& dialect_;
  const ListingModel& model_;
  const DirectiveIndex& index_;
  MarkCursor marks_;
  std::size_t fn_ = 0;     // the first function whose label is at or after the last line sorted
  std::size_t alias_ = 0;  // the first alias of a function at or after it
  State state_;
  // Since start_guessing: the section kind guessed, whether the source line
  // and the label over data are known, and whether a line needed one that
  // was not.
  bool guessing_ = false;
  SectionKind guessed_section_ = SectionKind::code;
  bool current_known_ = true;
  bool under_kept_known_ = true;
  bool rested_on_unknown_ = false;
  bool function_label_ = false;
  bool holds_code_ = false;
  std::string_view code_;
};

/// `text` with every C++ name in it demangled, a constructor's or
/// destructor's with its kind ("Foo::Foo(int) [base]"), in `buf` where
/// that changes it (labels, operands; quoted text stays as written).
std::string_view demangled_text(std::string_view text, std::string& buf);

/// Writes the view of `ranges` of `listing`; in colour (views/text_style.h)
/// when `color`; with `shown`, also what each line it writes shows, one
/// element per line. With a pool, in pieces on its threads
/// (views/line_pieces.h).
void write_view(const ListingFile& listing, const ListingModel& model, const DirectiveIndex& index,
                const std::vector<LineRange>& ranges, const ViewOptions& options, TextOut& out, bool color = false,
                std::vector<ViewLine>* shown = nullptr, WorkerPool* pool = nullptr,
                const PieceSizes& sizes = PieceSizes());

}  // namespace weavasm

#endif
