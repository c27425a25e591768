#include "asm/dialect.h"

#include <cstdint>
#include <string>

#include "io/text.h"

namespace weavasm {

namespace {

std::string_view first_word(std::string_view s, std::string_view& rest) {
  std::size_t a = 0;
  while (a < s.size() && (s[a] == ' ' || s[a] == '\t')) ++a;
  std::size_t b = a;
  while (b < s.size() && s[b] != ' ' && s[b] != '\t') ++b;
  rest = s.substr(b);
  return s.substr(a, b - a);
}

// The instructions GNU as builds a 64-bit constant of (its load_const): a
// 12-bit signed number is one ADDI; a 32-bit one LUI and ADDIW where each is
// needed; a larger one the constant of its upper part, shifted, plus ADDI.
std::uint32_t riscv_constant(std::int64_t v) {
  const std::int64_t lower = ((v & 0xfff) ^ 0x800) - 0x800;
  std::int64_t upper = static_cast<std::int64_t>(static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(lower));
  if (v != static_cast<std::int32_t>(v)) {
    int shift = 12;
    while (shift < 63 && ((upper >> shift) & 1) == 0) ++shift;
    return riscv_constant(upper >> shift) + 1 + (lower != 0);
  }
  return (upper != 0) + (lower != 0 || upper == 0);
}

// RISC-V's pseudo-instructions that the assembler makes two or more of, in
// an object before linking: calls, addresses and accesses to a symbol
// (AUIPC and a second), and constants.
std::uint32_t riscv_insns(std::string_view insn) {
  std::string_view rest;
  const std::string_view m = first_word(insn, rest);
  if (m == "call" || m == "tail" || m == "lla" || m == "la" || m == "lga" || m == "jump" || m == "la.tls.gd" ||
      m == "la.tls.ie")
    return 2;
  // A load or store of a symbol's address (lw a5,sym; sw a0,sym,t0): AUIPC
  // and the access; with a register's address (lw a5,8(a0)) one.
  static constexpr std::string_view accesses[] = {"lb", "lbu", "lh", "lhu", "lw", "lwu", "ld", "flh", "flw",
                                                  "fld", "flq", "sb", "sh", "sw", "sd", "fsh", "fsw", "fsd", "fsq"};
  for (std::string_view a : accesses)
    if (m == a) {
      const std::size_t comma = rest.find(',');
      const std::size_t hash = rest.find('#');
      const std::string_view address = rest.substr(0, hash).substr(comma == std::string_view::npos ? 0 : comma + 1);
      return comma != std::string_view::npos && address.find('(') == std::string_view::npos ? 2 : 1;
    }
  if (m != "li") return 1;
  // li REG, NUMBER: the number after the comma, decimal or hexadecimal.
  const std::size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return 1;
  std::string_view n = rest.substr(comma + 1);
  while (!n.empty() && (n[0] == ' ' || n[0] == '\t')) n.remove_prefix(1);
  bool negative = false;
  if (!n.empty() && n[0] == '-') {
    negative = true;
    n.remove_prefix(1);
  }
  int base = 10;
  if (n.size() > 2 && n[0] == '0' && (n[1] == 'x' || n[1] == 'X')) {
    base = 16;
    n.remove_prefix(2);
  }
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (char c : n) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    ++digits;
  }
  if (digits == 0) return 1;  // a symbol's value: the assembler's business, one as written
  return riscv_constant(static_cast<std::int64_t>(negative ? 0 - value : value));
}

// The operands of a directive, counted: `.inst 0x1, 0x2` is two
// instructions.
std::uint32_t operand_count(std::string_view operands) {
  std::uint32_t n = 1;
  bool any = false;
  for (char c : operands) {
    if (c == ',') ++n;
    else if (c != ' ' && c != '\t' && c != '\r') any = true;
  }
  return any ? n : 0;
}

// Arm and AArch64: .inst, and Thumb's .inst.n and .inst.w, one instruction
// a value.
std::uint32_t arm_code(std::string_view word, std::string_view operands) {
  if (word == ".inst" || word == ".inst.n" || word == ".inst.w") return operand_count(operands);
  return 0;
}

// RISC-V: .insn writes one instruction by its fields.
std::uint32_t riscv_code(std::string_view word, std::string_view) { return word == ".insn" ? 1 : 0; }

// MIPS (o32, as gcc writes it for PIC code): .cpload is lui, addiu and addu
// of $gp, .cprestore its store; n64's .cpsetup a store and three, and
// .cpreturn its load. (MIPS's .insn marks a label as code and makes
// nothing.)
std::uint32_t mips_code(std::string_view word, std::string_view) {
  if (word == ".cpload") return 3;
  if (word == ".cprestore" || word == ".cpreturn") return 1;
  if (word == ".cpsetup") return 4;
  return 0;
}

// x86: the AT&T spellings of one instruction, and the one a comparison
// writes.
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

// Every dialect, once. Fields in order: name, comment, line comment, view
// comment, local label, register prefix, immediate prefix, the markers of
// inline assembly (gcc's #APP and #NO_APP on all of them), the count of
// machine instructions a line makes, the spellings of one instruction, and
// the directives that are instructions.
const Dialect dialects[] = {
    {"x86", "#", "//", "# ", ".L", '%', '$', "#APP", "#NO_APP", nullptr, normal_mnemonic, is_prefix, nullptr},
    {"aarch64", "//", "", "// ", ".L", 0, '#', "#APP", "#NO_APP", nullptr, nullptr, nullptr, arm_code},
    {"arm", "@", "", "@ ", ".L", 0, '#', "#APP", "#NO_APP", nullptr, nullptr, nullptr, arm_code},
    {"riscv", "#", "", "# ", ".L", 0, 0, "#APP", "#NO_APP", riscv_insns, nullptr, nullptr, riscv_code},
    {"mips", "#", "", "# ", "$L", '$', 0, "#APP", "#NO_APP", nullptr, nullptr, nullptr, mips_code},
    {"m68k", "|", "", "| ", ".L", '%', '#', "#APP", "#NO_APP", nullptr, nullptr, nullptr, nullptr},
};


std::string_view trimmed_start(std::string_view s) {
  std::size_t a = 0;
  while (a < s.size() && (s[a] == ' ' || s[a] == '\t')) ++a;
  return s.substr(a);
}

}  // namespace

