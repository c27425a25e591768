// LineCursor: the text of one listing line, a character at a time, as the
// directive rules read it: carriage returns dropped, ending at the line's
// line feed, at the end of the file, or at a NUL.
//
// It reads from memory, or from the listing's descriptor, with positioned
// reads into a small buffer of its own, so that a line of any length (a
// directive line is read whole in dwarf5 mode) costs a fixed amount of
// memory, and reading it does not move any other reader of the file.
//
// Thread contract: one thread uses a cursor; cursors on one descriptor may
// be used from several threads at once.
#ifndef WEAVASM_IO_LINE_CURSOR_H
#define WEAVASM_IO_LINE_CURSOR_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace weavasm {

class LineCursor {
 public:
  /// The text [p, e), without its line feed.
  LineCursor(const char* p, const char* e) : p_(p), e_(e) {
    if (const void* nul = std::memchr(p, '\0', static_cast<std::size_t>(e - p))) e_ = static_cast<const char*>(nul);
    drop_crs();
  }
  /// The line that begins at offset `start` of the file open as `fd`.
  LineCursor(int fd, std::int64_t start);

  /// The next character, or -1 at the end of the text.
  int peek() const { return p_ < e_ ? static_cast<unsigned char>(*p_) : -1; }
  void next() {
    ++p_;
    drop_crs();
  }
  bool at_end() const { return p_ == e_; }

  /// Calls on_piece(std::string_view) for the rest of the text, in pieces
  /// (carriage returns left out), to its end. Each piece is valid only
  /// during its call: the buffer is read into again after it.
  template <class OnPiece>
  void read_rest(OnPiece&& on_piece) {
    while (p_ < e_) {
      const char* cr = static_cast<const char*>(std::memchr(p_, '\r', static_cast<std::size_t>(e_ - p_)));
      const char* const stop = cr ? cr : e_;
      on_piece(std::string_view(p_, static_cast<std::size_t>(stop - p_)));
      p_ = stop;
      drop_crs();
    }
  }

  /// Why reading the file failed (the text then ends there), or 0.
  int error() const { return error_; }

 private:
  static constexpr std::size_t block = 64 * 1024;

  void drop_crs() {
    for (;;) {
      while (p_ < e_ && *p_ == '\r') ++p_;
      if (p_ < e_ || !refill()) return;
    }
  }
  // Reads the next piece of a line in the file; false at its end.
  bool refill();

  const char* p_;
  const char* e_;
  // Reading from a file:
  int fd_ = -1;
  std::int64_t next_at_ = 0;  // offset of the first byte not read yet
  bool ended_ = true;         // the line's end is in memory (or it is not in a file)
  int error_ = 0;
  std::unique_ptr<char[]> buf_;
};

}  // namespace weavasm

#endif
