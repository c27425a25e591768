// Choosing functions by name, for --function.
//
// A pattern is one of three kinds:
//   =NAME   the name exactly, as written (mangled) or as c++filt shows it;
//   /RE/    an extended regular expression (POSIX egrep syntax, as RE2
//           reads it, with \d \s \w \b and their negations), found anywhere
//           in the demangled name, byte by byte and with case. It runs in
//           time linear in the name: backreferences are refused, and so
//           are repetition counts above 1000 and expressions too large
//           for pattern_memory;
//   TEXT    a substring of the demangled name, ignoring case when TEXT
//           has no upper-case letter.
// Commas and parentheses are part of a name, never separators.
//
// Thread contract: a pattern is made on one thread; matches() may then be
// called from any number of threads (RE2 locks its own caches).
#ifndef WEAVASM_FUNCTIONS_FUNCTION_PATTERN_H
#define WEAVASM_FUNCTIONS_FUNCTION_PATTERN_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "functions/listing_model.h"

namespace re2 {
class RE2;
}

namespace weavasm {

/// The most memory one regular expression may use, compiled program and
/// matching caches together.
constexpr std::size_t pattern_memory = std::size_t{8} << 20;

class FunctionPattern {
 public:
  /// Reads `text`. False, with `error` set, when it is a regular expression
  /// that does not compile (or is empty, or uses what is refused).
  bool parse(const std::string& text, std::string& error);

  bool matches(const Function& f) const;
  const std::string& text() const { return text_; }

 private:
  enum class Kind { exact, regex, substring };
  Kind kind_ = Kind::substring;
  std::string text_;
  std::string needle_;  // the exact name, or the substring (lower case when case is ignored)
  bool fold_case_ = false;
  std::shared_ptr<const re2::RE2> regex_;
};

/// How much of a pattern the closest-names search compares: a longer one
/// is cut to this many bytes, so the search stays linear in the names.
constexpr std::size_t closest_needle_limit = 256;

/// Up to `n` distinct names of `functions` (demangled) closest to `text`
/// (its first closest_needle_limit bytes): by the fewest edits that make the
/// text appear in the name, ignoring case, then the shorter name, then
/// listing order.
std::vector<std::string> closest_names(const Functions& functions, const std::string& text,
                                       std::size_t n);

}  // namespace weavasm

#endif
