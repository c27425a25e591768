/*
 * Turns a function's listing lines into instructions that can be compared across builds.
 * read_function_code walks the lines, follows the source position set by loc directives, and
 * stores each instruction's line as written beside a normalised form and its hash.
 * normalise_instruction makes that form in one pass, asking LabelNumbers to replace local labels
 * by their order of first appearance. Instructions refer to the shared text and norms buffers by
 * offset, since these may move as they grow.
 */
#include "compare/function_code.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "index/mark_cursor.h"

namespace weavasm {

namespace {

using model_detail::blank;
using model_detail::digit;
using model_detail::symbol_char;
using model_detail::symbol_start;

}  // namespace

const std::vector<IgnoreKind>& ignore_kinds() {
  static const std::vector<IgnoreKind> kinds = {
      {"registers", &Ignore::registers},
      {"immediates", &Ignore::immediates},
      {"labels", &Ignore::labels},
  };
  return kinds;
}

// Number 0 marks a free slot, so zeroing the numbers empties the table while its memory stays for
// the next function.
void LabelNumbers::clear() {
  if (count_ == 0) return;
  for (Slot& s : slots_) s.number = 0;
  names_.clear();
  count_ = 0;
}

void LabelNumbers::grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  // The size must stay a power of two, since the mask picks the slot. Names keep their offsets;
  // only their slots are worked out again.
  slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (!s.number) continue;
    std::size_t i = std::hash<std::string_view>()(std::string_view(names_).substr(s.at, s.len)) & mask;
    while (slots_[i].number) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

std::uint32_t LabelNumbers::number(std::string_view name) {
  // Keeps the table at most half full, so the probe below always meets a free slot. With 32 names
  // in 64 slots the next call doubles it; the first call makes the initial 64, without which the
  // mask would be meaningless.
  if (2 * (count_ + 1) > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = std::hash<std::string_view>()(name) & mask;
  for (;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (!s.number) break;
    if (std::string_view(names_).substr(s.at, s.len) == name) return s.number;
  }
  slots_[i] = Slot{static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(name.size()), ++count_};
  names_.append(name.data(), name.size());
  return count_;
}

// Appends to `out`, which may already hold earlier instructions, so emptiness is judged from
// `start`. Operands "%eax ,  .L7" become "%eax,.L#1" when .L7 is a local label and the first one
// numbered.
void normalise_instruction(const Dialect& dialect, std::string_view s, const Ignore& ignore, LabelNumbers& labels,
                           std::string& out) {
  const std::size_t start = out.size();
  std::size_t prefix_end = start;  // where a mnemonic may stand: after nothing, or after a prefix
  std::string spelling;
  bool space = false;  // a blank run is pending
  // A blank run is written as one space, and only once another character follows: trailing blanks,
  // and those around a comma, vanish.
  const auto put = [&](char c) {
    if (space && out.size() > start && out.back() != ',' && c != ',') out.push_back(' ');
    space = false;
    out.push_back(c);
  };
  const auto put_text = [&](std::string_view t) {
    for (char c : t) put(c);
  };
  const auto put_label = [&](std::uint32_t n) {
    char digits[12];
    int len = 0;
    do {
      digits[len++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n);
    put_text(".L#");
    while (len) put(digits[--len]);
  };
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == dialect.comment[0] && dialect.begins_comment(s.data() + i, s.data() + s.size(), false)) break;
    if (blank(c)) {
      space = out.size() > start;
      ++i;
      continue;
    }
    // Taken whole, so that a comment mark, % or blank inside it is not treated as code. A
    // backslash skips two characters, and the clamp covers a string with no closing quote.
    if (c == '"') {  // a string, as written
      std::size_t j = i + 1;
      while (j < s.size() && s[j] != '"') j += s[j] == '\\' ? 2 : 1;
      j = std::min(j + 1, s.size());
      put_text(s.substr(i, j - i));
      i = j;
      continue;
    }
    if (c == '%') {  // a register
      std::size_t j = i + 1;
      while (j < s.size() && symbol_char(s[j])) ++j;
      put_text(ignore.registers ? std::string_view("%r") : s.substr(i, j - i));
      i = j;
      continue;
    }
    // With labels ignored this is passed over: the $ is put alone and L22 becomes L further down,
    // giving $L.
    if (c == '$' && !dialect.local_label.empty() && dialect.local_label[0] == '$' && !ignore.labels) {
      // MIPS's local labels ($L22) begin with its registers' prefix.
      std::size_t j = i + 1;
      while (j < s.size() && symbol_char(s[j])) ++j;
      if (dialect.is_local_label(s.substr(i, j - i))) {
        put_label(labels.number(s.substr(i, j - i)));
        i = j;
        continue;
      }
    }
    // $-8 and $0x10 both become $i, while $foo keeps its symbol because no digit follows the $.
    if (c == '$' && ignore.immediates && i + 1 < s.size() && (digit(s[i + 1]) || s[i + 1] == '-')) {
      std::size_t j = i + 1;
      if (s[j] == '-') ++j;
      while (j < s.size() && symbol_char(s[j])) ++j;
      put_text("$i");
      i = j;
      continue;
    }
    if (digit(c)) {
      // The whole digit run is read before looking for b or f: 1b is a reference, but 0x1b stops
      // at x and is copied as a number.
      std::size_t j = i;
      while (j < s.size() && digit(s[j])) ++j;
      // 1b, 2f: a numeric label's reference, numbered as the others.
      if (j < s.size() && (s[j] == 'b' || s[j] == 'f') && (j + 1 == s.size() || !symbol_char(s[j + 1])) &&
          (i == 0 || !symbol_char(s[i - 1]))) {
        put_label(labels.number(s.substr(i, j + 1 - i)));
        i = j + 1;
        continue;
      }
      while (j < s.size() && symbol_char(s[j])) ++j;
      put_text(s.substr(i, j - i));
      i = j;
      continue;
    }
    // A $ before a symbol is put alone, so that the symbol after it is still numbered or replaced:
    // $.L7 can become $.L#1.
    if (symbol_start(c) && c != '$') {
      std::size_t j = i;
      while (j < s.size() && symbol_char(s[j])) ++j;
      const std::string_view symbol = s.substr(i, j - i);
      // The blank after a prefix is still pending, so `out` has not grown past prefix_end and the
      // next word is also read as a mnemonic. After the mnemonic itself it has, and later symbols
      // are operands.
      const bool first_word = out.size() == prefix_end;  // the mnemonic, or a prefix
      if (first_word) {
        const std::string_view normal = dialect.mnemonic(symbol, spelling);
        put_text(normal);
        if (dialect.is_prefix(normal)) prefix_end = out.size();
      } else if (ignore.labels) {
        // Applies to function names as well as local labels.
        put_text("L");
      } else if (dialect.is_local_label(symbol)) {
        // Only the part before @ is numbered; a relocation suffix stays, so a change of suffix
        // still shows as a difference.
        const std::size_t at = symbol.find('@');
        put_label(labels.number(symbol.substr(0, at)));
        if (at != std::string_view::npos) put_text(symbol.substr(at));
      } else {
        put_text(symbol);
      }
      i = j;
      continue;
    }
    put(c);
    ++i;
  }
}

void read_function_code(const Dialect& dialect, ListingLines& in, const Function& f, const DirectiveIndex& index,
                        const std::vector<std::uint32_t>& file_keys, const Ignore& ignore, LabelNumbers& labels,
                        FunctionCode& out) {
  out.insns.clear();
  out.text.clear();
  out.norms.clear();
  // Numbers start again at 1 for each function, so labels added in an earlier function do not make
  // this one differ.
  labels.clear();
  MarkCursor marks(index.loc_marks, f.first);
  SharedKey current;
  // The offset must be that of line f.first, since `n` is counted from there and used to look up
  // the marks.
  in.restart(f.first_offset, std::numeric_limits<std::int64_t>::max());
  std::string_view line;
  for (std::uint64_t n = f.first; n <= f.last && in.next(line); ++n) {
    std::string_view name, rest;
    const LineKind kind = classify_line(dialect, line.data(), line.data() + line.size(), name, rest);
    std::string_view insn;
    if (kind == LineKind::directive && dialect.code_insns(name, rest) > 0) {
      insn = std::string_view(name.data(), static_cast<std::size_t>(rest.data() + rest.size() - name.data()));
    } else if (kind == LineKind::directive) {
      const Word word = directive_word(name);
      if (word == Word::loc) {
        const LocMark* m = marks.at(n);
        // File indexes can differ between builds; the shared key makes them comparable. A loc
        // without a mark clears the key rather than leaving the previous line's.
        current = m ? SharedKey{file_keys[m->file_index], m->src_line} : SharedKey{};
      }
      continue;
    }
    if (kind == LineKind::label) {
      // A label may share its line with an instruction, as in "1: nop". The stored text keeps the
      // whole line, the normalised form only the instruction.
      std::string_view more_name, more_rest;
      if (classify_line(dialect, rest.data(), rest.data() + rest.size(), more_name, more_rest) != LineKind::instruction)
        continue;
      insn = more_name;
    } else if (kind == LineKind::instruction) {
      insn = name;
    } else if (insn.empty()) {
      continue;
    }
    FunctionCode::Instruction i;
    i.key = current;
    // The line as written, without carriage returns.
    i.text_at = static_cast<std::uint32_t>(out.text.size());
    std::string scratch;
    const std::string_view written = without_cr(line, scratch);
    out.text.append(written.data(), written.size());
    i.text_len = static_cast<std::uint32_t>(out.text.size() - i.text_at);
    i.norm_at = static_cast<std::uint32_t>(out.norms.size());
    normalise_instruction(dialect, insn, ignore, labels, out.norms);
    i.norm_len = static_cast<std::uint32_t>(out.norms.size() - i.norm_at);
    // Hashes the normalised form, not the text, so instructions that differ only in label names or
    // spacing can still match.
    i.hash = std::hash<std::string_view>()(std::string_view(out.norms).substr(i.norm_at, i.norm_len));
    out.insns.push_back(i);
  }
}

}  // namespace weavasm
