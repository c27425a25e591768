// Choosing functions by name, for --function.
//
// A pattern is one of three kinds:
//   =NAME   the name exactly, as written (mangled) or as c++filt shows it;
//   /RE/    a POSIX extended regular expression, found anywhere in the
//           demangled name;
//   TEXT    a substring of the demangled name, ignoring case when TEXT
//           has no upper-case letter.
// Commas and parentheses are part of a name, never separators.
//
// Thread contract: a pattern is made on one thread; matches() may then be
// called from any number of threads.
#ifndef WEAVASM_FUNCTIONS_FUNCTION_PATTERN_H
#define WEAVASM_FUNCTIONS_FUNCTION_PATTERN_H

#include <regex.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "functions/listing_model.h"

namespace weavasm {

class FunctionPattern {
 public:
  /// Reads `text`. False, with `error` set, when it is a regular expression
  /// that does not compile (or is empty).
  bool parse(const std::string& text, std::string& error);

  bool matches(const Function& f) const;
  const std::string& text() const { return text_; }

 private:
  enum class Kind { exact, regex, substring };
  struct RegexFree {
    void operator()(regex_t* r) const {
      regfree(r);
      delete r;
    }
  };
  Kind kind_ = Kind::substring;
  std::string text_;
  std::string needle_;  // the exact name, or the substring (lower case when case is ignored)
  bool fold_case_ = false;
  std::shared_ptr<regex_t> regex_;
};

/// Up to `n` distinct names of `functions` (demangled) closest to `text`: by the
/// fewest edits that make `text` appear in the name, then the shorter name,
/// then listing order.
std::vector<std::string> closest_names(const Functions& functions, const std::string& text,
                                       std::size_t n);

}  // namespace weavasm

#endif
