// The check that no input line is lost, shared by the property test and the
// fuzz target: a listing's lines (a final line feed gives one more, empty,
// line) with carriage returns dropped, leaving out the lines that begin with
// the tool's comment prefix "#; ".
#ifndef WEAVASM_TESTS_KEPT_LINES_H
#define WEAVASM_TESTS_KEPT_LINES_H

#include <string>
#include <utility>
#include <vector>

namespace weavasm {
namespace testing {

inline std::vector<std::string> kept_lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') lines.emplace_back();
    else lines.back() += c;
  }
  std::vector<std::string> kept;
  for (std::string& l : lines)
    if (l.compare(0, 3, "#; ") != 0) kept.push_back(std::move(l));
  return kept;
}

}  // namespace testing
}  // namespace weavasm

#endif
