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

void scan_loc(const char* line, const char* operand, std::uint32_t line_no, std::int64_t line_end,
              std::uint32_t& highest_src_line, DirectiveIndex& index, TextWriter& diag) {
  std::uint32_t file_number = 0;
  std::uint32_t src_line = 0;
  const char* end = operand + std::strlen(operand);
  if (read_two_numbers(operand, end, file_number, src_line) < 2)
    return invalid_format(diag, line_no, ".loc", "get file/line number", line);
  if (src_line == 0) return invalid_format(diag, line_no, ".loc", "zero line number", line);
  SourceFile* rec = index.source_files.find_source_file(file_number);
  if (!rec) return invalid_format(diag, line_no, ".loc", "wrong file number", line);


  const bool backward = src_line <= highest_src_line;
  index.loc_marks.emplace_back(LocMark{line_no, file_number, src_line, backward, line_end});
  if (rec->first_src_line == 0 || rec->first_src_line > src_line) rec->first_src_line = src_line;
  if (!backward) highest_src_line = src_line;
}

}  // namespace

void scan_line(const char* line, std::uint32_t line_no, std::int64_t line_end, std::uint32_t& highest_src_line,
               DirectiveIndex& index, TextWriter& diag) {
  const char* p = line;
  while (*p && is_blank(*p)) ++p;
  if (*p != '.') return;
  if (p[1] == 'f' && std::strncmp(p, ".file", 5) == 0) return scan_file(line, p + 5, line_no, index, diag);
  if (p[1] == 'l' && p[2] == 'o' && p[3] == 'c')
    return scan_loc(line, p + 4, line_no, line_end, highest_src_line, index, diag);
}

namespace {

// Whether [p, e) begins with `word`, or might once carriage returns are
// dropped from it (a carriage return ends the quick test with yes).
bool starts_word(const char* p, const char* e, const char* word) {
  for (; *word; ++word, ++p) {
    if (p == e) return false;
    if (*p == '\r') return true;
    if (*p != *word) return false;
  }
  return true;
}

// Whether the line [p, e) (no line feed in it) can hold a `.file` or `.loc`
// directive once it is read as the line reader reads it. Most listing lines
// are instructions, labels and data directives; this settles them without
// copying. It may say yes to a line that is not one (scan_line decides),
// never no to one that is.
bool may_be_directive(const char* p, const char* e) {
  const char* q = p;
  while (q < e && is_blank(*q)) ++q;
  if (q == e || *q != '.') return false;
  if (q - p >= static_cast<std::ptrdiff_t>(line_limit)) {
    // Blanks past the limit are cut off with the directive after them.
    std::size_t kept = 0;
    for (const char* r = p; r < q; ++r) kept += *r != '\r';
    if (kept >= line_limit) return false;
  }
  return starts_word(q + 1, e, "loc") || starts_word(q + 1, e, "file");
}

// may_be_directive for a line without carriage returns, where the text as
// read is the bytes as they stand (up to the limit).
bool may_be_directive_plain(const char* p, const char* e) {
  const char* q = p;
  while (q < e && is_blank(*q)) ++q;
  if (e - q < 4 || q[0] != '.') return false;
  if (q - p >= static_cast<std::ptrdiff_t>(line_limit)) return may_be_directive(p, e);
  if (q[1] == 'l') return q[2] == 'o' && q[3] == 'c';
  return q[1] == 'f' && e - q >= 5 && q[2] == 'i' && q[3] == 'l' && q[4] == 'e';
}

// What get_text_line would store for the whole line [p, e).
void read_into(char* line_buf, const char* p, const char* e) {
  const std::size_t len = static_cast<std::size_t>(e - p);
  if (len <= line_limit && !std::memchr(p, '\r', len)) {
    std::memcpy(line_buf, p, len);
    line_buf[len] = '\0';
    return;
  }
  std::uint32_t n = 0;
  for (; p < e && n < line_limit; ++p)
    if (*p != '\r') line_buf[n++] = *p;
  line_buf[n] = '\0';
}

}  // namespace

