// Decimal numbers in directive operands, read as the C library's "%u" does.
//
// Leading white space (space, tab, line feed, vertical tab, form feed,
// carriage return) is skipped; a '+' or '-' may come next; then at least one
// digit. The digits are converted as strtoul does (a value too large for
// unsigned long becomes its maximum, a '-' negates in unsigned arithmetic)
// and the result is cut to 32 bits, as scanf stores it in an unsigned int.
// Whatever follows the digits is left alone.
#ifndef WEAVASM_INDEX_NUMBER_READER_H
#define WEAVASM_INDEX_NUMBER_READER_H

#include <cstdint>

namespace weavasm {

/// The six characters that count as white space in directives: space, tab,
/// line feed, vertical tab, form feed, carriage return (9 to 13 and 32).
inline bool is_blank(char c) {
  const unsigned u = static_cast<unsigned char>(c);
  return u == ' ' || (u - '\t') <= ('\r' - '\t');
}

/// Reads the digits at p (at least one, `negative` after a '-') the long way:
/// more than nine of them, where unsigned long may overflow.
bool read_long_number(const char* p, const char* end, bool negative, std::uint32_t& value, const char*& after);

/// Reads one number from [p, end) (a NUL also ends the text). On success
/// stores it, sets `after` to the first character not used, and returns true.
/// Inline: pass 1 reads two for every `.loc` line.
inline bool read_number(const char* p, const char* end, std::uint32_t& value, const char*& after) {
  while (p < end && is_blank(*p)) ++p;  // a NUL is not blank: it ends the text
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  if (p == end || static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0' > 9u) return false;
  // Nearly every number has a few digits: nine always fit, whatever the
  // width of unsigned long.
  const char* const quick_end = end - p > 9 ? p + 9 : end;
  unsigned long v = 0;
  const char* q = p;
  for (unsigned d; q < quick_end && (d = static_cast<unsigned char>(*q) - '0') <= 9u; ++q) v = v * 10 + d;
  if (q < quick_end || q == end || static_cast<unsigned>(static_cast<unsigned char>(*q)) - '0' > 9u) {
    value = static_cast<std::uint32_t>(negative ? 0UL - v : v);
    after = q;
    return true;
  }
  return read_long_number(p, end, negative, value, after);
}

/// "%u %u": two numbers with any white space, or none, between them. Returns
/// how many were read (0, 1 or 2).
inline int read_two_numbers(const char* p, const char* end, std::uint32_t& first, std::uint32_t& second) {
  const char* after = nullptr;
  if (!read_number(p, end, first, after)) return 0;
  if (!read_number(after, end, second, after)) return 1;
  return 2;
}

}  // namespace weavasm

#endif
