/*
 * Builds the comment block for one source line by appending to a caller's buffer through a moving
 * end pointer, without allocating or checking room. The fixed text is joined at compile time; at
 * run time format_block writes the header, then put_row adds each window row, framed or labelled
 * by distance.
 */
#include "listing/block_format.h"

#include <cstring>

namespace weavasm {

namespace {

// The fixed pieces of a block, made from the prefix once, at compile time.
struct Piece {
  char text[32] = {};
  std::size_t size = 0;
};
// Runs in constant evaluation, so text longer than 32 characters fails to compile instead of
// overrunning.
constexpr Piece piece(std::string_view a, std::string_view b = {}, std::string_view c = {}, std::string_view d = {},
                      std::string_view e = {}) {
  Piece p{};
  for (std::string_view s : {a, b, c, d, e})
    for (char ch : s) p.text[p.size++] = ch;
  return p;
}
constexpr Piece block_open = piece(block_prefix, "\n", block_prefix, "  [ ");
constexpr Piece header_close = piece(" ] (\"");
constexpr Piece name_close = piece("\")\n", block_prefix, "\n");
constexpr Piece line_open = piece(block_prefix, "===\n", block_prefix, " 0; ");
constexpr Piece line_close = piece("\n", block_prefix, "===\n");
constexpr Piece block_close = piece(block_prefix, "\n");
// The label by distance, from -3 to +3 (the 0 row is the group above).
constexpr Piece row_labels[] = {piece(block_prefix, "-3; "), piece(block_prefix, "-2; "), piece(block_prefix, "-1; "),
                                piece(""),                   piece(block_prefix, "+1; "), piece(block_prefix, "+2; "),
                                piece(block_prefix, "+3; ")};
static_assert(backward_at == block_open.size - 4, "\"<<\" stands where the header's first two spaces do");

// Bytes past p.size are zeros that the next append overwrites, so pieces must be written front to
// back, never before text already placed.
char* add(char* out, const Piece& p) {
  std::memcpy(out, p.text, sizeof p.text);  // a whole piece: fixed size, no call
  return out + p.size;
}

// Rows and names are short: copied inline, with overlapping word moves,
// rather than through a call to memcpy for every one (or to this).
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline char* add(char* out, const char* p, std::size_t n) {
  if (n > 32) {
    std::memcpy(out, p, n);
  } else if (n >= 16) {
    // The two moves overlap to cover each length without a loop: for n = 20 they write bytes 0-15
    // and 4-19.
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
    out = add(out, line_open);
    out = add(out, text, len);
    return add(out, line_close);
  }
  static_assert(context_radius == 3, "one label per distance");
  out = add(out, row_labels[cur + context_radius - src_line]);
  out = add(out, text, len);
  *out++ = '\n';
  return out;
}

}  // namespace

char* format_block(char* out, std::string_view name, std::uint32_t src_line, const WindowRows& rows) {
  out = add(out, block_open);
  char digits[10];
  int len = 0;
  for (std::uint32_t v = src_line; v != 0 || len == 0; v /= 10) digits[len++] = static_cast<char>('0' + v % 10);
  for (int i = len; i < 5; ++i) *out++ = '0';
  while (len > 0) *out++ = digits[--len];
  out = add(out, header_close);
  // Only the name is cut here; block_max relies on row lengths already being within line_limit.
  out = add(out, name.data(), name.size() < line_limit ? name.size() : line_limit);
  out = add(out, name_close);
  for (std::size_t i = 0; i < rows.size(); ++i) out = put_row(out, rows.line(i), src_line, rows.text(i), rows.length(i));
  // Annotator::add_note steps back over exactly this closing line to insert a note.
  return add(out, block_close);
}

}  // namespace weavasm
