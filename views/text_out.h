// TextOut: the views' text, put to an OutputFile a piece at a time, with the
// few formats they need (numbers right-aligned, shares as percentages).
//
// Thread contract: one thread uses it.
#ifndef WEAVASM_VIEWS_TEXT_OUT_H
#define WEAVASM_VIEWS_TEXT_OUT_H

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "functions/listing_model.h"
#include "index/source_table.h"
#include "io/output_file.h"
#include "io/text.h"

namespace weavasm {

class TextOut {
 public:
  explicit TextOut(OutputFile& out) : out_(out) {}

  TextOut& operator<<(std::string_view s) {
    out_.put(s.data(), s.size());
    return *this;
  }
  TextOut& operator<<(char c) {
    out_.put(&c, 1);
    return *this;
  }
  TextOut& operator<<(std::uint64_t n) {
    char digits[24];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, n);
    out_.put(digits, static_cast<std::size_t>(r.ptr - digits));
    return *this;
  }
  /// `n` right-aligned in `width` columns.
  void right(std::uint64_t n, std::size_t width) {
    for (std::size_t w = digits(n); w < width; ++w) *this << ' ';
    *this << n;
  }
  /// `s` left-aligned in `width` columns.
  void left(std::string_view s, std::size_t width) {
    *this << s;
    for (std::size_t w = s.size(); w < width; ++w) *this << ' ';
  }
  /// part / whole as "12.5%", right-aligned in 6 columns unless `bare`.
  void percent(std::uint64_t part, std::uint64_t whole, bool bare = false) {
    char text[16];
    const double share = whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
    const int len = std::snprintf(text, sizeof text, bare ? "%.1f%%" : "%5.1f%%", share);
    out_.put(text, static_cast<std::size_t>(len));
  }

  static std::size_t digits(std::uint64_t n) {
    std::size_t d = 1;
    for (; n >= 10; n /= 10) ++d;
    return d;
  }

 private:
  OutputFile& out_;
};

/// "FILE:LINE" of a source line, "??:0" for none.
inline std::string source_place(const DirectiveIndex& index, const SourceKey& key) {
  if (key.line == 0) return "??:0";
  return index.source_files[key.file].name + ":" + std::to_string(key.line);
}


/// A function's name as the views show it.
inline std::string_view shown_name(const Function& f, bool demangle) { return demangle ? f.demangled() : f.name(); }

}  // namespace weavasm

#endif