bool Dialect::is_marker(std::string_view line, std::string_view marker) const {
  std::string_view t = trimmed_start(line);
  std::size_t skip = marker.size();
  // #APP as gcc writes it, or //APP, @APP as clang does.
  if (!starts_with(t, marker)) {
    if (marker.empty() || marker[0] != '#' || comment == "#" || !starts_with(t, comment) ||
        !starts_with(t.substr(comment.size()), marker.substr(1)))
      return false;
    skip = comment.size() + marker.size() - 1;
  }
  const std::string_view after = t.substr(skip);
  return after.empty() || after[0] == ' ' || after[0] == '\t' || after[0] == '\r';
}

const Dialect& x86_dialect() { return dialects[0]; }

const Dialect* dialect_named(std::string_view name) {
  for (const Dialect& d : dialects)
    if (d.name == name) return &d;
  return nullptr;
}

std::vector<std::string_view> dialect_names() {
  std::vector<std::string_view> names;
  for (const Dialect& d : dialects) names.push_back(d.name);
  return names;
}

const Dialect& sniff_dialect(std::string_view head) {
  // What each compiler writes at the top of a listing (gcc's target
  // directives), or beside its first function (clang's comments).
  struct Sign {
    std::string_view text;
    bool at_start;  // the first thing on a line (after blanks)
    const char* dialect;
  };
  static const Sign signs[] = {
      {".arch armv8", true, "aarch64"},   {".arch armv9", true, "aarch64"},
      {".arch\tarmv8", true, "aarch64"},  {".arch\tarmv9", true, "aarch64"},
      {"// -- Begin function", false, "aarch64"},
      {".eabi_attribute", true, "arm"},   {".syntax unified", true, "arm"},
      {".syntax\tunified", true, "arm"},  {"@ -- Begin function", false, "arm"},
      {".attribute arch,", true, "riscv"}, {".attribute\tarch,", true, "riscv"},
      {".attribute\t5,", true, "riscv"},  {".attribute 5,", true, "riscv"},
      {".option pic", true, "riscv"},     {".option nopic", true, "riscv"},
      {".abicalls", true, "mips"},        {".module\t", true, "mips"},
      {".module ", true, "mips"},         {".nan\t", true, "mips"},
      {"| -- Begin function", false, "m68k"},
  };
  for (std::size_t at = 0; at < head.size();) {
    std::size_t nl = head.find('\n', at);
    if (nl == std::string_view::npos) nl = head.size();
    const std::string_view line = head.substr(at, nl - at);
    const std::string_view first = trimmed_start(line);
    for (const Sign& s : signs) {
      const bool hit = s.at_start ? starts_with(first, s.text) : line.find(s.text) != std::string_view::npos;
      if (hit) return *dialect_named(s.dialect);
    }
    at = nl + 1;
  }
  // gcc's m68k listings begin with #NO_APP and name data and address
  // registers (%d0, %a6), which x86 has not.
  if (starts_with(head, "#NO_APP"))
    for (std::size_t at = head.find('%'); at != std::string_view::npos && at + 2 < head.size(); at = head.find('%', at + 1))
      if ((head[at + 1] == 'd' || head[at + 1] == 'a') && head[at + 2] >= '0' && head[at + 2] <= '7' &&
          (at + 3 == head.size() || !((head[at + 3] >= '0' && head[at + 3] <= '9') || head[at + 3] == '_')))
        return *dialect_named("m68k");
  return x86_dialect();
}

}  // namespace weavasm
