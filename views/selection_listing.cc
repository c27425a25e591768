#include "views/selection_listing.h"

#include "io/listing_lines.h"
#include "listing/block_maker.h"

namespace weavasm {

std::string selection_title(const std::string& name) {
  return "# A selection of the functions of " + name + ": it may not assemble.\n";
}

void write_selection(const ListingFile& listing, std::uint64_t lines, const DirectiveIndex& index,
                     const std::vector<LineRange>& ranges, const ListingOptions& options, OutputFile& out) {
  const std::string title = selection_title(listing.name());
  out.put(title.data(), title.size());
  BlockMaker maker(index, options.context);
  ChunkOutput chunk;
  const std::string* section = nullptr;
  for (const LineRange& r : ranges) {
    if (r.section && !r.section->empty() && (!section || *section != *r.section)) {
      out.put(r.section->data(), r.section->size());
      out.put("\n", 1);
      section = r.section;
    }
    const std::uint64_t count = r.last - r.first + 1;
    // The listing's last line has no line feed: what follows it is the end's.
    const bool at_end = r.last == lines;
    const ChunkPlace place{r.offset, static_cast<std::size_t>(span_of_lines(listing, r.offset, count)), r.first - 1,
                           at_end ? count - 1 : count};
    emit_chunk(listing, place, index, options, maker, chunk);
    out.put(chunk.text.data(), chunk.text.size());
    if (at_end) {
      GrowBuffer end;
      emit_end(lines, index, options, maker, end);
      out.put(end.data(), end.size());
    }
  }
}

}  // namespace weavasm
