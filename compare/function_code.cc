#include "compare/function_code.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace weavasm {

namespace {

using model_detail::blank;
using model_detail::digit;
using model_detail::symbol_char;
using model_detail::symbol_start;

// AT&T spellings of one instruction, and the one the normal form writes.
struct Spelling {
  std::string_view written, normal;
};

// The operand size that the operands or the mode fix (a `q` form is valid
// in 64-bit code only, an `l` form in 32-bit code only), and names of one
// opcode.
constexpr Spelling same_instruction[] = {
    {"retq", "ret"},     {"retl", "ret"},     {"callq", "call"},   {"calll", "call"},   {"jmpq", "jmp"},
    {"jmpl", "jmp"},     {"pushq", "push"},   {"pushl", "push"},   {"popq", "pop"},     {"popl", "pop"},
    {"leaveq", "leave"}, {"leavel", "leave"}, {"pushfq", "pushf"}, {"pushfl", "pushf"}, {"popfq", "popf"},
    {"popfl", "popf"},   {"sal", "shl"},      {"salb", "shlb"},    {"salw", "shlw"},    {"sall", "shll"},
    {"salq", "shlq"},    {"repe", "rep"},     {"repz", "rep"},     {"repnz", "repne"},  {"loopz", "loope"},
    {"loopnz", "loopne"},
};

// Condition codes (after j, set and cmov): each spelling, and the normal one.
constexpr Spelling condition_codes[] = {
    {"o", "o"},   {"no", "no"}, {"b", "b"},  {"c", "b"},   {"nae", "b"}, {"ae", "ae"}, {"nb", "ae"}, {"nc", "ae"},
    {"e", "e"},   {"z", "e"},   {"ne", "ne"}, {"nz", "ne"}, {"be", "be"}, {"na", "be"}, {"a", "a"},   {"nbe", "a"},
    {"s", "s"},   {"ns", "ns"}, {"p", "p"},  {"pe", "p"},  {"np", "np"}, {"po", "np"}, {"l", "l"},   {"nge", "l"},
    {"ge", "ge"}, {"nl", "ge"}, {"le", "le"}, {"ng", "le"}, {"g", "g"},   {"nle", "g"},
};

// Words before a mnemonic: the word after one is a mnemonic too.
constexpr std::string_view prefixes[] = {"rep",    "repe",   "repz",   "repne",    "repnz",   "lock", "notrack",
                                         "bnd",    "data16", "data32", "addr32",   "xacquire", "xrelease"};

std::string_view normal_condition(std::string_view cc) {
  for (const Spelling& s : condition_codes)
    if (cc == s.written) return s.normal;
  return std::string_view();
}

// The normal spelling of mnemonic `word`; `buf` holds it where it is made.
std::string_view normal_mnemonic(std::string_view word, std::string& buf) {
  for (const Spelling& s : same_instruction)
    if (word == s.written) return s.normal;
  for (const std::string_view stem : {std::string_view("j"), std::string_view("set"), std::string_view("cmov")}) {
    if (word.size() <= stem.size() || word.compare(0, stem.size(), stem) != 0) continue;
    const std::string_view cc = word.substr(stem.size());
    std::string_view normal = normal_condition(cc);
    // cmovlq: the condition, then the size its register operands fix.
    if (normal.empty() && stem == "cmov" && cc.size() > 1 && (cc.back() == 'w' || cc.back() == 'l' || cc.back() == 'q'))
      normal = normal_condition(cc.substr(0, cc.size() - 1));
    if (normal.empty()) return word;
    buf.assign(stem.data(), stem.size());
    buf.append(normal.data(), normal.size());
    return buf;
  }
  return word;
}

bool is_prefix(std::string_view word) {
  for (const std::string_view p : prefixes)
    if (word == p) return true;
  return false;
}

}  // namespace

void LabelNumbers::clear() {
  if (count_ == 0) return;
  for (Slot& s : slots_) s.number = 0;
  names_.clear();
  count_ = 0;
}

