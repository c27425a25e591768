// TextArena: short texts kept for a whole run (the names of a listing's
// functions, symbols and sections), a few bytes each, in large blocks.
//
// A listing names millions of symbols; a std::string for each costs its
// 32 bytes and a heap block besides. Here a text costs its own bytes: it is
// copied to the end of the current block, and blocks never move, so the
// views returned stay valid as long as the arena. A text longer than a block
// gets a block of its own.
//
// Thread contract: one thread adds; once it is done, any number may read
// the texts.
#ifndef WEAVASM_IO_TEXT_ARENA_H
#define WEAVASM_IO_TEXT_ARENA_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace weavasm {

class TextArena {
 public:
  TextArena() = default;
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;

  /// A copy of `text` that lives as long as the arena.
  std::string_view add(std::string_view text) { return add(text, std::string_view()); }

  /// `a` and then `b`, side by side, as one text: a view of the whole.
  std::string_view add(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() + b.size();
    if (n == 0) return std::string_view();
    char* at;
    if (n > block_size / 4) {
      // A long text has a block of its own; the current one stays current.
      blocks_.emplace_back(new char[n]);
      capacity_ += n;
      at = blocks_.back().get();
    } else {
      if (n > static_cast<std::size_t>(end_ - next_)) {
        blocks_.emplace_back(new char[block_size]);
        capacity_ += block_size;
        next_ = blocks_.back().get();
        end_ = next_ + block_size;
      }
      at = next_;
      next_ += n;
    }
    if (!a.empty()) std::memcpy(at, a.data(), a.size());
    if (!b.empty()) std::memcpy(at + a.size(), b.data(), b.size());
    return std::string_view(at, n);
  }

  /// The bytes the blocks take.
  std::size_t capacity() const { return capacity_; }

 private:
  static constexpr std::size_t block_size = 64 * 1024;

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t capacity_ = 0;
};

}  // namespace weavasm

#endif
