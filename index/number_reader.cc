#include "index/number_reader.h"

#include <climits>

namespace weavasm {

bool read_number(const char* p, const char* end, std::uint32_t& value, const char*& after) {
  while (p < end && is_blank(*p)) ++p;  // a NUL is not blank: it ends the text
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  const auto digit_at = [&](const char* q) { return static_cast<unsigned>(static_cast<unsigned char>(*q) - '0'); };
  if (p >= end || digit_at(p) > 9) return false;
  // Nearly every number has a few digits: nine always fit, whatever the
  // width of unsigned long.
  {
    unsigned long v = 0;
    const char* q = p;
    for (unsigned d; q < end && q - p < 9 && (d = digit_at(q)) <= 9; ++q) v = v * 10 + d;
    if (q == end || digit_at(q) > 9) {
      value = static_cast<std::uint32_t>(negative ? 0UL - v : v);
      after = q;
      return true;
    }
  }
  unsigned long v = 0;
  bool overflow = false;
  constexpr unsigned long safe = (ULONG_MAX - 9) / 10;  // below it no digit can overflow
  for (unsigned d; p < end && (d = digit_at(p)) <= 9; ++p) {
    if (v <= safe || v <= (ULONG_MAX - d) / 10) v = v * 10 + d;
    else overflow = true;
  }
  if (overflow) v = ULONG_MAX;
  else if (negative) v = 0UL - v;
  value = static_cast<std::uint32_t>(v);
  after = p;
  return true;
}

int read_two_numbers(const char* p, const char* end, std::uint32_t& first, std::uint32_t& second) {
  const char* after = nullptr;
  if (!read_number(p, end, first, after)) return 0;
  if (!read_number(after, end, second, after)) return 1;
  return 2;
}

}  // namespace weavasm
