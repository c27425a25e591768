/*
 * Converts a run of digits, consuming them to the end even after overflow, so that `after` lands
 * past the whole number.
 */
#include "index/number_reader.h"

#include <climits>

namespace weavasm {

bool read_long_number(const char* p, const char* end, bool negative, std::uint32_t& value, const char*& after) {
  unsigned long v = 0;
  bool overflow = false;
  constexpr unsigned long safe = (ULONG_MAX - 9) / 10;  // below it no digit can overflow
  // Characters below '0' wrap to huge unsigned values, so one comparison rejects both sides.
  for (unsigned d; p < end && (d = static_cast<unsigned char>(*p) - '0') <= 9u; ++p) {
    if (v <= safe || v <= (ULONG_MAX - d) / 10) v = v * 10 + d;
    else overflow = true;
  }
  if (overflow) v = ULONG_MAX;
  else if (negative) v = 0UL - v;
  value = static_cast<std::uint32_t>(v);
  after = p;
  return true;
}

}  // namespace weavasm
