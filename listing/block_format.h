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
#include <string_view>

#include "asm/dialect.h"
#include "io/line_reader.h"
#include "source/window_reader.h"

namespace weavasm {

/// Where the two characters that say "backward" stand in a block: after
/// the prefix alone on its line, and the header's prefix.
constexpr std::size_t backward_at = 2 * block_prefix.size() + 1;  // in "#; \n#;   [ "

/// The room a block needs: the name and each row are cut at line_limit
/// characters, and a fixed piece is copied whole, 32 bytes, wherever it
/// ends.
constexpr std::size_t block_max =
    11 + 10 + 5 + line_limit + 7 + WindowRows::most * (7 + line_limit + 1) + 14 + 4 + 32;

/// Writes the block of a mark for line `src_line` of the file `name`, with
/// the rows of its window, at `out` (room for block_max bytes). Returns the
/// end of what it wrote.
char* format_block(char* out, std::string_view name, std::uint32_t src_line, const WindowRows& rows);

}  // namespace weavasm

#endif
