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

/// Reads one number from [p, end) (a NUL also ends the text). On success
/// stores it, sets `after` to the first character not used, and returns true.
bool read_number(const char* p, const char* end, std::uint32_t& value, const char*& after);

/// "%u %u": two numbers with any white space, or none, between them. Returns
/// how many were read (0, 1 or 2).
int read_two_numbers(const char* p, const char* end, std::uint32_t& first, std::uint32_t& second);

}  // namespace weavasm

#endif
