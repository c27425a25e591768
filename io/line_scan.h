// Finding line ends in a block of bytes, many at a time.
//
// Listing lines are short: finding their ends a vector at a time and walking
// the bits costs far less than a memchr call per line.
#ifndef WEAVASM_IO_LINE_SCAN_H
#define WEAVASM_IO_LINE_SCAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace weavasm {

/// The number of set bits (no popcount instruction in the baseline x86-64).
inline std::uint32_t bit_count(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ULL);
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
  return static_cast<std::uint32_t>((x * 0x0101010101010101ULL) >> 56);
}

/// Calls `on_line(start, end)` for every line that ends in [p, e) (`end` is
/// its line feed), in order, and returns the start of the unfinished rest.
template <class OnLine>
const char* for_each_line(const char* p, const char* e, OnLine&& on_line) {
  const char* start = p;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  for (; e - p >= 16; p += 16) {
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lf)));
    while (mask) {
      const char* nl = p + __builtin_ctz(mask);
      on_line(start, nl);
      start = nl + 1;
      mask &= mask - 1;
    }
  }
#endif
  for (;;) {
    if (p == e) return start;  // an empty file's text may be a null pointer
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)));
    if (!nl) return start;
    on_line(start, nl);
    start = p = nl + 1;
  }
}

/// The end of the run of whole lines at p (each ended by its line feed) of
/// at most `limit` bytes each: where the first longer line, or the first
/// line without a line feed in [p, e), begins.
inline const char* short_lines_end(const char* p, const char* e, std::size_t limit) {
  const char* line = p;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  for (; e - p >= 16; p += 16) {
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lf)));
    if (!mask && static_cast<std::size_t>(p + 16 - line) > limit) return line;
    for (; mask; mask &= mask - 1) {
      const char* nl = p + __builtin_ctz(mask);
      if (static_cast<std::size_t>(nl - line) > limit) return line;
      line = nl + 1;
    }
  }
#endif
  for (; p < e; ++p) {
    if (*p != '\n') continue;
    if (static_cast<std::size_t>(p - line) > limit) return line;
    line = p + 1;
  }
  return line;
}

/// How many line feeds [p, e) holds.
inline std::uint64_t count_line_feeds(const char* p, const char* e) {
  std::uint64_t n = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  while (e - p >= 16) {
    // Byte counters, summed before any can pass 255.
    __m128i counts = _mm_setzero_si128();
    for (int round = 0; round < 255 && e - p >= 16; ++round, p += 16)
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lf));
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    n += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::uint64_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; p < e; ++p) n += *p == '\n';
  return n;
}

/// Whether the processor counts bits in one instruction (popcnt: every
/// x86-64 since 2008, which the baseline build may not assume): code built
/// for it is chosen at run time.
inline bool has_popcount() {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool popcnt = __builtin_cpu_supports("popcnt");
  return popcnt;
#else
  return false;
#endif
}

namespace line_scan_detail {

template <bool Popcnt>
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline const char* nth_line_feed_with(const char* p, const char* e, std::uint64_t k) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  for (; e - p >= 16; p += 16) {
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lf)));
#if defined(__GNUC__)
    const std::uint32_t here = Popcnt ? static_cast<std::uint32_t>(__builtin_popcount(mask)) : bit_count(mask);
#else
    const std::uint32_t here = bit_count(mask);
#endif
    if (here < k) {
      k -= here;
      continue;
    }
    while (--k) mask &= mask - 1;
    return p + __builtin_ctz(mask);
  }
#endif
  for (; p < e; ++p)
    if (*p == '\n' && --k == 0) return p;
  return nullptr;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("popcnt"))) inline const char* nth_line_feed_popcnt(const char* p, const char* e,
                                                                          std::uint64_t k) {
  return nth_line_feed_with<true>(p, e, k);
}
#endif

}  // namespace line_scan_detail

/// The `k`-th line feed (k from 1) in [p, e), or null when there are fewer.
inline const char* nth_line_feed(const char* p, const char* e, std::uint64_t k) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (has_popcount()) return line_scan_detail::nth_line_feed_popcnt(p, e, k);
#endif
  return line_scan_detail::nth_line_feed_with<false>(p, e, k);
}

}  // namespace weavasm

#endif
