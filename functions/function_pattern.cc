#include "functions/function_pattern.h"

#include <algorithm>
#include <numeric>

namespace weavasm {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool contains_folded(std::string_view hay, const std::string& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                     [](char a, char b) { return lower(a) == b; }) != hay.end();
}

// The fewest insertions, deletions and substitutions that make `needle`
// appear somewhere in `hay` (ignoring case).
std::size_t edits_to_find(const std::string& needle, std::string_view hay) {
  std::vector<std::size_t> row(needle.size() + 1), next(needle.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  std::size_t best = row.back();
  for (char h : hay) {
    next[0] = 0;  // a match may begin anywhere
    for (std::size_t i = 1; i <= needle.size(); ++i) {
      const std::size_t same = row[i - 1] + (lower(needle[i - 1]) == lower(h) ? 0 : 1);
      next[i] = std::min({same, row[i] + 1, next[i - 1] + 1});
    }
    row.swap(next);
    best = std::min(best, row.back());
  }
  return best;
}

}  // namespace

bool FunctionPattern::parse(const std::string& text, std::string& error) {
  text_ = text;
  if (!text.empty() && text[0] == '=') {
    kind_ = Kind::exact;
    needle_ = text.substr(1);
    return true;
  }
  if (text.size() >= 2 && text.front() == '/' && text.back() == '/') {
    kind_ = Kind::regex;
    const std::string expression = text.substr(1, text.size() - 2);
    if (expression.empty()) {
      error = "an empty regular expression";
      return false;
    }
    std::unique_ptr<regex_t, RegexFree> r(new regex_t);
    const int code = regcomp(r.get(), expression.c_str(), REG_EXTENDED | REG_NOSUB);
    if (code != 0) {
      char message[256];
      regerror(code, r.get(), message, sizeof message);
      delete r.release();  // nothing was compiled to free
      error = message;
      return false;
    }
    regex_ = std::shared_ptr<regex_t>(r.release(), RegexFree());
    return true;
  }
  kind_ = Kind::substring;
  fold_case_ = std::none_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  needle_ = text;
  return true;
}

bool FunctionPattern::matches(const Function& f) const {
  switch (kind_) {
    case Kind::exact:
      return f.name() == needle_ || f.demangled() == needle_;
    case Kind::regex:
      return regexec(regex_.get(), std::string(f.demangled()).c_str(), 0, nullptr, 0) == 0;
    case Kind::substring:
      return fold_case_ ? contains_folded(f.demangled(), needle_) : f.demangled().find(needle_) != std::string::npos;
  }
  return false;
}

std::vector<std::string> closest_names(const Functions& functions, const std::string& text,
                                       std::size_t n) {
  std::string needle = text;
  if (!needle.empty() && needle[0] == '=') needle.erase(0, 1);
  if (needle.size() >= 2 && needle.front() == '/' && needle.back() == '/') needle = needle.substr(1, needle.size() - 2);
  struct Candidate {
    std::size_t edits, length, index;
  };
  std::vector<Candidate> all;
  all.reserve(functions.size());
  for (std::size_t i = 0; i < functions.size(); ++i)
    all.push_back(Candidate{edits_to_find(needle, functions[i].demangled()), functions[i].demangled().size(), i});
  std::sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) {
    return a.edits != b.edits ? a.edits < b.edits : a.length != b.length ? a.length < b.length : a.index < b.index;
  });
  // Each name once: a listing made of several units may hold one often.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < all.size() && names.size() < n; ++i) {
    const std::string name(functions[all[i].index].demangled());
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

}  // namespace weavasm
