#include "index/directive_scanner.h"

#include <cxxabi.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "index/number_reader.h"
#include "io/line_cursor.h"
#include "io/line_reader.h"
#include "io/failure.h"
#include "io/line_scan.h"
#include "io/platform.h"

namespace weavasm {

namespace {

const char* const builtin_name = "<built-in>";

bool starts_with(const char* p, const char* end, const char* word, std::size_t len) {
  return static_cast<std::size_t>(end - p) >= len && std::memcmp(p, word, len) == 0;
}

const char* skip_blanks(const char* p, const char* end) {
  while (p < end && is_blank(*p)) ++p;
  return p;
}

// In dwarf5 mode a directive's name ends at white space (or the line's end):
// `.local` and `.file_x` are other directives.
bool name_ends(const char* p, const char* end, const ScanOptions& options) {
  return !options.dwarf5 || p == end || is_blank(*p) || *p == '\0';
}

bool symbol_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '$';
}

}  // namespace

Directive classify_directive(const char* text, const char* end, const char*& operand, const ScanOptions& options) {
  if (options.demangle && starts_with(text, end, "_Z", 2)) {
    const char* p = text + 2;
    while (p < end && symbol_char(*p)) ++p;
    if (p < end && *p == ':') {
      operand = p;
      return Directive::label;
    }
    return Directive::none;
  }
  const char* p = skip_blanks(text, end);  // a NUL is not blank: it ends the text
  if (starts_with(p, end, ".file", 5) && name_ends(p + 5, end, options)) {
    operand = p + 5;
    return Directive::file;
  }
  if (starts_with(p, end, ".loc", 4) && name_ends(p + 4, end, options)) {
    operand = p + 4;
    return Directive::loc;
  }
  return Directive::none;
}

LineScanner::LineScanner(DirectiveIndex& index, Diagnostics& diag, const ScanOptions& options)
    : index_(index), diag_(diag), options_(options) {}

void LineScanner::report(std::uint32_t line_no, const char* directive, const char* reason, const LineText& text,
                         std::string_view after) {
  diag_.put_number(line_no, 3);
  diag_.put(": '");
  diag_.put(directive);
  diag_.put("': invalid format: ");
  diag_.put(reason);
  diag_.put(": \"");
  // The line as a C string would print: up to a NUL; in pieces, however
  // long it is.
  text.open().read_rest([this](std::string_view piece) { diag_.put(piece); });
  diag_.put("\"");
  diag_.put(after);
  diag_.put("\n");
}

void LineScanner::report(std::uint32_t line_no, const char* directive, const char* reason, const char* text,
                         std::size_t len) {
  report(line_no, directive, reason, LineText{text, text + len});
}

namespace {

// Names that stand for no file: never looked for, never reported.
bool is_pseudo_file(const std::string& name, bool dwarf5) {
  if (name == builtin_name) return true;
  return dwarf5 && (name == "<stdin>" || name == "<command-line>");
}

}  // namespace

