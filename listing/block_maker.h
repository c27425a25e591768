// BlockMaker: makes marks' blocks, keeping recent ones.
//
// The same source line is annotated again and again (loops, inlined
// functions, consecutive marks of one statement), and its block is always
// the same: recent ones are kept in a fixed table of slots and not made
// again. Memory stays bounded: a slot keeps at most slot_bytes_max.
//
// Thread contract: a maker is used by one thread at a time; each thread that
// makes blocks has one of its own. The index and the sources are only read.
#ifndef WEAVASM_LISTING_BLOCK_MAKER_H
#define WEAVASM_LISTING_BLOCK_MAKER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "index/source_table.h"
#include "io/prefetch.h"
#include "source/window_reader.h"

namespace weavasm {

// A cache line of its own: makers side by side belong to different threads.
class alignas(64) BlockMaker {
 public:
  /// Makes blocks of `index`'s marks once its sources are read, with
  /// windows of `radius` lines on each side; `places` are its records'
  /// (window_places), shared by the makers of a run and outliving them.
  BlockMaker(const DirectiveIndex& index, std::uint32_t radius, const std::vector<WindowPlace>& places);

  /// Writes the block of `mark` at `out` (room for block_max bytes), with two
  /// spaces where "<<" goes, and returns its end.
  char* make(const LocMark& mark, char* out);

  /// Hints that `mark`'s block will be made soon: its file's record, then
  /// the parts of its window (see prefetch_window), each later call asking
  /// for the next.
  void prefetch_record(const LocMark& mark) const { weavasm::prefetch(&places_[mark.file_index]); }
  void prefetch(const LocMark& mark, WindowPart part) const {
    const WindowPlace& place = places_[mark.file_index];
    if (place.text) prefetch_window(place, mark.src_line, radius_, part);
    else prefetch_window(index_.source_files[mark.file_index], mark.src_line, radius_, part);
  }

 private:
  static constexpr std::size_t slot_count = 256;  // a power of two
  static constexpr std::size_t slot_bytes_max = 1024;
  // A slot's key is the file's index and the line; no record has this index.
  static constexpr std::uint64_t no_key = ~std::uint64_t{0};

  bool worth_keeping();

  const DirectiveIndex& index_;
  std::uint32_t radius_;
  const std::vector<WindowPlace>& places_;
  std::vector<std::uint64_t> keys_;  // apart from the blocks: one cache line holds eight
  // Slot i's block is the first sizes_[i] bytes at store_ + i * slot_bytes_max:
  // made once, so that keeping a block never allocates (threads share
  // malloc's one arena).
  std::unique_ptr<char[]> store_;
  std::vector<std::uint16_t> sizes_;
  WindowRows rows_;
  std::uint32_t hits_ = 0;
  std::uint32_t misses_ = 0;
};

}  // namespace weavasm

#endif