void LabelNumbers::grow() {
  std::vector<Slot> old;
  old.swap(slots_);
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

void normalise_instruction(std::string_view s, const Ignore& ignore, LabelNumbers& labels, std::string& out) {
  const std::size_t start = out.size();
  std::size_t prefix_end = start;  // where a mnemonic may stand: after nothing, or after a prefix
  std::string spelling;
  bool space = false;  // a blank run is pending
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
    if (c == '#') break;  // a comment
    if (blank(c)) {
      space = out.size() > start;
      ++i;
      continue;
    }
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
    if (c == '$' && ignore.immediates && i + 1 < s.size() && (digit(s[i + 1]) || s[i + 1] == '-')) {
      std::size_t j = i + 1;
      if (s[j] == '-') ++j;
      while (j < s.size() && symbol_char(s[j])) ++j;
      put_text("$i");
      i = j;
      continue;
    }
    if (digit(c)) {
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
    if (symbol_start(c) && c != '$') {
      std::size_t j = i;
      while (j < s.size() && symbol_char(s[j])) ++j;
      const std::string_view symbol = s.substr(i, j - i);
      const bool first_word = out.size() == prefix_end;  // the mnemonic, or a prefix
      if (first_word) {
        const std::string_view normal = normal_mnemonic(symbol, spelling);
        put_text(normal);
        if (is_prefix(normal)) prefix_end = out.size();
      } else if (ignore.labels) {
        put_text("L");
      } else if (symbol.size() > 2 && symbol[0] == '.' && symbol[1] == 'L') {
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

void read_function_code(ListingLines& in, const Function& f, const DirectiveIndex& index,
                        const std::vector<std::uint32_t>& file_keys, const Ignore& ignore, LabelNumbers& labels,
                        FunctionCode& out) {
  out.insns.clear();
  out.text.clear();
  out.norms.clear();
  labels.clear();
  // The marks from the function's first line on.
  const auto& marks = index.loc_marks;
  std::size_t lo = 0, hi = marks.item_count();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (marks[mid].line() < f.first) lo = mid + 1;
    else hi = mid;
  }
  std::size_t mark = lo;
  SharedKey current;
  bool past_end = false;  // past its .cfi_endproc
  in.restart(f.first_offset, std::numeric_limits<std::int64_t>::max());
  std::string_view line;
  for (std::uint64_t n = f.first; n <= f.last && in.next(line); ++n) {
    std::string_view name, rest;
    const LineKind kind = classify_line(line.data(), line.data() + line.size(), name, rest);
    std::string_view insn;
    if (kind == LineKind::directive) {
      const Word word = directive_word(name);
      if (word == Word::loc) {
        while (mark < marks.item_count() && marks[mark].line() < n) ++mark;
        if (mark < marks.item_count() && marks[mark].line() == n)
          current = SharedKey{file_keys[marks[mark].file_index], marks[mark].src_line};
        else
          current = SharedKey{};
      } else if (word == Word::cfi_endproc) {
        past_end = true;
      }
      continue;
    }
    if (kind == LineKind::label) {
      std::string_view more_name, more_rest;
      if (classify_line(rest.data(), rest.data() + rest.size(), more_name, more_rest) != LineKind::instruction) continue;
      insn = more_name;
    } else if (kind == LineKind::instruction) {
      insn = name;
    } else {
      continue;
    }
    if (past_end) continue;  // as the model counts
    FunctionCode::Instruction i;
    i.key = current;
    // The line as written, without carriage returns.
    i.text_at = static_cast<std::uint32_t>(out.text.size());
    std::string scratch;
    const std::string_view written = without_cr(line, scratch);
    out.text.append(written.data(), written.size());
    i.text_len = static_cast<std::uint32_t>(out.text.size() - i.text_at);
    i.norm_at = static_cast<std::uint32_t>(out.norms.size());
    normalise_instruction(insn, ignore, labels, out.norms);
    i.norm_len = static_cast<std::uint32_t>(out.norms.size() - i.norm_at);
    i.hash = std::hash<std::string_view>()(std::string_view(out.norms).substr(i.norm_at, i.norm_len));
    out.insns.push_back(i);
  }
}

}  // namespace weavasm