void LineScanner::take_file(const FileDirective& d, const LineText& text, std::uint32_t line_no) {
  const bool number_ok = d.has_number && (options_.dwarf5 || d.number != 0);
  if (d.dir.empty() && is_pseudo_file(d.name, options_.dwarf5)) {
    if (!number_ok) return report(line_no, ".file", "get file number", text);
    if (!index_.source_files.has_record(d.number)) index_.source_files.append(d.number, d.name, true);
    return;
  }
  // A name no system can open is not kept, whatever it says.
  if (d.too_long) return report(line_no, ".file", "open file name", text);
  const SourceName source_name = full_source_name(d.dir, d.name, comp_dir_);
  // Listings repeat a `.file` line by the thousand: the last answer stands.
  const bool remembered = memo_.valid && memo_.name.full == source_name.full && memo_.name.relative == source_name.relative;
  FoundSource found;
  if (remembered) {
    found.found = memo_.found;
    found.path = memo_.path;
    found.info = memo_.info;
  } else {
    found = options_.lookup.find(source_name);
    if (found.resource_error) throw Failure(d.shown, platform::describe_error(found.resource_error));
    memo_.valid = false;
    memo_.name = source_name;
    memo_.found = found.found;
    memo_.path = found.path;
    memo_.info = found.info;
    memo_.valid = true;
  }
  struct Closer {  // the descriptor, unless a record takes it
    int fd;
    ~Closer() { platform::close_fd(fd); }
  } closer{found.fd};
  if (!found.found) {
    if (!options_.dwarf5) return report(line_no, ".file", "open file name", text);
    if (number_ok) index_.source_files.mark_missing(d.number);
    std::vector<std::string> dirs;
    std::string looked_in;
    for (const Candidate& c : options_.lookup.candidates(source_name)) {
      if (std::find(dirs.begin(), dirs.end(), c.shown_dir) != dirs.end()) continue;
      looked_in += (dirs.empty() ? "" : ", ") + c.shown_dir;
      dirs.push_back(c.shown_dir);
    }
    return report(line_no, ".file", "source not found", text, " (looked in: " + looked_in + ")");
  }
  if (found.info.id == options_.output) index_.names_output = true;
  if (!number_ok) return report(line_no, ".file", "get file number", text);
  if (index_.source_files.has_record(d.number)) return;  // the earliest decides
  Source* source = nullptr;
  if (found.fd < 0) {
    // Remembered: the file was found before, under another number or for a
    // line that made no record.
    source = index_.source_files.find_source(found.info.id);
    if (!source) {
      memo_.valid = false;
      return take_file(d, text, line_no);
    }
  } else {
    closer.fd = -1;
    source = &index_.source_files.add_source(found.path, d.shown, found.fd, found.info);
  }
  SourceFile& rec = index_.source_files.append(d.number, d.shown, false);
  rec.source = source;
  if (d.has_md5) {
    rec.check_md5 = true;
    rec.md5 = d.md5;
    source->fi.want_md5();
  }
}

// [text, end) is the whole line as read; the operand follows ".file".
void LineScanner::scan_file(const char* text, const char* end, const char* operand, std::uint32_t line_no) {
  const char* q = operand;
  while (q < end && is_blank(*q)) ++q;
  if (q == end || *q == '"') return;  // `.file "name"`: the unit's name, no number

  const LineText line{text, end};
  const char* open = static_cast<const char*>(std::memchr(q, '"', static_cast<std::size_t>(end - q)));
  if (!open) return report(line_no, ".file", "start file name", line);
  const char* close = static_cast<const char*>(std::memchr(open + 1, '"', static_cast<std::size_t>(end - open - 1)));
  if (!close) return report(line_no, ".file", "end file name", line);

  FileDirective d;
  d.name.assign(open + 1, close);
  d.shown = d.name;
  d.too_long = d.name.size() > PATH_MAX;
  const char* after = nullptr;
  d.has_number = read_number(q, open, d.number, after);
  take_file(d, line, line_no);
}

