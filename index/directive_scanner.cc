#include "index/directive_scanner.h"

#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "index/number_reader.h"
#include "io/line_reader.h"
#include "io/line_scan.h"
#include "io/platform.h"

namespace weavasm {

namespace {

const char* const builtin_name = "<built-in>";

void invalid_format(Diagnostics& diag, std::uint32_t line_no, const char* directive, const char* reason,
                    const char* line) {
  diag.put_number(line_no, 3);
  diag.put(": '");
  diag.put(directive);
  diag.put("': invalid format: ");
  diag.put(reason);
  diag.put(": \"");
  diag.put(line);
  diag.put("\"\n");
}

// `line` is the whole line as read, NUL-terminated; the operand follows
// ".file" in it.
void scan_file(const char* line, const char* operand, std::uint32_t line_no, DirectiveIndex& index,
               Diagnostics& diag) {
  const char* q = operand;
  while (*q && is_blank(*q)) ++q;
  if (*q == '\0' || *q == '"') return;  // `.file "name"`: the unit's name, no number

  const char* open = std::strchr(q, '"');
  if (!open) return invalid_format(diag, line_no, ".file", "start file name", line);
  const char* close = std::strchr(open + 1, '"');
  if (!close) return invalid_format(diag, line_no, ".file", "end file name", line);

  std::string name(open + 1, close);
  const bool builtin = name == builtin_name;
  platform::FileInfo info;
  if (!builtin && !platform::can_read(name.c_str(), &info))
    return invalid_format(diag, line_no, ".file", "open file name", line);
  std::uint32_t number = 0;
  const char* after = nullptr;
  if (!read_number(q, open, number, after) || number == 0)
    return invalid_format(diag, line_no, ".file", "get file number", line);
  SourceTable& files = index.source_files;
  SourceFile& rec = files.append(number, std::move(name), builtin);
  if (!builtin) rec.fi.attach(rec.name.c_str(), info.id);
}

// Records the `.loc` whose operand is [operand, end) as a mark, or returns
// why it is refused.
const char* accept_loc(const char* operand, const char* end, std::uint32_t line_no, std::int64_t line_end,
                       std::uint32_t& highest_src_line, DirectiveIndex& index) {
  std::uint32_t file_number = 0;
  std::uint32_t src_line = 0;
  if (read_two_numbers(operand, end, file_number, src_line) < 2) return "get file/line number";
  if (src_line == 0) return "zero line number";
  const std::size_t found = index.source_files.find_source_file(file_number);
  if (found == SourceTable::not_found) return "wrong file number";

  const bool backward = src_line <= highest_src_line;
  index.loc_marks.emplace_back(line_no, static_cast<std::uint32_t>(found), src_line, backward, line_end);
  SourceFile& rec = index.source_files[found];
  if (rec.first_src_line == 0 || rec.first_src_line > src_line) rec.first_src_line = src_line;
  if (!backward) highest_src_line = src_line;
  return nullptr;
}

bool starts_with(const char* p, const char* end, const char* word, std::size_t len) {
  return static_cast<std::size_t>(end - p) >= len && std::memcmp(p, word, len) == 0;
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

Directive classify_directive(const char* text, const char* end, const char*& operand) {
  const char* p = text;
  while (p < end && is_blank(*p)) ++p;  // a NUL is not blank: it ends the text
  if (starts_with(p, end, ".file", 5)) {
    operand = p + 5;
    return Directive::file;
  }
  if (starts_with(p, end, ".loc", 4)) {
    operand = p + 4;
    return Directive::loc;
  }
  return Directive::none;
}

void scan_line(const char* line, std::uint32_t line_no, std::int64_t line_end, std::uint32_t& highest_src_line,
               DirectiveIndex& index, Diagnostics& diag) {
  const char* const end = line + std::strlen(line);
  const char* operand = nullptr;
  switch (classify_directive(line, end, operand)) {
    case Directive::none:
      return;
    case Directive::file:
      return scan_file(line, operand, line_no, index, diag);
    case Directive::loc:
      if (const char* why = accept_loc(operand, end, line_no, line_end, highest_src_line, index))
        invalid_format(diag, line_no, ".loc", why, line);
      return;
  }
}

namespace {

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

}  // namespace

void scan_directives(ListingReader& fin, char* line_buf, DirectiveIndex& index, Diagnostics& diag) {
  std::uint32_t line_no = 0;
  std::uint32_t highest_src_line = 0;
  for (;;) {
    if (!fin.fill()) {
      // The input ended with a line feed (or is empty): one more, empty, line.
      ++line_no;
      index.listing_size = fin.tell();
      return;
    }
    // Lines that lie whole in the block are examined where they are.
    const char* const data = fin.data();
    const char* const e = data + fin.avail();
    const std::int64_t base = fin.tell();
    const char* p;
    if (!fin.block_has_cr()) {
      // The text as read is the bytes as they stand, up to the limit: a
      // well-formed `.loc` (nearly all of them) is taken from the block.
      p = scan_plain_block(data, e, line_no, [&](const char* start, const char* nl, std::uint32_t number) {
        const char* const text_end = nl - start > static_cast<std::ptrdiff_t>(line_limit) ? start + line_limit : nl;
        const std::int64_t line_end = base + (nl + 1 - data);
        const char* operand = nullptr;
        switch (classify_directive(start, text_end, operand)) {
          case Directive::none:
            return;
          case Directive::file:
            read_into(line_buf, start, nl);
            return scan_file(line_buf, line_buf + (operand - start), number, index, diag);
          case Directive::loc:
            if (const char* why = accept_loc(operand, text_end, number, line_end, highest_src_line, index)) {
              read_into(line_buf, start, nl);
              invalid_format(diag, number, ".loc", why, line_buf);
            }
            return;
        }
      });
    } else {
      // Carriage returns are dropped from the text as read: lines that may
      // hold a directive are read into line_buf first.
      p = for_each_line(data, e, [&](const char* start, const char* nl) {
        ++line_no;
        const char* q = start;
        while (q < nl && is_blank(*q)) ++q;  // carriage returns are blanks
        if (q == nl || *q != '.') return;
        read_into(line_buf, start, nl);
        scan_line(line_buf, line_no, base + (nl + 1 - data), highest_src_line, index, diag);
      });
    }
    fin.consume(static_cast<std::size_t>(p - data));
    if (p == e) continue;
    // A line runs past the block: the line reader takes it across blocks.
    get_text_line(line_buf, line_limit, &fin);
    ++line_no;
    scan_line(line_buf, line_no, fin.tell(), highest_src_line, index, diag);
    if (fin.eof()) {  // it was the last line, without a line feed
      index.listing_size = fin.tell();
      return;
    }
  }
}

}  // namespace weavasm