// The number of set bits (no popcount instruction in the baseline x86-64).
inline std::uint32_t bit_count(std::uint32_t x) {
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0fu;
  return (x * 0x01010101u) >> 24;
}

// Lines of a block without carriage returns, where a directive's bytes stand
// as they are read: only a '.' followed by 'l' or 'f', after nothing but
// blanks, can start one. Vectors find those and the line feeds together, so
// the many other lines cost no work of their own. Calls examine(start, nl,
// number) for each candidate line, counts lines in `line_no`, and returns
// the start of the unfinished rest.
template <class Examine>
const char* scan_plain_block(const char* data, const char* e, std::uint32_t& line_no, Examine&& examine) {
  const char* start = data;           // the line in hand
  const char* examined = nullptr;     // the last line handed to examine
  const char* p = data;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), dot = _mm_set1_epi8('.');
  const __m128i ell = _mm_set1_epi8('l'), eff = _mm_set1_epi8('f');
  for (; e - p >= 17; p += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const unsigned nls = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, lf)));
    const unsigned dots = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, dot))) &
                          static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, ell), _mm_cmpeq_epi8(b, eff))));
    if (!dots) {  // the usual chunk: count its lines and move on
      if (nls) {
        line_no += bit_count(nls);
        start = p + (31 - __builtin_clz(nls)) + 1;
      }
      continue;
    }
    for (unsigned all = nls | dots; all; all &= all - 1) {
      const unsigned bit = all & (0u - all);
      const char* at = p + __builtin_ctz(all);
      if (nls & bit) {
        ++line_no;
        start = at + 1;
        continue;
      }
      if (start == examined) continue;
      const char* q = start;
      while (q < at && is_blank(*q)) ++q;
      if (q != at) continue;  // something else comes first on this line
      const char* nl = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(e - at)));
      if (!nl) return start;  // the line runs past the block
      examined = start;
      examine(start, nl, line_no + 1);
    }
  }
#endif
  for (;;) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)));
    if (!nl) return start;
    ++line_no;
    if (start != examined) examine(start, nl, line_no);
    start = p = nl + 1;
  }
}

void scan_directives(TextStream& fin, char* line_buf, DirectiveIndex& index, TextWriter& diag) {
  std::uint32_t line_no = 0;
  std::uint32_t highest_src_line = 0;
  for (;;) {
    if (!fin.fill()) {
      // The input ended with a line feed (or is empty): one more, empty, line.
      ++line_no;
      return;
    }
    // Lines that lie whole in the block are examined where they are.
    const char* const data = fin.data();
    const char* const e = data + fin.avail();
    const std::int64_t base = fin.tell();
    const char* p;
    if (!std::memchr(data, '\r', static_cast<std::size_t>(e - data))) {
      p = scan_plain_block(data, e, line_no, [&](const char* start, const char* nl, std::uint32_t number) {
        if (may_be_directive_plain(start, nl)) {
          read_into(line_buf, start, nl);
          scan_line(line_buf, number, base + (nl + 1 - data), highest_src_line, index, diag);
        }
      });
    } else {
      p = for_each_line(data, e, [&](const char* start, const char* nl) {
        ++line_no;
        if (may_be_directive(start, nl)) {
          read_into(line_buf, start, nl);
          scan_line(line_buf, line_no, base + (nl + 1 - data), highest_src_line, index, diag);
        }
      });
    }
    fin.consume(static_cast<std::size_t>(p - data));
    if (p == e) continue;
    // A line runs past the block: the line reader takes it across blocks.
    get_text_line(line_buf, line_limit, &fin);
    ++line_no;
    scan_line(line_buf, line_no, fin.tell(), highest_src_line, index, diag);
    if (fin.eof()) return;  // it was the last line, without a line feed
  }
}

}  // namespace weavasm