// The operand follows ".file" at character `operand_at` of the line (which
// is read whole, however long).
void LineScanner::scan_file_dwarf5(const LineText& line, std::size_t operand_at, std::uint32_t line_no) {
  LineCursor c = line.open();
  for (std::size_t i = 0; i < operand_at; ++i) c.next();
  skip_blanks(c);
  if (c.at_end() || c.peek() == '"') return;  // `.file "name"`: the unit's name, no number

  FileDirective d;
  d.has_number = read_number(c, d.number);
  while (!c.at_end() && c.peek() != '"') c.next();
  if (c.at_end()) return report(line_no, ".file", "start file name", line);
  // Names are kept only as long as a system can open them.
  std::string first, second;
  bool first_long = false, second_long = false;
  if (!read_quoted(c, first, PATH_MAX, first_long)) return report(line_no, ".file", "end file name", line);
  skip_blanks(c);
  const bool has_dir = c.peek() == '"';
  if (has_dir && !read_quoted(c, second, PATH_MAX, second_long))
    return report(line_no, ".file", "end file name", line);
  d.has_md5 = read_md5(c, d.md5);
  d.too_long = first_long || second_long;
  if (has_dir) {
    d.dir = std::move(first);
    d.name = std::move(second);
  } else {
    d.name = std::move(first);
  }
  // Shown as the directive gives it: NAME for one string and for file 0,
  // DIR/NAME for two.
  const bool absolute = !d.name.empty() && d.name[0] == '/';
  d.shown = has_dir && d.number != 0 && !absolute ? d.dir + "/" + d.name : d.name;
  if (d.has_number && d.number == 0 && has_dir && !d.too_long) comp_dir_ = d.dir;  // the compilation directory
  take_file(d, line, line_no);
}

const char* LineScanner::take_loc(const char* operand, const char* end, std::uint32_t line_no, std::int64_t line_end) {
  std::uint32_t file_number = 0;
  std::uint32_t src_line = 0;
  const int numbers = read_two_numbers(operand, end, file_number, src_line);
  return take_loc_numbers(numbers, file_number, src_line, line_no, line_end);
}

const char* LineScanner::take_loc_numbers(int numbers, std::uint32_t file_number, std::uint32_t src_line,
                                          std::uint32_t line_no, std::int64_t line_end) {
  if (numbers < 2) return "get file/line number";
  if (src_line == 0) return options_.dwarf5 ? nullptr : "zero line number";  // code of no source line
  const std::size_t found = index_.source_files.find_source_file(file_number);
  if (found == SourceTable::not_found) {
    // A source not found, or a name that is no file, was said once, on its
    // `.file` line.
    if (options_.dwarf5 && (index_.source_files.is_missing(file_number) || index_.source_files.is_builtin(file_number)))
      return nullptr;
    return "wrong file number";
  }

  const bool backward = src_line <= highest_src_line_;
  index_.loc_marks.emplace_back(line_no, static_cast<std::uint32_t>(found), src_line, backward, line_end);
  SourceFile& rec = index_.source_files[found];
  const std::uint32_t first = rec.first_src_line.load(std::memory_order_relaxed);  // this thread's own value
  if (first == 0 || first > src_line) rec.first_src_line.store(src_line, std::memory_order_relaxed);
  if (!backward) highest_src_line_ = src_line;
  return nullptr;
}

void LineScanner::scan_label(const char* text, const char* colon, std::int64_t line_end) {
  const std::string mangled(text, colon);
  int status = -1;
  char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  if (status == 0 && demangled) {
    try {
      index_.labels.emplace_back(LabelMark{line_end, demangled});
    } catch (...) {
      std::free(demangled);
      throw;
    }
  }
  std::free(demangled);
}

void LineScanner::scan_line(const char* text, std::size_t len, std::uint32_t line_no, std::int64_t line_end) {
  const void* nul = std::memchr(text, '\0', len);
  const char* const end = nul ? static_cast<const char*>(nul) : text + len;
  const char* operand = nullptr;
  switch (classify_directive(text, end, operand, options_)) {
    case Directive::none:
      return;
    case Directive::file:
      if (options_.dwarf5) return scan_file_dwarf5(LineText{text, end}, static_cast<std::size_t>(operand - text), line_no);
      return scan_file(text, end, operand, line_no);
    case Directive::loc:
      if (const char* why = take_loc(operand, end, line_no, line_end)) report(line_no, ".loc", why, text, len);
      return;
    case Directive::label:
      return scan_label(text, operand, line_end);
  }
}

