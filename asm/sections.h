// Sections as the views see them: code, data, or noise (what no reader of
// the code needs: debugging information of every object format, unwind and
// exception tables, notes, the assembler's attributes), and the section a
// listing is in, line by line, as the assembler follows it (.section,
// .pushsection and .popsection, .previous, Arm's .handlerdata to its .fnend,
// and the directives that name a section themselves: .text, .rdata,
// Mach-O's .cstring...).
//
// Thread contract: section_kind and section_directive are pure; a
// SectionState belongs to one reader.
#ifndef WEAVASM_ASM_SECTIONS_H
#define WEAVASM_ASM_SECTIONS_H

#include <cstdint>
#include <string_view>
#include <vector>

namespace weavasm {

enum class SectionKind : std::uint8_t { code, data, noise };

/// The kind of the section called `name` (as .section writes it, Mach-O's
/// "__TEXT,__text" too), with the flags string that may follow it ("ax",
/// "aw"; empty when none is given).
SectionKind section_kind(std::string_view name, std::string_view flags = std::string_view());

/// What a directive does to the section: nothing, switch to a section it
/// names (.section NAME, .text), push one, pop, go back to the previous.
enum class SectionMove : std::uint8_t { none, to, push, pop, previous };

/// The move the directive `word` with operands `rest` makes, and the kind
/// of the section it goes to (for `to` and `push`).
SectionMove section_directive(std::string_view word, std::string_view rest, SectionKind& kind);

/// The section a reader is in, as the lines come.
class SectionState {
 public:
  explicit SectionState(SectionKind start = SectionKind::code) : current_(start), previous_(start) {}
  /// Follows the directive, if it moves; returns whether it did. `text`
  /// stands for the section it goes to, where it names one (the line, as
  /// a selection shows it before its data); it must outlive the state.
  bool apply(std::string_view word, std::string_view rest, std::string_view text = std::string_view());
  SectionKind kind() const { return current_; }
  /// The `text` of the directive that began the current section (empty:
  /// none came).
  std::string_view text() const { return text_; }
  void reset(SectionKind start) {
    current_ = previous_ = start;
    text_ = previous_text_ = std::string_view();
    stack_.clear();
    handler_ = false;
    previous_known_ = stack_known_ = true;
    rested_on_unknown_ = false;
  }

  /// Begins in a section of kind `start`, without knowing what came before
  /// it: the section .previous goes back to, and what .popsection pops. A
  /// reader of part of a listing starts so, guessing.
  void reset_partly(SectionKind start) {
    reset(start);
    previous_known_ = stack_known_ = false;
  }
  /// Since reset_partly: whether a move rested on what was not known, so
  /// that the state, and what was read in it, may be wrong.
  bool rested_on_unknown() const { return rested_on_unknown_; }
  /// Whether `before` is a state this one may have begun in: of the kind
  /// it began with, and not in Arm's exception table.
  bool may_follow(const SectionState& before, SectionKind began) const {
    return before.current_ == began && !before.handler_;
  }
  /// Since reset_partly, and not resting on the unknown: the state as it
  /// would be had it begun in `before`, whose previous section and stack
  /// are taken where they were not known.
  void rebase(const SectionState& before);

 private:
  SectionKind current_, previous_;
  std::string_view text_, previous_text_;
  struct Saved {
    SectionKind current, previous;
    std::string_view text, previous_text;
    bool previous_known;
  };
  std::vector<Saved> stack_;
  void push() { stack_.push_back(Saved{current_, previous_, text_, previous_text_, previous_known_}); }
  bool handler_ = false;  // in Arm's .handlerdata, to its .fnend
  // After reset_partly: whether the previous section, and the stack below
  // the pushes since, are known; and whether a move needed them.
  bool previous_known_ = true;
  bool stack_known_ = true;
  bool rested_on_unknown_ = false;
};

}  // namespace weavasm

#endif
