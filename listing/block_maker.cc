#include "listing/block_maker.h"

#include <cstring>

#include "listing/block_format.h"

namespace weavasm {

BlockMaker::BlockMaker(const DirectiveIndex& index, std::uint32_t radius, const std::vector<WindowPlace>& places)
    : index_(index), radius_(radius), places_(places), keys_(slot_count, no_key),
      store_(new char[slot_count * slot_bytes_max]), sizes_(slot_count, 0) {}

// Keeping a block costs a copy, wasted where blocks hardly repeat (marks all
// over a large file): then only one in eight is kept, enough to see when
// repeats come back. The counts fade, so the choice follows the listing.
bool BlockMaker::worth_keeping() {
  if (++misses_ == 1u << 16) {
    misses_ >>= 1;
    hits_ >>= 1;
  }
  return hits_ * 8 >= misses_ || (misses_ & 7) == 0;
}

char* BlockMaker::make(const LocMark& mark, char* out) {
  const std::uint32_t h = mark.file_index * 0x9e3779b1u + mark.src_line * 0x85ebca6bu;
  const std::size_t slot = (h ^ (h >> 15)) & (slot_count - 1);
  const std::uint64_t key = std::uint64_t{mark.file_index} << 32 | mark.src_line;
  char* const kept = store_.get() + slot * slot_bytes_max;
  if (keys_[slot] == key) {
    ++hits_;
    std::memcpy(out, kept, sizes_[slot]);
    return out + sizes_[slot];
  }
  const WindowPlace& place = places_[mark.file_index];
  if (!read_window_at(place, mark.src_line, radius_, rows_))
    read_window(index_.source_files[mark.file_index], mark.src_line, radius_, rows_);
  char* const end = format_block(out, place.name, mark.src_line, rows_);
  const std::size_t size = static_cast<std::size_t>(end - out);
  if (size <= slot_bytes_max && worth_keeping()) {
    keys_[slot] = key;
    std::memcpy(kept, out, size);
    sizes_[slot] = static_cast<std::uint16_t>(size);
  }
  return end;
}

}  // namespace weavasm
