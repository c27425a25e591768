// FilePieces: the few pieces of sources left in their files
// (SourceText::in_file) that a thread read its last windows from, so that
// windows near each other cost one read between them, not one each.
//
// A piece is `piece` bytes of the file from a multiple of that size (the
// last one shorter); the least recently used of `slots` pieces is the one
// read over.
//
// Thread contract: one thread uses a FilePieces; the texts it reads from
// may be read by other threads meanwhile.
#ifndef WEAVASM_IO_FILE_PIECES_H
#define WEAVASM_IO_FILE_PIECES_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "io/source_text.h"

namespace weavasm {

class FilePieces {
 public:
  static constexpr std::size_t default_piece = std::size_t{32} << 10;
  static constexpr std::size_t slots = 4;

  explicit FilePieces(std::size_t piece = default_piece) : piece_(piece) {}

  /// The bytes of `text`'s file from `at` to the end of the piece that
  /// holds them: sets `n` to how many (0, and null, for a byte past the
  /// file's size). Valid until the next call. Throws as SourceText::read_at
  /// does.
  const char* bytes(const SourceText& text, std::int64_t at, std::size_t& n);

 private:
  struct Slot {
    const SourceText* text = nullptr;
    std::int64_t first = -1;  // the piece's first byte in the file
    std::size_t size = 0;
    std::uint64_t used = 0;
    std::unique_ptr<char[]> bytes;  // made when first read into
  };
  std::size_t piece_;
  std::uint64_t clock_ = 0;
  Slot slots_[slots];
};

}  // namespace weavasm

#endif
