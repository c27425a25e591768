#include "views/line_pieces.h"

#include <algorithm>

namespace weavasm {

LinePieces cut_into_pieces(const ListingModel& model, const ListingFile& listing, const std::vector<LineRange>& ranges,
                           std::uint64_t lines, std::int64_t bytes) {
  LinePieces p;
  p.starts.push_back(0);
  std::uint64_t held = 0;         // lines in the piece being made
  std::int64_t held_bytes = 0;    // and bytes, where the stretches' ends are known
  const auto close = [&] {
    if (p.starts.back() != p.segments.size()) p.starts.push_back(p.segments.size());
    held = 0;
    held_bytes = 0;
  };
  const std::vector<ResumePoint>& points = model.resume_points;
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    const LineRange& range = ranges[r];
    LineSegment seg{r, range.first, range.last, range.offset, listing.size(), 0, true};
    // Cut at the resume points inside the stretch, where a piece has lines
    // enough.
    auto f = std::lower_bound(points.begin(), points.end(), range.first + 1,
                              [](const ResumePoint& point, std::uint64_t line) { return point.line < line; });
    for (; f != points.end() && f->line <= range.last; ++f) {
      if (f->line - seg.first < lines - std::min(held, lines) &&
          f->offset - seg.offset < bytes - std::min(held_bytes, bytes))
        continue;
      seg.last = f->line - 1;
      seg.end = f->offset;
      seg.bytes = seg.end - seg.offset;
      p.segments.push_back(seg);
      close();
      seg = LineSegment{r, f->line, range.last, f->offset, listing.size(), 0, false, f->section};
    }
    // A stretch's bytes: to the next stretch's beginning, about (the
    // stretches of a selection are in listing order).
    const std::int64_t next = r + 1 < ranges.size() ? ranges[r + 1].offset : listing.size();
    seg.bytes = std::max<std::int64_t>((next > seg.offset ? next : listing.size()) - seg.offset, 0);
    p.segments.push_back(seg);
    const std::uint64_t count = seg.last == UINT64_MAX ? lines : seg.last - seg.first + 1;
    held += std::min(count, lines);
    held_bytes += std::min(seg.bytes, bytes);
    if (held >= lines || held_bytes >= bytes) close();
  }
  close();
  return p;
}

}  // namespace weavasm
