// The check that no input line is lost, shared by the property test and the
// fuzz target: a listing's lines (a final line feed gives one more, empty,
// line) with carriage returns dropped, leaving out the lines that begin with
// the tool's comment prefix "#; ". `unwrapped`: for a run that puts its blocks
// between #APP and #NO_APP, also an "#APP" line just before such a line and a
// "#NO_APP" line just after one (leaving them out of the input as well keeps
// the two sides alike: the tool adds nothing between the lines it leaves).
#ifndef WEAVASM_TESTS_KEPT_LINES_H
#define WEAVASM_TESTS_KEPT_LINES_H

#include <string>
#include <utility>
#include <vector>

namespace weavasm {
namespace testing {

inline std::vector<std::string> kept_lines(const std::string& text, bool unwrapped = false) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') lines.emplace_back();
    else lines.back() += c;
  }
  const auto ours = [&](std::size_t i) { return i < lines.size() && lines[i].compare(0, 3, "#; ") == 0; };
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (ours(i)) continue;
    if (unwrapped && lines[i] == "#APP" && ours(i + 1)) continue;
    if (unwrapped && lines[i] == "#NO_APP" && i > 0 && ours(i - 1)) continue;
    kept.push_back(lines[i]);
  }
  return kept;
}

}  // namespace testing
}  // namespace weavasm

#endif
