// The annotated listing, a chunk at a time.
//
// The output is the listing copied (every line whole, however long, NUL
// bytes included; only carriage returns are dropped), with, right after each
// line that pass 1 recorded as a LocMark, that mark's block of "#; " comment
// lines (block_format.h), and after each C++ label line (--demangle) a
// comment with its demangled name. Every output line ends with a line feed:
// the listing's last line, empty when the listing ends with a line feed,
// gets one too.
//
// The listing is cut into the same chunks as pass 1 cut it. emit_chunk
// makes the output of one chunk, with the blocks that follow the line feeds
// in it; emit_end the rest: the last line's line feed and what follows the
// last line. Written in order, they are the whole output. Chunks are
// independent: each reads only the listing and the finished index.
//
// Thread contract: emit_chunk may run on any thread, each call with its own
// BlockMaker and output; the index is only read.
#ifndef WEAVASM_LISTING_LISTING_WRITER_H
#define WEAVASM_LISTING_LISTING_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "asm/dialect.h"
#include "index/source_table.h"
#include "io/buffer.h"
#include "io/listing_file.h"
#include "listing/block_maker.h"

namespace weavasm {

/// Lines a mark's block gets before its closing line (the compiler's
/// remarks on its source line): whole "#; " lines, each with its line feed.
struct MarkNote {
  std::size_t mark;  // in DirectiveIndex::loc_marks
  std::string lines;
};

struct ListingOptions {
  /// The listing's syntax (its markers around inline assembly).
  const Dialect* dialect = &x86_dialect();
  /// No block for a mark that names the file and line of the block written
  /// last (the blocks that remain are unchanged).
  bool no_repeat = false;
  /// The lines a block shows on each side of the referenced one (0 to 3).
  std::uint32_t context = 3;
  /// Each block and comment between "#APP" and "#NO_APP" lines: a listing
  /// that begins with #NO_APP has the assembler's scrubbing off, and its
  /// comment lines would be read as code.
  bool app_wrap = false;
  /// Notes for some marks' blocks, in mark order; none when null.
  const std::vector<MarkNote>* notes = nullptr;
};

/// A chunk as pass 1 read it: where it is, and its line feeds.
struct ChunkPlace {
  std::int64_t offset = 0;
  std::size_t size = 0;
  /// Line feeds before the chunk, and in it.
  std::uint64_t lines_before = 0;
  std::uint64_t line_feeds = 0;
};

/// What one chunk's output needs besides its place: its input bytes and
/// its output, kept from chunk to chunk. Each begins a cache line of its
/// own: the ones side by side in a loop's slots are filled by different
/// threads.
struct alignas(64) ChunkOutput {
  Buffer input;
  std::size_t input_capacity = 0;
  GrowBuffer text;
};

/// Makes the output of one chunk into out.text. Throws Failure(name, why)
/// when the listing cannot be read, or no longer holds what pass 1 read
/// there (its size, its line feeds).
void emit_chunk(const ListingFile& listing, const ChunkPlace& chunk, const DirectiveIndex& index,
                const ListingOptions& options, BlockMaker& maker, ChunkOutput& out);

/// What follows the last chunk: the last line's line feed, then the block
/// or comment of that line when it has one. `lines` is the listing's line
/// count (its line feeds and one).
void emit_end(std::uint64_t lines, const DirectiveIndex& index, const ListingOptions& options, BlockMaker& maker,
              GrowBuffer& out);

}  // namespace weavasm

#endif