void LineScanner::scan_whole_line(const LineText& line, const char* head, std::size_t head_len, std::uint32_t line_no,
                                  std::int64_t line_end) {
  const void* nul = std::memchr(head, '\0', head_len);
  const char* const end = nul ? static_cast<const char*>(nul) : head + head_len;
  const char* operand = nullptr;
  switch (classify_directive(head, end, operand, options_)) {
    case Directive::none:
      return;
    case Directive::file:
      return scan_file_dwarf5(line, static_cast<std::size_t>(operand - head), line_no);
    case Directive::loc: {
      LineCursor c = line.open();
      for (const char* p = head; p < operand; ++p) c.next();
      std::uint32_t file_number = 0, src_line = 0;
      const int numbers = read_two_numbers(c, file_number, src_line);
      if (const char* why = take_loc_numbers(numbers, file_number, src_line, line_no, line_end))
        report(line_no, ".loc", why, line);
      return;
    }
    case Directive::label:
      return scan_label(head, operand, line_end);
  }
}

namespace {

// Lines of a block without carriage returns, where a directive's bytes stand
// as they are read: only a '.' followed by 'l' or 'f', after nothing but
// blanks, can start one. Vectors find those and the line feeds together, so
// the many other lines cost no work of their own. Calls examine(start, nl,
// number) for each candidate line, counts lines in `line_no`, and returns
// the start of the unfinished rest. Counts set bits with the popcnt
// instruction where the caller is built for it (Popcnt).
template <bool Popcnt, class Examine>
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline const char* scan_plain_block_with(const char* data, const char* e, std::uint32_t& line_no, Examine&& examine) {
  const auto count = [](std::uint64_t x) -> std::uint32_t {
#if defined(__GNUC__)
    if (Popcnt) return static_cast<std::uint32_t>(__builtin_popcountll(x));
#endif
    return bit_count(x);
  };
  const char* start = data;        // the line in hand
  const char* examined = nullptr;  // the last line handed to examine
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
      const std::uint64_t bit = dots & (0 - dots);
      const std::uint64_t below = nls & (bit - 1);  // line feeds before this '.'
      const char* at = p + __builtin_ctzll(dots);
      const char* line = below ? p + (63 - __builtin_clzll(below)) + 1 : start;
      if (line == examined) continue;
      const char* q = line;
      while (q < at && is_blank(*q)) ++q;
      if (q != at) continue;  // something else comes first on this line
      // The line's end: in this stretch (most lines are short), or later.
      const std::uint64_t above = nls & ~(bit | (bit - 1));
      const char* nl = above ? p + __builtin_ctzll(above)
                             : static_cast<const char*>(std::memchr(p + 64, '\n', static_cast<std::size_t>(e - p - 64)));
      if (!nl) {  // the line runs past the block
        line_no += count(below);
        return line;
      }
      examined = line;
      examine(line, nl, line_no + count(below) + 1);
    }
    if (nls) {
      line_no += count(nls);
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

#if defined(__x86_64__) && defined(__GNUC__)
// The same, built for processors with popcnt (every x86-64 since 2008; the
// baseline lacks it), chosen at run time.
template <class Examine>
__attribute__((target("popcnt"))) const char* scan_plain_block_popcnt(const char* data, const char* e,
                                                                        std::uint32_t& line_no, Examine&& examine) {
  return scan_plain_block_with<true>(data, e, line_no, examine);
}
#endif

template <class Examine>
const char* scan_plain_block(const char* data, const char* e, std::uint32_t& line_no, Examine&& examine) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool popcnt = __builtin_cpu_supports("popcnt");
  if (popcnt) return scan_plain_block_popcnt(data, e, line_no, examine);
#endif
  return scan_plain_block_with<false>(data, e, line_no, examine);
}

}  // namespace

