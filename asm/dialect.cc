#include "asm/dialect.h"

namespace weavasm {

namespace {

// Every dialect, once. Fields in order: name, comment, line comment, view
// comment, local label, register prefix, immediate prefix (the markers of
// inline assembly are gcc's #APP and #NO_APP on all of them).
const Dialect dialects[] = {
    {"x86", "#", "//", "# ", ".L", '%', '$'},
    {"aarch64", "//", "", "// ", ".L", 0, '#'},
    {"arm", "@", "", "@ ", ".L", 0, '#'},
    {"riscv", "#", "", "# ", ".L", 0, 0},
    {"mips", "#", "", "# ", "$L", '$', 0},
    {"m68k", "|", "", "| ", ".L", '%', '#'},
};

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string_view trimmed_start(std::string_view s) {
  std::size_t a = 0;
  while (a < s.size() && (s[a] == ' ' || s[a] == '\t')) ++a;
  return s.substr(a);
}

}  // namespace

bool Dialect::is_marker(std::string_view line, std::string_view marker) const {
  const std::string_view t = trimmed_start(line);
  if (!starts_with(t, marker)) return false;
  const std::string_view after = t.substr(marker.size());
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
