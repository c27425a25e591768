// The text of one mark's block of "#; " comment lines.
//
//   #; 
//   #;   [ 00004 ] ("demo.c")      "<<" in place of the two spaces: backward
//   #; 
//   #; -3; ...                     context rows, labelled by their distance
//   #; ===
//   #;  0; ...                     the referenced line
//   #; ===
//   #; +1; ...
//   #; 
//
// format_block always writes two spaces where "<<" may go (at backward_at),
// so a made block can be kept and written for forward and backward marks.
#ifndef WEAVASM_LISTING_BLOCK_FORMAT_H
#define WEAVASM_LISTING_BLOCK_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "io/line_reader.h"
#include "source/window_reader.h"

namespace weavasm {

/// The prefix of every line the tool adds.
constexpr const char* comment_prefix = "#; ";

/// Where the two characters that say "backward" stand in a block.
constexpr std::size_t backward_at = 7;  // in "#; \n#;   [ "

/// A block while it is made. Its size is bounded (the name and each row are
/// cut at line_limit characters), so it is one buffer made once.
class BlockText {
 public:
  static constexpr std::size_t most =
      11 + 10 + 5 + line_limit + 7 + WindowRows::most * (7 + line_limit + 1) + 14 + 4;
  BlockText() : buf_(new char[most]) {}
  void add(const char* p, std::size_t n) {
    std::memcpy(buf_.get() + len_, p, n);
    len_ += n;
  }
  template <std::size_t N>
  void add(const char (&lit)[N]) { add(lit, N - 1); }
  void add(char c) { buf_[len_++] = c; }
  void clear() { len_ = 0; }
  std::string_view text() const { return std::string_view(buf_.get(), len_); }

 private:
  std::unique_ptr<char[]> buf_;
  std::size_t len_ = 0;
};

/// Makes the block of a mark for line `src_line` of the file `name`, with
/// the rows of its window.
void format_block(BlockText& block, std::string_view name, std::uint32_t src_line, const WindowRows& rows);

}  // namespace weavasm

#endif
