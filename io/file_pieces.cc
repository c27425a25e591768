/*
 * Serves file bytes out of a few cached pieces, reading from the source only when no slot holds
 * the wanted piece.
 */
#include "io/file_pieces.h"

#include <algorithm>

namespace weavasm {

const char* FilePieces::bytes(const SourceText& text, std::int64_t at, std::size_t& n) {
  n = 0;
  if (at < 0 || at >= text.file_size()) return nullptr;  // no such byte: nothing read past the room
  const std::int64_t piece = static_cast<std::int64_t>(piece_);
  // Rounds down to a piece boundary: with 32768-byte pieces, byte 70000 gives 65536.
  const std::int64_t first = at / piece * piece;
  Slot* slot = &slots_[0];
  for (Slot& s : slots_) {
    if (s.text == &text && s.first == first) {
      slot = &s;
      break;
    }
    // Unused slots keep stamp 0 while the clock hands out 1 upwards, so they fill first.
    if (s.used < slot->used) slot = &s;
  }
  if (slot->text != &text || slot->first != first) {
    if (!slot->bytes) slot->bytes.reset(new char[piece_]);
    slot->text = nullptr;  // until it reads whole
    slot->size = static_cast<std::size_t>(std::min(piece, text.file_size() - first));
    text.read_at(first, slot->bytes.get(), slot->size);
    slot->text = &text;
    slot->first = first;
  }
  slot->used = ++clock_;
  n = slot->size - static_cast<std::size_t>(at - first);
  return slot->bytes.get() + (at - first);
}

}  // namespace weavasm
