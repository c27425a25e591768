#include "views/selection_listing.h"

#include <algorithm>
#include <string>
#include <vector>

#include "io/failure.h"
#include "io/line_scan.h"
#include "io/listing_lines.h"
#include "listing/block_maker.h"
#include "views/text_style.h"

namespace weavasm {

std::string selection_title(const std::string& name) {
  return "# A selection of the functions of " + name + ": it may not assemble.\n";
}

namespace {

// Where the selection's text goes: straight on, or through the colours.
class SelectionOut {
 public:
  SelectionOut(OutputFile& out, const Dialect& dialect, bool color) : out_(out), styled_(out, dialect), color_(color) {}
  void put(const char* p, std::size_t n) {
    if (color_) styled_.put(p, n);
    else out_.put(p, n);
  }
  void finish() {
    if (color_) styled_.finish();
  }

 private:
  OutputFile& out_;
  StyledLines styled_;
  bool color_;
};

}  // namespace

void write_selection(const ListingFile& listing, std::uint64_t lines, const DirectiveIndex& index,
                     const std::vector<LineRange>& ranges, const ListingOptions& options, OutputFile& file,
                     bool color) {
  SelectionOut out(file, *options.dialect, color);
  const std::string title = selection_title(listing.name());
  out.put(title.data(), title.size());
  const std::vector<WindowPlace> places = window_places(index.source_files);
  BlockMaker maker(index, options.context, places);
  ChunkOutput chunk;
  constexpr std::int64_t piece = 256 * 1024;
  std::vector<char> counted;  // a piece, read to count its line feeds
  std::string_view section;  // the last shown
  for (const LineRange& r : ranges) {
    if (!r.section.empty() && r.section != section) {
      out.put(r.section.data(), r.section.size());
      out.put("\n", 1);
      section = r.section;
    }
    const std::uint64_t count = r.last - r.first + 1;
    // The listing's last line has no line feed: what follows it is the end's.
    const bool at_end = r.last == lines;
    const std::int64_t span = span_of_lines(listing, r.offset, count);
    // In pieces of a bounded size, cut anywhere, as the whole listing is:
    // a selection of one long line costs no more than the line.
    std::uint64_t before = r.first - 1;
    for (std::int64_t at = r.offset; at < r.offset + span;) {
      const std::size_t size = static_cast<std::size_t>(std::min<std::int64_t>(piece, r.offset + span - at));
      if (counted.size() < size) counted.resize(size);
      int error = 0;
      if (listing.read_at(at, counted.data(), size, error) != size || error)
        throw Failure(listing.name(), error ? platform::describe_error(error) : std::string(reason::changed));
      const std::uint64_t feeds = count_line_feeds(counted.data(), counted.data() + size);
      emit_chunk(listing, ChunkPlace{at, size, before, feeds}, index, options, maker, chunk);
      out.put(chunk.text.data(), chunk.text.size());
      before += feeds;
      at += static_cast<std::int64_t>(size);
    }
    if (at_end) {
      GrowBuffer end;
      emit_end(lines, index, options, maker, end);
      out.put(end.data(), end.size());
    }
  }
  out.finish();
}

}  // namespace weavasm
