// Directive operands: decimal numbers read as the C library's "%u" does,
// quoted strings decoded as GNU as decodes them, and the MD5 of a `.file`
// line.
//
// Each reader is written once, over a cursor: anything with peek() (the
// next character, -1 at the end) and next(). TextCursor walks text in
// memory (the quick path, where nearly every `.loc` line is read);
// LineCursor (io/line_cursor.h) walks a whole line, in memory or in the
// file. A reader stops at the first character it does not use.
//
// "%u": leading white space (space, tab, line feed, vertical tab, form feed,
// carriage return) is skipped; a '+' or '-' may come next; then at least one
// digit. The digits are converted as strtoul does (a value too large for
// unsigned long becomes its maximum, a '-' negates in unsigned arithmetic)
// and the result is cut to 32 bits, as scanf stores it in an unsigned int.
#ifndef WEAVASM_INDEX_NUMBER_READER_H
#define WEAVASM_INDEX_NUMBER_READER_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "io/md5.h"

namespace weavasm {

/// The six characters that count as white space in directives: space, tab,
/// line feed, vertical tab, form feed, carriage return (9 to 13 and 32).
inline bool is_blank(char c) {
  const unsigned u = static_cast<unsigned char>(c);
  return u == ' ' || (u - '\t') <= ('\r' - '\t');
}

/// Text [p, e) in memory. A NUL ends a quoted string, as it ends the line
/// for a C string; numbers stop at it anyway (it is no blank and no digit).
struct TextCursor {
  const char* p;
  const char* e;
  int peek() const { return p < e ? static_cast<unsigned char>(*p) : -1; }
  void next() { ++p; }
};

template <class Cursor>
void skip_blanks(Cursor& c) {
  for (int ch; (ch = c.peek()) >= 0 && is_blank(static_cast<char>(ch));) c.next();
}

/// Reads one number ("%u"). True when there was one, with the cursor after
/// its last digit; false when not (the cursor then is past any white space
/// and sign).
template <class Cursor>
bool read_number(Cursor& c, std::uint32_t& value) {
  skip_blanks(c);
  int ch = c.peek();
  bool negative = false;
  if (ch == '+' || ch == '-') {
    negative = ch == '-';
    c.next();
    ch = c.peek();
  }
  if (ch < '0' || ch > '9') return false;
  unsigned long v = 0;
  bool overflow = false;
  constexpr unsigned long safe = (ULONG_MAX - 9) / 10;  // below it no digit can overflow
  for (; ch >= '0' && ch <= '9'; c.next(), ch = c.peek()) {
    const unsigned d = static_cast<unsigned>(ch - '0');
    if (v <= safe || v <= (ULONG_MAX - d) / 10) v = v * 10 + d;
    else overflow = true;
  }
  if (overflow) v = ULONG_MAX;
  else if (negative) v = 0UL - v;
  value = static_cast<std::uint32_t>(v);
  return true;
}

/// "%u %u": two numbers with any white space, or none, between them. Returns
/// how many were read (0, 1 or 2).
template <class Cursor>
int read_two_numbers(Cursor& c, std::uint32_t& first, std::uint32_t& second) {
  if (!read_number(c, first)) return 0;
  if (!read_number(c, second)) return 1;
  return 2;
}

/// The same over text in memory: reads from [p, end) and sets `after` to the
/// first character not used.
inline bool read_number(const char* p, const char* end, std::uint32_t& value, const char*& after) {
  TextCursor c{p, end};
  const bool ok = read_number(c, value);
  after = c.p;
  return ok;
}
inline int read_two_numbers(const char* p, const char* end, std::uint32_t& first, std::uint32_t& second) {
  TextCursor c{p, end};
  return read_two_numbers(c, first, second);
}

/// Bytes that may be read past the end of a text given to the padded
/// readers below, which load a word at a time.
constexpr std::size_t number_padding = 8;

/// How many digits begin the text at p, of which `room` characters count,
/// and, where there are fewer than 8, their value. The 8 bytes from p must
/// be readable. Eight digits are done a word at a time, in a few multiplies,
/// rather than a branch each (the `.loc` lines' numbers are most of them).
inline int leading_digits(const char* p, std::size_t room, std::uint32_t& value) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);  // the first character in the lowest byte
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  const std::uint64_t d = w ^ 0x3030303030303030u;  // a digit's byte becomes 0 to 9, no other's does
  constexpr std::uint64_t high = 0x8080808080808080u;
  const std::uint64_t other = (((d & ~high) + 0x7676767676767676u) | d) & high;  // bytes 10 and up
  std::size_t n = 8;
