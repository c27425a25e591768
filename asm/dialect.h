// Dialect: what one target's assembler text looks like, as far as the views
// read it: its comments, its compiler's local labels, registers and
// immediates, and the markers around inline assembly.
//
// One dialect is chosen per listing (sniff_dialect, from the directives its
// compiler writes first, or by name with --dialect) and passed down to every
// stage that reads the listing's lines; nothing else in the code knows a
// target's syntax. What the tool adds to an annotated listing is the same on
// every target: lines that begin with block_prefix, which GNU as takes as
// comments everywhere ('#' at a line's start).
//
// Thread contract: dialects are constants; any thread may read them.
#ifndef WEAVASM_ASM_DIALECT_H
#define WEAVASM_ASM_DIALECT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace weavasm {

/// The prefix of every line the tool adds to an annotated listing.
constexpr std::string_view block_prefix = "#; ";

struct Dialect {
  /// As --dialect names it.
  std::string_view name;
  /// What begins a comment anywhere on a line (after an instruction too):
  /// "#" (x86, RISC-V, MIPS), "//" (AArch64), "@" (Arm), "|" (m68k); and
  /// what begins one only as the first thing on a line.
  std::string_view comment;
  std::string_view line_comment;
  /// What the views begin their own comment lines with.
  std::string_view view_comment;
  /// The prefix of the compiler's local labels (".L"; "$L" on MIPS).
  std::string_view local_label;
  /// The character before a register ('%' on x86 and m68k, '$' on MIPS;
  /// none elsewhere) and before an immediate ('$' on x86, '#' on Arm,
  /// AArch64 and m68k; none elsewhere).
  char register_prefix = 0;
  char immediate_prefix = 0;
  /// The lines around inline assembly (gcc's #APP and #NO_APP).
  std::string_view app_on = "#APP";
  std::string_view app_off = "#NO_APP";
  /// How many machine instructions the assembler makes of one instruction
  /// line (its mnemonic and operands): null where that is always one;
  /// RISC-V's pseudo-instructions (call, lla, li of a large number) are
  /// several.
  std::uint32_t (*machine_insns)(std::string_view insn) = nullptr;
  std::uint32_t insns_of(std::string_view insn) const { return machine_insns ? machine_insns(insn) : 1; }
  /// The one spelling of a mnemonic that has several (AT&T's ret and retq,
  /// jae and jnb), `buf` holding it where it is made; and whether a word is
  /// a prefix (lock, rep), after which the next word is a mnemonic too.
  std::string_view (*normal_mnemonic)(std::string_view word, std::string& buf) = nullptr;
  bool (*prefix_word)(std::string_view word) = nullptr;
  std::string_view mnemonic(std::string_view word, std::string& buf) const {
    return normal_mnemonic ? normal_mnemonic(word, buf) : word;
  }
  bool is_prefix(std::string_view word) const { return prefix_word && prefix_word(word); }
  /// How many machine instructions the directive `word` with `operands`
  /// makes where it stands in code (0: it is no instruction): Arm's and
  /// AArch64's .inst, RISC-V's .insn, MIPS's .cpload and .cprestore, which
  /// the assembler expands to the code that sets up $gp.
  std::uint32_t (*code_directive)(std::string_view word, std::string_view operands) = nullptr;
  std::uint32_t code_insns(std::string_view word, std::string_view operands) const {
    return code_directive ? code_directive(word, operands) : 0;
  }

  /// Whether the text at [p, e) (the first thing on a line after blanks, or
  /// anything on it when !at_start) begins a comment: the dialect's comment,
  /// '#' at a line's start (GNU as on every target), or "/*".
  bool begins_comment(const char* p, const char* e, bool at_start) const {
    if (p == e) return false;
    if (at_start && *p == '#') return true;
    if (*p == '/' && e - p > 1 && p[1] == '*') return true;
    // The first byte first: every line of a listing asks.
    const std::string_view text(p, static_cast<std::size_t>(e - p));
    if (at_start && !line_comment.empty() && *p == line_comment[0] && text.substr(0, line_comment.size()) == line_comment)
      return true;
    return !comment.empty() && *p == comment[0] && text.substr(0, comment.size()) == comment;
  }
  /// Where the comment on the line [p, e) begins (outside quotes), or e.
  const char* comment_at(const char* p, const char* e) const {
    for (const char* q = p; q < e; ++q) {
      if (*q == '"') {
        for (++q; q < e && *q != '"'; ++q)
          if (*q == '\\') ++q;
        if (q >= e) return e;
        continue;
      }
      if (*q == comment[0] && begins_comment(q, e, q == p)) return q;
    }
    return e;
  }
  /// Whether `name` is one of the compiler's local labels.
  bool is_local_label(std::string_view name) const {
    return name.size() > local_label.size() && name.substr(0, local_label.size()) == local_label;
  }
  /// Whether `name` is clang's label at a function's end (.Lfunc_end0;
  /// Lfunc_end0 on Mach-O).
  bool is_function_end(std::string_view name) const {
    return (is_local_label(name) && name.substr(local_label.size(), 8) == "func_end") ||
           name.substr(0, 9) == "Lfunc_end";
  }
  /// Whether the line is one of the inline-assembly markers `marker`
  /// (app_on, app_off), blanks around it aside; clang writes them after the
  /// target's comment (//APP, @APP).
  bool is_marker(std::string_view line, std::string_view marker) const;
};

/// The dialect of x86-64 in AT&T syntax: what a listing is taken to be
/// when nothing says otherwise.
const Dialect& x86_dialect();

/// The dialect called `name`, or null when there is none.
const Dialect* dialect_named(std::string_view name);

/// Every dialect's name, in the order --help lists them.
std::vector<std::string_view> dialect_names();

/// The dialect of the listing that begins with `head` (its first lines):
/// told by the directives and comments its compiler writes first (.arch,
/// .eabi_attribute, .attribute arch, .abicalls, clang's "// -- Begin
/// function"...); x86 when nothing tells.
const Dialect& sniff_dialect(std::string_view head);

}  // namespace weavasm

#endif
