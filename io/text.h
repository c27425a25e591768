// Small questions about text, asked all over: whether it begins with or
// holds a piece, and the text without blanks at its ends.
//
// Thread contract: pure functions.
#ifndef WEAVASM_IO_TEXT_H
#define WEAVASM_IO_TEXT_H

#include <string_view>

namespace weavasm {

inline bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
inline bool contains(std::string_view s, std::string_view piece) { return s.find(piece) != std::string_view::npos; }

/// `s` without the characters of `blanks` (spaces and tabs unless told)
/// at its ends.
inline std::string_view trimmed(std::string_view s, std::string_view blanks = " \t") {
  const std::size_t a = s.find_first_not_of(blanks);
  if (a == std::string_view::npos) return s.substr(s.size());
  return s.substr(a, s.find_last_not_of(blanks) - a + 1);
}

}  // namespace weavasm

#endif