void scan_directives(ListingReader& fin, char* line_buf, DirectiveIndex& index, Diagnostics& diag,
                     const ScanOptions& options, ScanProgress* progress) {
  LineScanner scanner(index, diag, options);
  const bool dwarf5 = options.dwarf5;
  std::uint32_t line_no = 0;
  // A line as read, whole in the block: [start, nl), number, end offset.
  // A dwarf5 directive line longer than line_buf is read where it stands.
  const auto whole_line = [&](const char* start, const char* nl, std::uint32_t number, std::int64_t line_end) {
    const std::size_t n = store_line_head(line_buf, start, nl);
    line_buf[n] = '\0';
    if (!dwarf5 || static_cast<std::size_t>(nl - start) <= line_limit) {
      return scanner.scan_line(line_buf, n, number, line_end);
    }
    scanner.scan_whole_line(LineText{start, nl}, line_buf, n, number, line_end);
  };
  for (;;) {
    if (!fin.fill()) {
      // The input ended with a line feed (or is empty): one more, empty, line.
      ++line_no;
      index.listing_size = fin.tell();
      if (progress) progress->publish(index.loc_marks.item_count(), index.labels.item_count());
      return;
    }
    // Lines that lie whole in the block are examined where they are.
    const char* const data = fin.data();
    const char* const e = data + fin.avail();
    const std::int64_t base = fin.tell();
    const char* p;
    if (!fin.block_has_cr() && !options.demangle) {
      // The text as read is the bytes as they stand, up to the limit: a
      // well-formed `.loc` (nearly all of them) is taken from the block.
      p = scan_plain_block(data, e, line_no, [&](const char* start, const char* nl, std::uint32_t number) {
        const bool cut = nl - start > static_cast<std::ptrdiff_t>(line_limit);
        const char* const text_end = cut ? start + line_limit : nl;
        const std::int64_t line_end = base + (nl + 1 - data);
        const char* operand = nullptr;
        const Directive d = classify_directive(start, text_end, operand, options);
        if (d == Directive::none) return;
        if (d == Directive::loc && !(cut && dwarf5)) {
          if (const char* why = scanner.take_loc(operand, text_end, number, line_end))
            scanner.report(number, ".loc", why, start, static_cast<std::size_t>(text_end - start));
          return;
        }
        whole_line(start, nl, number, line_end);
      });
    } else {
      // Carriage returns are dropped from the text as read: lines that may
      // hold a directive are read into line_buf first.
      p = for_each_line(data, e, [&](const char* start, const char* nl) {
        ++line_no;
        const char* q = start;
        while (q < nl && is_blank(*q)) ++q;  // carriage returns are blanks
        if (q == nl || (*q != '.' && !(options.demangle && q == start && *q == '_'))) return;
        whole_line(start, nl, line_no, base + (nl + 1 - data));
      });
    }
    fin.consume(static_cast<std::size_t>(p - data));
    // Every mark so far lies before the first line not yet scanned.
    if (progress) progress->publish(index.loc_marks.item_count(), index.labels.item_count());
    if (p == e) continue;
    // A line runs past the block: the line reader takes it across blocks.
    ++line_no;
    if (!dwarf5) {
      get_text_line(line_buf, line_limit, &fin);
      scanner.scan_line(line_buf, std::strlen(line_buf), line_no, fin.tell());
    } else {
      // The head first; a directive line is then read whole, from the
      // file, a piece at a time.
      const std::int64_t line_start = fin.tell();
      std::uint32_t stored = 0;
      const bool ended = read_line_head(line_buf, line_limit, fin, stored);
      line_buf[stored] = '\0';
      if (!ended) skip_line(fin);
      if (ended) {
        scanner.scan_line(line_buf, stored, line_no, fin.tell());
      } else {
        LineText line;
        line.fd = fin.descriptor();
        line.start = line_start;
        scanner.scan_whole_line(line, line_buf, stored, line_no, fin.tell());
      }
    }
    if (fin.eof()) {  // it was the last line, without a line feed
      index.listing_size = fin.tell();
      if (progress) progress->publish(index.loc_marks.item_count(), index.labels.item_count());
      return;
    }
  }
}

}  // namespace weavasm
