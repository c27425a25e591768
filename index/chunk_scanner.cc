#include "index/chunk_scanner.h"

#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "index/number_reader.h"
#include "io/failure.h"
#include "io/line_reader.h"
#include "io/line_scan.h"
#include "io/listing_reader.h"

namespace weavasm {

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
  if (has_popcount()) return scan_plain_block_popcnt(data, e, line_no, examine);
#endif
  return scan_plain_block_with<false>(data, e, line_no, examine);
}

// Whether a line whose head is [p, e) may hold a directive: its first
// character after blanks is a '.', or, for --demangle, it begins with '_'.
bool may_be_directive(const char* p, const char* e, const ScanOptions& options) {
  const char* q = p;
  while (q < e && is_blank(*q)) ++q;  // carriage returns are blanks
  return q < e && (*q == '.' || (options.demangle && q == p && *q == '_'));
}

}  // namespace

void scan_chunk(const ListingFile& listing, std::int64_t offset, std::size_t size, const ScanOptions& options,
                ChunkScan& out) {
  out.locs.clear();
  out.finds.clear();
  out.tail.clear();
  out.has_tail = false;
  out.line_feeds = 0;
  // The byte before the chunk too: it tells whether a line begins at the
  // chunk's first byte. It goes at the end of a page of its own, so that
  // the chunk itself lands on a page boundary as it lies on one in the file
  // (the kernel copies a read twice as fast when the two agree).
  const std::size_t lead = offset > 0 ? 1 : 0;
  out.base = buffer_alignment;
  const std::size_t want = size + lead;
  // And room past the chunk for the numbers' word-wide reads.
  const std::size_t capacity = buffer_alignment + size + number_padding;
  if (out.capacity < capacity) {
    out.bytes = make_buffer(capacity);
    out.capacity = capacity;
  }
  int error = 0;
  const std::size_t got = listing.read_at(offset - static_cast<std::int64_t>(lead),
                                          out.bytes.get() + out.base - lead, want, error);
  if (error) throw Failure(listing.name(), platform::describe_error(error));
  if (got != want) throw Failure(listing.name(), reason::changed);
  // Set, so that what is read there is never memory left as it came.
  std::memset(out.bytes.get() + out.base + size, 0, number_padding);

  const char* const buf = out.bytes.get();
  const char* const data = buf + out.base;
  const char* const e = data + size;
  const char* p = data;
  std::uint64_t before = 0;  // line feeds in the chunk before p
  out.starts_line = !lead || data[-1] == '\n';
  if (!out.starts_line) {
    // The chunk begins inside a line: that line is the previous chunk's.
    const char* nl = static_cast<const char*>(std::memchr(data, '\n', size));
    if (!nl) return;
    p = nl + 1;
    before = 1;
  }
  const auto find = [&](std::uint64_t line, const char* start, const char* end, int numbers) {
    out.finds.push_back(ChunkScan::Find{static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(start - buf),
                                        static_cast<std::uint32_t>(end - buf), static_cast<std::int8_t>(numbers), false});
  };
  std::uint32_t lines = 0;  // line feeds from p on
  const bool has_cr = std::memchr(p, '\r', static_cast<std::size_t>(e - p)) != nullptr;
  const char* rest;
  if (!has_cr && !options.demangle) {
    // The text as read is the bytes as they stand, up to the limit: a
    // well-formed `.loc` (nearly all of them) is read where it is.
    rest = scan_plain_block(p, e, lines, [&](const char* start, const char* nl, std::uint32_t number) {
      const bool cut = nl - start > static_cast<std::ptrdiff_t>(line_limit);
      const char* const text_end = cut ? start + line_limit : nl;
      const char* operand = nullptr;
      const Directive d = classify_directive(start, text_end, operand, options);
      if (d == Directive::none) return;
      if (d == Directive::loc && !(cut && options.dwarf5)) {
        std::uint32_t file_number = 0, src_line = 0;
        const int numbers = read_two_numbers_padded(operand, text_end, file_number, src_line);
        if (numbers == 2) {
          out.locs.push_back(ChunkScan::Loc{static_cast<std::uint32_t>(before + number - 1),
                                            static_cast<std::uint32_t>(start - buf), file_number, src_line});
          return;
        }
        return find(before + number - 1, start, text_end, numbers);
      }
      find(before + number - 1, start, nl, -1);
    });
  } else {
    // Carriage returns are dropped from the text as read: the rules read
    // these lines themselves.
    rest = for_each_line(p, e, [&](const char* start, const char* nl) {
      ++lines;
      if (may_be_directive(start, nl, options)) find(before + lines - 1, start, nl, -1);
    });
  }
  out.line_feeds = before + lines;
  if (rest == e) return;
  // A line that runs past the chunk (or is the file's last, without a line
  // feed): its head is read on from the file, as the line reader reads it.
  const std::int64_t start = offset + (rest - data);
  ListingReader in(listing.descriptor(), start);
  char head[line_limit + 1];
  std::uint32_t stored = 0;
  out.tail_whole = read_line_head(head, line_limit, in, stored);
  if (in.failed()) throw Failure(listing.name(), platform::describe_error(in.error()));
  out.has_tail = true;
  out.tail.assign(head, stored);
  out.tail_start = start;
  if (!may_be_directive(head, head + stored, options)) return;
  out.finds.push_back(ChunkScan::Find{static_cast<std::uint32_t>(out.line_feeds), 0, 0, -1, true});
}

