/*
 * Reads the record in blocks, cuts them into lines and turns lines of the remark form into entries
 * of a piece, which goes to the set when full and once more at the end. A block's unfinished last
 * line moves to the buffer's front, where the next read completes it. An error can follow earlier
 * appends, so the set may then hold part of the record.
 */
#include "remarks/text_record.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace weavasm {

namespace {

constexpr std::size_t block = 256 * 1024;
// Remarks are handed to the set in pieces of this many.
constexpr std::size_t piece_entries = 64 * 1024;

bool digits(std::string_view s, std::uint32_t& out) {
  // Ten digits are enough for UINT32_MAX and cannot overflow v, so one range check after the loop
  // suffices: 4294967296 is refused.
  if (s.empty() || s.size() > 10) return false;
  std::uint64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > UINT32_MAX) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

/// FILE:LINE or FILE:LINE:COLUMN.
bool place(std::string_view head, std::string_view& file, std::uint32_t& line, std::uint32_t& column) {
  const std::size_t last = head.rfind(':');
  if (last == std::string_view::npos || last == 0) return false;
  std::uint32_t a;
  if (!digits(head.substr(last + 1), a)) return false;
  const std::string_view rest = head.substr(0, last);
  const std::size_t before = rest.rfind(':');
  std::uint32_t b;
  if (before != std::string_view::npos && before > 0 && digits(rest.substr(before + 1), b)) {
    file = rest.substr(0, before);
    line = b;
    column = a;
  } else {
    file = rest;
    line = a;
    column = 0;
  }
  return true;
}

}  // namespace

bool read_text_line(std::string_view line, RemarkPiece& piece, std::string& scratch) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  static const struct {
    std::string_view word;
    RemarkKind kind;
  } kinds[] = {{"optimized:", RemarkKind::passed}, {"missed:", RemarkKind::missed}, {"note:", RemarkKind::analysis}};
  // Tries each ": " from the left; the first with a place before it and a kind after it wins, so a
  // later "note:" stays part of the message.
  for (std::size_t at = line.find(": "); at != std::string_view::npos; at = line.find(": ", at + 1)) {
    const std::string_view after = line.substr(at + 2);
    for (const auto& k : kinds) {
      if (after.compare(0, k.word.size(), k.word) != 0) continue;
      if (after.size() > k.word.size() && after[k.word.size()] != ' ') continue;
      RemarkPiece::Entry e;
      std::string_view file;
      if (!place(line.substr(0, at), file, e.line, e.column)) continue;
      e.kind = k.kind;
      e.file = piece.text(file);
      scratch.assign(after.substr(k.word.size()));
      one_line(scratch);
      e.message = piece.text(scratch);
      piece.entries.push_back(e);
      return true;
    }
  }
  return false;
}

std::optional<RecordError> read_text_record(const RecordInput& input, RemarkSet& set) {
  RemarkPiece piece;
  std::string scratch;
  std::vector<char> buf;
  std::optional<RecordError> error;
  std::int64_t offset = 0;
  std::uint64_t line_no = 1;
  std::size_t held = 0;  // bytes of a line not yet ended, at buf's start
  bool any_text = false, any_remark = false;
  for (;;) {
    buf.resize(held + block);
    const std::size_t got = input.read_at(offset, buf.data() + held, block, error);
    if (error) return error;
    offset += static_cast<std::int64_t>(got);
    const bool last = got == 0;
    const std::size_t have = held + got;
    const char* p = buf.data();
    const char* e = p + have;
    // Only the new bytes are searched, as the held ones passed already; line_no is the line at the
    // buffer's start.
    if (const void* nul = std::memchr(p + held, '\0', got)) {
      RecordError err = input.error("a NUL byte: not a text record");
      err.line = line_no + static_cast<std::uint64_t>(std::count(p, static_cast<const char*>(nul), '\n'));
      return err;
    }
    for (;;) {
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)));
      // A line without a line feed waits for more input, unless a read of zero bytes showed the
      // end.
      if (!lf && !(last && p < e)) break;
      const char* end = lf ? lf : e;
      const std::string_view text(p, static_cast<std::size_t>(end - p));
      if (!any_text && text.find_first_not_of(" \t\r\v\f") != std::string_view::npos) any_text = true;
      if (read_text_line(text, piece, scratch)) any_remark = true;
      if (piece.entries.size() >= piece_entries) {
        set.append(piece);
        piece.clear();
      }
      p = lf ? lf + 1 : e;
      ++line_no;
    }
    if (last) break;
    held = static_cast<std::size_t>(e - p);
    std::memmove(buf.data(), p, held);
  }
  // The flag is needed because the piece may just have been emptied into the set. Blank input is
  // no error.
  if (any_text && !any_remark) return input.error("no line of the form FILE:LINE:COLUMN: KIND: MESSAGE");
  set.append(piece);
  return std::nullopt;
}

}  // namespace weavasm
