#include "listing/block_format.h"

#include <cstring>

namespace weavasm {

namespace {

template <std::size_t N>
char* add(char* out, const char (&lit)[N]) {
  std::memcpy(out, lit, N - 1);
  return out + N - 1;
}

// Rows and names are short: copied inline, with overlapping word moves,
// rather than through a call to memcpy for every one.
char* add(char* out, const char* p, std::size_t n) {
  if (n > 32) {
    std::memcpy(out, p, n);
  } else if (n >= 16) {
    char a[16], b[16];
    std::memcpy(a, p, 16);
    std::memcpy(b, p + n - 16, 16);
    std::memcpy(out, a, 16);
    std::memcpy(out + n - 16, b, 16);
  } else if (n >= 8) {
    std::uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + n - 8, 8);
    std::memcpy(out, &a, 8);
    std::memcpy(out + n - 8, &b, 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    std::memcpy(out, &a, 4);
    std::memcpy(out + n - 4, &b, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) out[i] = p[i];
  }
  return out + n;
}

char* put_row(char* out, std::uint64_t cur, std::uint32_t src_line, const char* text, std::size_t len) {
  if (cur == src_line) {
    out = add(out, "#; ===\n#;  0; ");
    out = add(out, text, len);
    return add(out, "\n#; ===\n");
  }
  // The label by distance, from -3 to +3 (the 0 row is the group above).
  static const char labels[2 * context_radius + 1][8] = {"#; -3; ", "#; -2; ", "#; -1; ", "",
                                                         "#; +1; ", "#; +2; ", "#; +3; "};
  static_assert(context_radius == 3, "one label per distance");
  std::memcpy(out, labels[cur + context_radius - src_line], 7);
  out += 7;
  out = add(out, text, len);
  *out++ = '\n';
  return out;
}

}  // namespace

char* format_block(char* out, std::string_view name, std::uint32_t src_line, const WindowRows& rows) {
  out = add(out, "#; \n#;   [ ");
  char digits[10];
  int len = 0;
  for (std::uint32_t v = src_line; v != 0 || len == 0; v /= 10) digits[len++] = static_cast<char>('0' + v % 10);
  for (int i = len; i < 5; ++i) *out++ = '0';
  while (len > 0) *out++ = digits[--len];
  out = add(out, " ] (\"");
  out = add(out, name.data(), name.size() < line_limit ? name.size() : line_limit);
  out = add(out, "\")\n#; \n");
  for (std::size_t i = 0; i < rows.size(); ++i) out = put_row(out, rows.line(i), src_line, rows.text(i), rows.length(i));
  return add(out, "#; \n");
}

}  // namespace weavasm
