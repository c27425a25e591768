// Pass 1, a chunk at a time: finding the directive lines of a stretch of the
// listing, and then applying the rules to them in listing order.
//
// The listing is cut into chunks of a fixed size, at any byte. A chunk's
// scan counts its line feeds and lists the directive lines that begin in it
// (a line that begins in the previous chunk is that chunk's), most `.loc`
// lines with their two numbers read where they stand. Of a line that runs
// past the chunk's end only its head is read, from the file; in dwarf5 mode
// a directive line of that kind is read whole later, by the rules. Scans of
// different chunks are independent: each needs only the listing.
//
// resolve_chunk then applies the rules (directive_scanner.h) to a chunk's
// lines, given the number of the chunk's first line: chunks must be
// resolved in order, each after all before it, so that line numbers,
// diagnostics and the directive index come out as one pass over the
// listing would make them.
//
// Thread contract: scan_chunk may run on any thread, each call with its own
// ChunkScan; resolve_chunk runs on the one thread that owns the LineScanner.
#ifndef WEAVASM_INDEX_CHUNK_SCANNER_H
#define WEAVASM_INDEX_CHUNK_SCANNER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "index/directive_scanner.h"
#include "io/buffer.h"
#include "io/listing_file.h"

namespace weavasm {

/// What one chunk of the listing holds for pass 1. Reused from chunk to
/// chunk: scan_chunk refills it. Each begins a cache line of its own: the
/// ones side by side in a loop's slots are filled by different threads.
struct alignas(64) ChunkScan {
  /// The line feeds in the chunk.
  std::uint64_t line_feeds = 0;

  /// A `.loc` line read where it stands, with its two numbers: nearly
  /// every directive line of a listing, so kept small.
  struct Loc {
    /// The line feeds in the chunk before the line.
    std::uint32_t line;
    /// Where the line begins in `bytes`.
    std::uint32_t begin;
    std::uint32_t file_number;
    std::uint32_t src_line;
  };
  std::vector<Loc> locs;

  /// Any other line that may hold a directive, begun in the chunk.
  struct Find {
    /// The line feeds in the chunk before the line.
    std::uint32_t line;
    /// The line as it stands in `bytes`: [begin, end), without its line
    /// feed (for a `.loc` read in place, cut at line_limit characters).
    std::uint32_t begin;
    std::uint32_t end;
    /// A `.loc` read in place: how many numbers it has (0 or 1); -1 when the
    /// rules read the line themselves.
    std::int8_t numbers;
    /// The line runs past the chunk: its head is `tail`.
    bool is_tail;
  };
  std::vector<Find> finds;

  /// The chunk's bytes; `base` is where the chunk begins in them (the byte
  /// before it, when there is one, just before).
  Buffer bytes;
  std::size_t capacity = 0;
  std::size_t base = 0;

  /// Whether the chunk's first byte begins a line (else that line is the
  /// previous chunk's).
  bool starts_line = true;

  /// The head of the line that begins in the chunk and runs past it (or to
  /// the end of the file), as the line reader stores it, when there is one;
  /// whether the head is the whole line; and where the line begins in the
  /// listing.
  bool has_tail = false;
  std::string tail;
  bool tail_whole = false;
  std::int64_t tail_start = 0;
};

/// Scans the chunk of `listing` of `size` bytes at `offset`. Throws
/// Failure(name, why) when the listing cannot be read, or reads short (it
/// changed).
void scan_chunk(const ListingFile& listing, std::int64_t offset, std::size_t size, const ScanOptions& options,
                ChunkScan& out);

/// Appends the names of the `.file N "NAME"` lines a chunk's scan found
/// whole in the chunk (none in dwarf5 mode, whose names the rules decode),
/// as they stand between the quotes.
void add_file_names(const ChunkScan& scan, const ScanOptions& options, std::vector<std::string>& names);

/// Applies the rules to the chunk's lines; the chunk's first line is line
/// `first_line` of the listing. `line_buf` holds line_limit + 1 characters.
void resolve_chunk(LineScanner& scanner, const ChunkScan& scan, const ListingFile& listing, std::uint64_t first_line,
                   char* line_buf);

}  // namespace weavasm

#endif
