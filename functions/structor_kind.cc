#include "functions/structor_kind.h"

#include <cstddef>

namespace weavasm {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// A reader of the mangled name, which gives up (ok = false) on whatever it
// does not know: a kind is then not shown, never a wrong one.
struct Reader {
  std::string_view s;
  std::size_t i = 0;
  bool ok = true;

  bool more() const { return ok && i < s.size(); }
  char peek(std::size_t k = 0) const { return i + k < s.size() ? s[i + k] : '\0'; }

  // <source-name> ::= <length> <identifier>
  void source_name() {
    std::size_t n = 0;
    if (!digit(peek())) {
      ok = false;
      return;
    }
    while (digit(peek())) {
      n = n * 10 + static_cast<std::size_t>(peek() - '0');
      if (n > s.size()) {
        ok = false;
        return;
      }
      ++i;
    }
    if (i + n > s.size()) ok = false;
    i += n;
  }

  void to_underscore() {
    while (more() && peek() != '_') ++i;
    if (!more()) ok = false;
    ++i;
  }

  // A substitution: St, Sa, ... or S_ and S<seq-id>_.
  void substitution() {
    ++i;
    const char c = peek();
    if (c == 't' || c == 'a' || c == 'b' || c == 's' || c == 'i' || c == 'o' || c == 'd') ++i;
    else to_underscore();
  }

  // Anything up to the 'E' that closes what was just opened: names by their
  // lengths, literals to their end, nested groups by their openers.
  void to_close() {
    int depth = 1;
    while (more()) {
      const char c = peek();
      if (digit(c)) {
        source_name();
      } else if (c == 'L') {
        // A literal: its value's digits are no name's length.
        ++i;
        if (peek() == '_' && peek(1) == 'Z') {
          i += 2;
          ++depth;
          continue;
        }
        while (more() && peek() != 'E') ++i;
        ++i;
      } else if (c == 'S') {
        substitution();
      } else if (c == 'T') {
        to_underscore();
      } else if (c == 'I' || c == 'N' || c == 'X' || c == 'J' || c == 'F' || c == 'Z') {
        ++i;
        ++depth;
      } else if (c == 'D' && (peek(1) == 't' || peek(1) == 'T')) {
        i += 2;
        ++depth;
      } else if (c == 'E') {
        ++i;
        if (--depth == 0) return;
      } else {
        ++i;
      }
    }
    ok = false;
  }
};

}  // namespace

std::string_view structor_kind(std::string_view mangled) {
  if (mangled.substr(0, 3) != "_ZN") return std::string_view();
  Reader r{mangled, 3};
  while (r.peek() == 'r' || r.peek() == 'V' || r.peek() == 'K' || r.peek() == 'R' || r.peek() == 'O') ++r.i;
  while (r.more()) {
    const char c = r.peek();
    if (digit(c)) {
      r.source_name();
      while (r.ok && r.peek() == 'B') {  // an ABI tag
        ++r.i;
        r.source_name();
      }
    } else if (c == 'S') {
      r.substitution();
    } else if (c == 'T') {
      r.to_underscore();
    } else if (c == 'I') {
      ++r.i;
      r.to_close();
    } else if (c == 'C') {
      if (r.peek(1) == '1') return "complete";
      if (r.peek(1) == '2') return "base";
      if (r.peek(1) == '3') return "allocating";
      if (r.peek(1) == 'I' && r.peek(2) == '1') return "complete inheriting";
      if (r.peek(1) == 'I' && r.peek(2) == '2') return "base inheriting";
      return std::string_view();
    } else if (c == 'D') {
      if (r.peek(1) == '0') return "deleting";
      if (r.peek(1) == '1') return "complete";
      if (r.peek(1) == '2') return "base";
      return std::string_view();
    } else {
      return std::string_view();  // the name's end, or what this does not read
    }
  }
  return std::string_view();
}

}  // namespace weavasm
