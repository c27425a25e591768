// Counts the words of its input that match a pattern, and prints the most
// frequent: enough of the standard library to pull in its headers.
#include <algorithm>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

std::map<std::string, int> count_words(const std::vector<std::string>& lines, const std::regex& word) {
  std::map<std::string, int> counts;
  for (const std::string& line : lines) {
    for (auto it = std::sregex_iterator(line.begin(), line.end(), word); it != std::sregex_iterator(); ++it)
      ++counts[it->str()];
  }
  return counts;
}

std::vector<std::pair<std::string, int>> most_frequent(const std::map<std::string, int>& counts, std::size_t n) {
  std::vector<std::pair<std::string, int>> all(counts.begin(), counts.end());
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.second > b.second || (a.second == b.second && a.first < b.first); });
  if (all.size() > n) all.resize(n);
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  const std::regex word(argc > 1 ? argv[1] : "[A-Za-z]+");
  std::vector<std::string> lines;
  for (std::string line; std::getline(std::cin, line);) lines.push_back(line);
  for (const auto& [w, n] : most_frequent(count_words(lines, word), 10)) std::cout << n << ' ' << w << '\n';
  return 0;
}