void add_file_names(const ChunkScan& scan, const ScanOptions& options, std::vector<std::string>& names) {
  if (options.dwarf5) return;
  const char* const buf = scan.bytes.get();
  for (const ChunkScan::Find& f : scan.finds) {
    if (f.numbers >= 0 || f.is_tail) continue;
    const char* const text = buf + f.begin;
    const char* const end = buf + f.end;
    const char* q = nullptr;
    if (classify_directive(text, end, q, options) != Directive::file) continue;
    while (q < end && is_blank(*q)) ++q;
    if (q == end || *q < '0' || *q > '9') continue;  // no number: the unit's name
    const char* open = static_cast<const char*>(std::memchr(q, '"', static_cast<std::size_t>(end - q)));
    if (!open) continue;
    const char* close = static_cast<const char*>(std::memchr(open + 1, '"', static_cast<std::size_t>(end - open - 1)));
    if (close && close > open + 1) names.emplace_back(open + 1, close);
  }
}

void resolve_chunk(LineScanner& scanner, const ChunkScan& scan, const ListingFile& listing, std::uint64_t first_line,
                   char* line_buf) {
  const bool dwarf5 = scanner.options().dwarf5;
  const char* const buf = scan.bytes.get();
  // The two lists are each in line order: merged as they stand.
  auto loc = scan.locs.begin();
  const auto take_locs_before = [&](std::uint64_t stop) {
    for (; loc != scan.locs.end() && loc->line < stop; ++loc) {
      const std::uint64_t line = first_line + loc->line;
      if (const char* why = scanner.take_loc(2, loc->file_number, loc->src_line, line)) {
        // The text as read: up to the line feed, cut at the limit.
        const char* const start = buf + loc->begin;
        const char* stop_at = static_cast<const char*>(std::memchr(start, '\n', line_limit));
        if (!stop_at) stop_at = start + line_limit;
        scanner.report(line, ".loc", why, start, static_cast<std::size_t>(stop_at - start));
      }
    }
  };
  for (const ChunkScan::Find& f : scan.finds) {
    take_locs_before(f.line);
    const std::uint64_t line = first_line + f.line;
    if (f.numbers >= 0) {
      if (const char* why = scanner.take_loc(f.numbers, 0, 0, line))
        scanner.report(line, ".loc", why, buf + f.begin, f.end - f.begin);
      continue;
    }
    if (f.is_tail) {
      if (!dwarf5 || scan.tail_whole) {
        scanner.scan_line(scan.tail.data(), scan.tail.size(), line);
      } else {
        LineText text;
        text.fd = listing.descriptor();
        text.start = scan.tail_start;
        scanner.scan_whole_line(text, scan.tail.data(), scan.tail.size(), line);
      }
      continue;
    }
    // A line as read, whole in the chunk: a dwarf5 directive line longer
    // than line_buf is read where it stands.
    const char* const start = buf + f.begin;
    const char* const nl = buf + f.end;
    const std::size_t n = store_line_head(line_buf, start, nl);
    line_buf[n] = '\0';
    if (!dwarf5 || static_cast<std::size_t>(nl - start) <= line_limit) scanner.scan_line(line_buf, n, line);
    else scanner.scan_whole_line(LineText{start, nl}, line_buf, n, line);
  }
  take_locs_before(~std::uint64_t{0});
}

}  // namespace weavasm
