#include "index/directive_scanner.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "driver/line_reader.h"
#include "index/number_reader.h"

namespace weavasm {

namespace {

const char* const builtin_name = "<built-in>";

void invalid_format(TextWriter& diag, std::uint32_t line_no, const char* directive, const char* reason,
                    const char* line) {
  char num[16];
  const int n = std::snprintf(num, sizeof num, "%03u", static_cast<unsigned>(line_no));
  diag.put(num, static_cast<std::size_t>(n));
  diag.put(": '");
  diag.put(directive);
  diag.put("': invalid format: ");
  diag.put(reason);
  diag.put(": \"");
  diag.put(line);
  diag.put("\"\n");
}

void scan_file(const char* line, const char* operand, std::uint32_t line_no, DirectiveIndex& index,
               TextWriter& diag) {
  const char* q = operand;
  while (*q && is_blank(*q)) ++q;
  if (*q == '\0' || *q == '"') return;  // `.file "name"`: the unit's name, no number

  const char* open = std::strchr(q, '"');
  if (!open) return invalid_format(diag, line_no, ".file", "start file name", line);
  const char* close = std::strchr(open + 1, '"');
  if (!close) return invalid_format(diag, line_no, ".file", "end file name", line);

  std::string name(open + 1, close);
  const bool builtin = name == builtin_name;
  SourceTable& files = index.source_files;
  std::FILE* fp = nullptr;
  if (!builtin) {
    fp = files.pool().open(name.c_str());
    if (!fp) return invalid_format(diag, line_no, ".file", "open file name", line);
  }
  std::uint32_t number = 0;
  const char* after = nullptr;
  if (!read_number(q, open, number, after) || number == 0) {
    if (fp) files.pool().discard(fp);
    return invalid_format(diag, line_no, ".file", "get file number", line);
  }
  SourceFile* rec = nullptr;
  try {
    rec = &files.append(number, std::move(name), builtin);
  } catch (...) {
    if (fp) files.pool().discard(fp);
    throw;
  }
  if (fp) rec->fi.attach(files.pool(), fp, rec->name.c_str());
}

void scan_loc(const char* line, const char* operand, std::uint32_t line_no, std::uint32_t& highest_src_line,
              DirectiveIndex& index, TextWriter& diag) {
  std::uint32_t file_number = 0;
  std::uint32_t src_line = 0;
  const char* end = operand + std::strlen(operand);
  if (read_two_numbers(operand, end, file_number, src_line) < 2)
    return invalid_format(diag, line_no, ".loc", "get file/line number", line);
  if (src_line == 0) return invalid_format(diag, line_no, ".loc", "zero line number", line);
  SourceFile* rec = index.source_files.find_source_file(file_number);
  if (!rec) return invalid_format(diag, line_no, ".loc", "wrong file number", line);

  const bool backward = src_line <= highest_src_line;
  index.loc_marks.emplace_back(LocMark{line_no, file_number, src_line, backward});
  if (rec->first_src_line == 0 || rec->first_src_line > src_line) rec->first_src_line = src_line;
  if (!backward) highest_src_line = src_line;
}

}  // namespace

void scan_line(const char* line, std::uint32_t line_no, std::uint32_t& highest_src_line, DirectiveIndex& index,
               TextWriter& diag) {
  const char* p = line;
  while (*p && is_blank(*p)) ++p;
  if (*p != '.') return;
  if (std::strncmp(p, ".file", 5) == 0) return scan_file(line, p + 5, line_no, index, diag);
  if (std::strncmp(p, ".loc", 4) == 0) return scan_loc(line, p + 4, line_no, highest_src_line, index, diag);
}

void scan_directives(TextStream& fin, char* line_buf, DirectiveIndex& index, TextWriter& diag) {
  std::uint32_t line_no = 0;
  std::uint32_t highest_src_line = 0;
  while (!fin.eof()) {
    get_text_line(line_buf, line_limit, &fin);
    ++line_no;
    scan_line(line_buf, line_no, highest_src_line, index, diag);
  }
}

}  // namespace weavasm
