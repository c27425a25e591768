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

// Records the `.loc` whose operand is [operand, end) as a mark, or returns
// why it is refused.
const char* accept_loc(const char* operand, const char* end, std::uint32_t line_no, std::int64_t line_end,
                       std::uint32_t& highest_src_line, DirectiveIndex& index) {
  std::uint32_t file_number = 0;
  std::uint32_t src_line = 0;
  if (read_two_numbers(operand, end, file_number, src_line) < 2) return "get file/line number";
  if (src_line == 0) return "zero line number";
  SourceFile* rec = index.source_files.find_source_file(file_number);
  if (!rec) return "wrong file number";

  const bool backward = src_line <= highest_src_line;
  index.loc_marks.emplace_back(line_no, file_number, src_line, backward, line_end);
  if (rec->first_src_line == 0 || rec->first_src_line > src_line) rec->first_src_line = src_line;
  if (!backward) highest_src_line = src_line;
  return nullptr;
}

void scan_loc(const char* line, const char* operand, std::uint32_t line_no, std::int64_t line_end,
              std::uint32_t& highest_src_line, DirectiveIndex& index, TextWriter& diag) {
  const char* why = accept_loc(operand, operand + std::strlen(operand), line_no, line_end, highest_src_line, index);
  if (why) invalid_format(diag, line_no, ".loc", why, line);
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
inline std::uint32_t bit_count(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ULL);
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
  return static_cast<std::uint32_t>((x * 0x0101010101010101ULL) >> 56);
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
  // Bit i of the masks stands for byte p + i of a 64-byte stretch.
  const auto masks = [&](const char* at, std::uint64_t& nls, std::uint64_t& dots) {
    nls = 0;
    dots = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k + 1));
      const std::uint64_t n = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, lf)));
      const std::uint64_t d = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, dot))) &
                              static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, ell), _mm_cmpeq_epi8(b, eff))));
      nls |= n << (16 * k);
      dots |= d << (16 * k);
    }
  };
  for (; e - p >= 65; p += 64) {
    std::uint64_t nls, dots;
    masks(p, nls, dots);
    for (; dots; dots &= dots - 1) {
      const std::uint64_t below = nls & ((dots & (0 - dots)) - 1);  // line feeds before this '.'
      const char* at = p + __builtin_ctzll(dots);
      const char* line = below ? p + (63 - __builtin_clzll(below)) + 1 : start;
      if (line == examined) continue;
      const char* q = line;
      while (q < at && is_blank(*q)) ++q;
      if (q != at) continue;  // something else comes first on this line
      const char* nl = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(e - at)));
      if (!nl) {  // the line runs past the block
        line_no += bit_count(below);
        return line;
      }
      examined = line;
      examine(line, nl, line_no + bit_count(below) + 1);
    }
    if (nls) {
      line_no += bit_count(nls);
      start = p + (63 - __builtin_clzll(nls)) + 1;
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
    if (!fin.block_has_cr()) {
      p = scan_plain_block(data, e, line_no, [&](const char* start, const char* nl, std::uint32_t number) {
        if (!may_be_directive_plain(start, nl)) return;
        const std::int64_t line_end = base + (nl + 1 - data);
        // A well-formed `.loc` (nearly all of them) is taken from the block
        // as it stands; anything else is read as the line reader reads it.
        const char* q = start;
        while (is_blank(*q)) ++q;
        if (q[1] == 'l' && nl - start <= static_cast<std::ptrdiff_t>(line_limit) &&
            !accept_loc(q + 4, nl, number, line_end, highest_src_line, index))
          return;
        read_into(line_buf, start, nl);
        scan_line(line_buf, number, line_end, highest_src_line, index, diag);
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