#if defined(__GNUC__)
  if (other) n = static_cast<std::size_t>(__builtin_ctzll(other)) / 8;
#else
  for (std::size_t i = 8; i-- > 0;)
    if ((other >> (8 * i)) & 0x80) n = i;
#endif
  if (n > room) n = room;
  if (n == 0 || n == 8) return static_cast<int>(n);
  // The digits moved to the word's top, leading zeros below them; then
  // pairs, fours and the eight combined.
  std::uint64_t v = d << (8 * (8 - n));
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
      32;
  value = static_cast<std::uint32_t>(v);
  return static_cast<int>(n);
}

/// read_two_numbers over [p, end), where number_padding bytes past `end`
/// may be read: the same answer. Numbers of up to seven digits after
/// blanks are read a word at a time; anything else as above.
inline int read_two_numbers_padded(const char* p, const char* end, std::uint32_t& first, std::uint32_t& second) {
  const char* q = p;
  while (q < end && is_blank(*q)) ++q;
  std::uint32_t v = 0;
  int n = q < end ? leading_digits(q, static_cast<std::size_t>(end - q), v) : 0;
  if (n == 0 || n == 8) return read_two_numbers(p, end, first, second);  // a sign, a long number, none
  first = v;
  q += n;
  const char* r = q;
  while (r < end && is_blank(*r)) ++r;
  n = r < end ? leading_digits(r, static_cast<std::size_t>(end - r), v) : 0;
  if (n > 0 && n < 8) {
    second = v;
    return 2;
  }
  TextCursor c{q, end};
  return read_number(c, second) ? 2 : 1;
}

inline int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Decodes the quoted string whose opening quote is the cursor's character,
/// as GNU as does: \\ \" \b \f \n \r \t, octal \NNN (up to three digits 0
/// to 7) and \xHH... (as many hex digits as follow, the low 8 bits kept).
/// Keeps at most `keep` characters in `out` and sets `too_long` when there
/// were more. True with the cursor after the closing quote; false when the
/// string does not end (a NUL ends the text).
template <class Cursor>
bool read_quoted(Cursor& c, std::string& out, std::size_t keep, bool& too_long) {
  out.clear();
  too_long = false;
  const auto put = [&](int ch) {
    if (out.size() < keep) out += static_cast<char>(ch);
    else too_long = true;
  };
  c.next();
  for (;;) {
    int ch = c.peek();
    if (ch <= 0) return false;
    c.next();
    if (ch == '"') return true;
    if (ch != '\\') {
      put(ch);
      continue;
    }
    ch = c.peek();
    if (ch <= 0) return false;
    if (ch >= '0' && ch <= '7') {
      int v = 0;
      for (int k = 0; k < 3 && (ch = c.peek()) >= '0' && ch <= '7'; ++k, c.next()) v = v * 8 + (ch - '0');
      put(v & 0xff);
    } else if (ch == 'x' || ch == 'X') {
      c.next();
      unsigned v = 0;
      for (int h; (h = hex_value(c.peek())) >= 0; c.next()) v = (v << 4) | static_cast<unsigned>(h);
      put(static_cast<int>(v & 0xff));
    } else {
      c.next();
      switch (ch) {
        case 'b': put('\b'); break;
        case 'f': put('\f'); break;
        case 'n': put('\n'); break;
        case 'r': put('\r'); break;
        case 't': put('\t'); break;
        default: put(ch);  // \\ and \" among them
      }
    }
  }
}

/// `md5 0xHEX` after a `.file` directive's names: up to 32 hex digits, the
/// number they spell as 16 bytes, most significant first.
template <class Cursor>
bool read_md5(Cursor& c, Md5Digest& digest) {
  skip_blanks(c);
  for (const char want : {'m', 'd', '5'}) {
    if (c.peek() != want) return false;
    c.next();
  }
  skip_blanks(c);
  if (c.peek() != '0') return false;
  c.next();
  if (c.peek() != 'x' && c.peek() != 'X') return false;
  c.next();
  int digits[32];
  std::size_t n = 0;
  for (int h; (h = hex_value(c.peek())) >= 0; c.next()) {
    if (n == 32) return false;
    digits[n++] = h;
  }
  if (n == 0) return false;
  digest.fill(0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t nibble = 32 - n + i;  // counted from the most significant
    digest[nibble / 2] |= static_cast<std::uint8_t>(digits[i] << (nibble % 2 ? 0 : 4));
  }
  return true;
}

}  // namespace weavasm

#endif
