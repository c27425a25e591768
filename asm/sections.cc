/*
 * Sorts sections into code, data or noise and follows the directives that move a listing between
 * them. SectionState::apply hands a directive to section_directive, which cuts the name and flags
 * out of the operands, has section_kind judge them and reports the move. The state keeps the
 * current section, the one before it and a stack of saved pairs, so directives must come in
 * listing order. A state begun partway marks what it does not know, and rebase later takes that
 * from the state before it.
 */
#include "asm/sections.h"

#include <utility>

#include "io/text.h"

namespace weavasm {

namespace {

// Without blanks before, nor blanks and carriage returns after.
std::string_view operand_text(std::string_view s) { return trimmed(s.substr(0, s.find_last_not_of(" \t\r") + 1)); }

// The operands of .section: its name (unquoted; Mach-O's "SEGMENT,SECTION"
// whole) and, on ELF, the flags string after it.
void section_operands(std::string_view rest, std::string_view& name, std::string_view& flags) {
  rest = operand_text(rest);
  flags = std::string_view();
  std::size_t end;
  if (!rest.empty() && rest[0] == '"') {
    end = rest.find('"', 1);
    if (end == std::string_view::npos) end = rest.size();
    name = rest.substr(1, end - 1);
    // Steps past the closing quote. Where none was found, end goes one beyond the size, and the
    // clamp below keeps substr from throwing.
    ++end;
  } else {
    end = rest.find_first_of(", \t");
    if (end == std::string_view::npos) end = rest.size();
    name = rest.substr(0, end);
    // Mach-O: __TEXT,__text,regular,pure_instructions.
    if (starts_with(name, "__") && end < rest.size() && rest[end] == ',') {
      // In __TEXT,__text,regular the first comma is at 6 and this search stops at 13, so the name
      // is __TEXT,__text. flags stays empty.
      std::size_t second = rest.find_first_of(", \t", end + 1);
      if (second == std::string_view::npos) second = rest.size();
      name = rest.substr(0, second);
      return;
    }
  }
  std::string_view after = operand_text(rest.substr(end < rest.size() ? end : rest.size()));
  if (!after.empty() && after[0] == ',') after = operand_text(after.substr(1));
  if (!after.empty() && after[0] == '"') {
    const std::size_t close = after.find('"', 1);
    // For .text.f,"ax",@progbits the closing quote is at 3 in what remains, which gives ax. An
    // unclosed string runs to the end.
    flags = after.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
  }
}

// The directives that name their section themselves, and its kind.
struct Implicit {
  std::string_view word;
  SectionKind kind;
};
constexpr Implicit implicit_sections[] = {
    {".text", SectionKind::code},          {".data", SectionKind::data},
    {".bss", SectionKind::data},           {".rdata", SectionKind::data},   // MIPS, Alpha
    {".sdata", SectionKind::data},         {".sbss", SectionKind::data},
    {".cstring", SectionKind::data},       {".const", SectionKind::data},   // Mach-O
    {".const_data", SectionKind::data},    {".literal4", SectionKind::data},
    {".literal8", SectionKind::data},      {".literal16", SectionKind::data},
    {".mod_init_func", SectionKind::data}, {".mod_term_func", SectionKind::data},
};

}  // namespace

SectionKind section_kind(std::string_view name, std::string_view flags) {
  // What no reader of the code needs: debugging information (ELF's, COFF's
  // .debug$S, Mach-O's __DWARF segment), unwind and exception tables, notes
  // and the tools' attributes.
  static constexpr std::string_view noise_prefixes[] = {
      ".zdebug",        ".eh_frame",      ".gcc_except_table", ".ARM.exidx", ".ARM.extab", ".note",
      ".comment",       ".gnu.attributes", ".ARM.attributes",  ".riscv.attributes", ".MIPS.abiflags",
      ".mdebug",        ".pdr",           ".reginfo",          ".llvm_addrsig", ".llvm.", ".gnu.lto_",
      ".gnu_debuglink", ".stab",          ".pdata",            ".xdata",      "__DWARF,",
      "__LD,__compact_unwind",             "__TEXT,__eh_frame", "__TEXT,__gcc_except_tab",
  };
  // Noise is decided before code, so an "x" among the flags cannot turn such a section into code.
  if (contains(name, ".debug")) return SectionKind::noise;
  for (std::string_view p : noise_prefixes)
    if (starts_with(name, p)) return SectionKind::noise;
  if (starts_with(name, ".text") || starts_with(name, ".init") || starts_with(name, ".fini") ||
      starts_with(name, "__TEXT,__text") || starts_with(name, "__TEXT,__stubs") || contains(flags, "x"))
    return SectionKind::code;
  return SectionKind::data;
}

// Writes kind for `to` and `push` only; on other moves the caller's value stands.
SectionMove section_directive(std::string_view word, std::string_view rest, SectionKind& kind) {
  if (word == ".section" || word == ".pushsection") {
    std::string_view name, flags;
    section_operands(rest, name, flags);
    kind = section_kind(name, flags);
    return word == ".section" ? SectionMove::to : SectionMove::push;
  }
  if (word == ".popsection") return SectionMove::pop;
  if (word == ".previous") return SectionMove::previous;
  for (const Implicit& s : implicit_sections)
    if (word == s.word) {
      kind = s.kind;
      return SectionMove::to;
    }
  return SectionMove::none;
}

bool SectionState::apply(std::string_view word, std::string_view rest, std::string_view text) {
  // Arm's .handlerdata writes the function's exception table, to its .fnend.
  if (word == ".handlerdata") {
    // Saves the section around the table, so that .fnend can return to it by an ordinary pop.
    push();
    handler_ = true;
    current_ = SectionKind::noise;
    return true;
  }
  if (word == ".fnend") {
    // With no .handlerdata open, a pop here would take an entry that belongs to some .pushsection.
    if (!handler_) return false;
    handler_ = false;
    return apply(".popsection", rest);
  }
  SectionKind kind = current_;
  switch (section_directive(word, rest, kind)) {
    case SectionMove::none:
      return false;
    case SectionMove::push:
      // Must come before the fields change: .pushsection .data in code saves code, then makes data
      // current and code the previous.
      push();
      [[fallthrough]];  // and moves as .section does
    case SectionMove::to:
      previous_ = current_;
      previous_text_ = text_;
      previous_known_ = true;
      current_ = kind;
      text_ = text;
      return true;
    case SectionMove::pop:
      if (!stack_.empty()) {
        const Saved& saved = stack_.back();
        current_ = saved.current;
        previous_ = saved.previous;
        text_ = saved.text;
        previous_text_ = saved.previous_text;
        previous_known_ = saved.previous_known;
        stack_.pop_back();
      } else if (!stack_known_) {
        // An empty stack leaves the section as it is; only when entries may lie below the known
        // ones is the result in doubt.
        rested_on_unknown_ = true;
      }
      return true;
    case SectionMove::previous:
      if (!previous_known_) rested_on_unknown_ = true;
      // Swapping lets a second .previous undo the first: after .text and .data, it gives code,
      // then data again.
      std::swap(current_, previous_);
      std::swap(text_, previous_text_);
      return true;
  }
  return false;
}

void SectionState::rebase(const SectionState& before) {
  if (!previous_known_) {
    previous_ = before.previous_;
    previous_text_ = before.previous_text_;
    previous_known_ = before.previous_known_;
  }
  // Entries pushed before the first known switch lack their previous section too. This runs before
  // the older stack is inserted, whose entries must keep their own values.
  for (Saved& saved : stack_) {
    if (saved.previous_known) continue;
    saved.previous = before.previous_;
    saved.previous_text = before.previous_text_;
    saved.previous_known = before.previous_known_;
  }
  if (!stack_known_) {
    // The older entries go underneath, since the back is the top: pushes made here are popped
    // first.
    stack_.insert(stack_.begin(), before.stack_.begin(), before.stack_.end());
    // Stays unknown if `before` was itself begun partway.
    stack_known_ = before.stack_known_;
  }
}

}  // namespace weavasm
