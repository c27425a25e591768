#include "functions/function_pattern.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace weavasm {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool contains_folded(std::string_view hay, const std::string& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                     [](char a, char b) { return lower(a) == b; }) != hay.end();
}

// RE2's reasons, said in terms of what the user wrote.
std::string refusal(const re2::RE2& re) {
  const std::string& arg = re.error_arg();
  switch (re.error_code()) {
    case re2::RE2::ErrorBadEscape:
      if (arg.size() == 2 && arg[0] == '\\' && arg[1] >= '1' && arg[1] <= '9')
        return "backreferences such as " + arg + " are not supported (a pattern must match in linear time)";
      break;
    case re2::RE2::ErrorRepeatSize: {
      // {n,m} with m below n is wrong as written; anything else is too many.
      const std::size_t comma = arg.find(',');
      if (comma != std::string::npos && comma + 2 < arg.size() &&
          std::strtoul(arg.c_str() + comma + 1, nullptr, 10) < std::strtoul(arg.c_str() + 1, nullptr, 10))
        break;
      return re.error() + " (counts go up to 1000, nested counts multiplied together)";
    }
    case re2::RE2::ErrorPatternTooLarge:
      return "the expression is too large (a pattern may use " + std::to_string(pattern_memory >> 20) + " MiB)";
    default:
      break;
  }
  return re.error();
}

// The needle of the closest-names search as bit masks, 64 positions to a
// word (Myers' bit-parallel edit distance): bit i of word w of `eq` for a
// byte says that needle position 64 w + i matches it, case aside.
class NeedleBits {
 public:
  explicit NeedleBits(const std::string& needle)
      : length_(needle.size()), words_((needle.size() + 63) / 64), eq_(256 * words_, 0) {
    for (std::size_t i = 0; i < length_; ++i) {
      const std::uint64_t bit = std::uint64_t{1} << (i % 64);
      const unsigned char c = static_cast<unsigned char>(lower(needle[i]));
      eq_[c * words_ + i / 64] |= bit;
      if (c >= 'a' && c <= 'z') eq_[(c - 'a' + 'A') * words_ + i / 64] |= bit;
    }
  }

  std::size_t length() const { return length_; }

  // The fewest insertions, deletions and substitutions that make the needle
  // appear somewhere in `hay`; once that cannot come to `limit` or fewer,
  // some number above `limit`.
  std::size_t edits_to_find(std::string_view hay, std::size_t limit) const {
    if (length_ == 0) return 0;
    plus_.assign(words_, ~std::uint64_t{0});
    minus_.assign(words_, 0);
    std::uint64_t* plus = plus_.data();
    std::uint64_t* minus = minus_.data();
    const std::size_t last = words_ - 1;
    const unsigned last_bit = static_cast<unsigned>((length_ - 1) % 64);
    std::size_t score = length_, best = length_;
    for (std::size_t j = 0; j < hay.size(); ++j) {
      const std::uint64_t* eq = &eq_[static_cast<unsigned char>(hay[j]) * words_];
      // The top row is all 0 (a match may begin anywhere): no carry in.
      std::uint64_t up = 0, down = 0;
      for (std::size_t w = 0; w < last; ++w) advance(plus[w], minus[w], eq[w], up, down, 63);
      advance(plus[last], minus[last], eq[last], up, down, last_bit);
      score = score + up - down;
      best = std::min(best, score);
      // The last row falls by at most one a column.
      const std::size_t left = hay.size() - j - 1;
      if (best > limit && score > left && score - left > limit) return std::min(best, score - left);
    }
    return best;
  }

 private:
  // One column of one word of the distance table, held as its vertical
  // differences. `up` and `down` (0 or 1) say how the row above the word
  // changed along this column, +1 or -1; on return, how its bottom row
  // (at bit `bottom`) did.
  static void advance(std::uint64_t& plus, std::uint64_t& minus, std::uint64_t eq, std::uint64_t& up,
                      std::uint64_t& down, unsigned bottom) {
    const std::uint64_t xv = eq | minus;
    eq |= down;
    const std::uint64_t xh = (((eq & plus) + plus) ^ plus) | eq;
    std::uint64_t ph = minus | ~(xh | plus);
    std::uint64_t mh = plus & xh;
    const std::uint64_t out_up = (ph >> bottom) & 1, out_down = (mh >> bottom) & 1;
    ph = (ph << 1) | up;
    mh = (mh << 1) | down;
    plus = mh | ~(xv | ph);
    minus = ph & xv;
    up = out_up;
    down = out_down;
  }

  std::size_t length_, words_;
  std::vector<std::uint64_t> eq_;
  mutable std::vector<std::uint64_t> plus_, minus_;  // scratch, one name at a time
};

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
    // egrep's syntax with Perl's classes, on bytes as the C locale has them.
    re2::RE2::Options options;
    options.set_posix_syntax(true);
    options.set_perl_classes(true);
    options.set_word_boundary(true);
    options.set_one_line(true);
    options.set_encoding(re2::RE2::Options::EncodingLatin1);
    options.set_max_mem(static_cast<std::int64_t>(pattern_memory));
    options.set_log_errors(false);
    auto re = std::make_shared<const re2::RE2>(expression, options);
    if (!re->ok()) {
      error = refusal(*re);
      return false;
    }
    regex_ = std::move(re);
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
      return re2::RE2::PartialMatch(re2::StringPiece(f.demangled().data(), f.demangled().size()), *regex_);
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
  if (needle.size() > closest_needle_limit) needle.resize(closest_needle_limit);
  const NeedleBits bits(needle);
  struct Candidate {
    std::size_t edits, length, index;
    bool operator<(const Candidate& o) const {
      return edits != o.edits ? edits < o.edits : length != o.length ? length < o.length : index < o.index;
    }
  };
  // The best n so far, best first, each name once: a listing made of
  // several units may hold one often, and its first is its best.
  std::vector<Candidate> kept;
  for (std::size_t i = 0; i < functions.size() && n > 0; ++i) {
    const std::string_view name = functions[i].demangled();
    const std::size_t limit = kept.size() == n ? kept.back().edits : std::numeric_limits<std::size_t>::max();
    // Every byte of the needle the name lacks room for is an insertion.
    if (bits.length() > name.size() && bits.length() - name.size() > limit) continue;
    const Candidate c{bits.edits_to_find(name, limit), name.size(), i};
    if (kept.size() == n && !(c < kept.back())) continue;
    if (std::any_of(kept.begin(), kept.end(), [&](const Candidate& k) { return functions[k.index].demangled() == name; }))
      continue;
    kept.insert(std::upper_bound(kept.begin(), kept.end(), c), c);
    if (kept.size() > n) kept.pop_back();
  }
  std::vector<std::string> names;
  for (const Candidate& c : kept) names.emplace_back(functions[c.index].demangled());
  return names;
}

}  // namespace weavasm
