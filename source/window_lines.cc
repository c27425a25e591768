#include "source/window_lines.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>

namespace weavasm {

void limit_to_windows(DirectiveIndex& index, std::uint32_t radius, std::int64_t largest) {
  SourceTable& table = index.source_files;
  std::unordered_map<const Source*, SourceText::LineMask*> large;
  for (std::size_t i = 0; i < table.source_count(); ++i) {
    Source& s = table.source(i);
    s.shown_lines.clear();
    if (s.referenced && s.fi.file_size() > largest) large.emplace(&s, &s.shown_lines);
  }
  if (large.empty()) return;
  // The marks name records; records name sources, several the same one.
  std::vector<SourceText::LineMask*> of_record(table.item_count(), nullptr);
  std::vector<std::uint64_t> lines_of(table.item_count(), 0);
  for (std::size_t r = 0; r < table.item_count(); ++r) {
    const auto found = large.find(table[r].source);
    if (found == large.end()) continue;
    of_record[r] = found->second;
    lines_of[r] = static_cast<std::uint64_t>(table[r].source->fi.file_size()) + 1;
  }
  for (std::size_t m = 0; m < index.loc_marks.item_count(); ++m) {
    const LocMark& mark = index.loc_marks[m];
    SourceText::LineMask* mask = of_record[mark.file_index];
    if (!mask) continue;
    // A file has at most a line per byte, and one: lines past those are
    // never there to be shown, however far a mark points.
    const std::uint64_t most = lines_of[mark.file_index];
    const std::uint64_t first = mark.src_line > radius ? mark.src_line - radius : 1;
    const std::uint64_t last = std::min(std::uint64_t{mark.src_line} + radius, most);
    if (first > last) continue;
    if (mask->size() < last) mask->resize(std::min(last + last / 2, most));
    // A word at a time (the bits' own fill), not a bit at a time: millions of marks.
    std::fill(mask->begin() + static_cast<std::ptrdiff_t>(first - 1), mask->begin() + static_cast<std::ptrdiff_t>(last),
              true);
  }
  // An empty mask would read the file whole: it keeps its first line.
  for (auto& entry : large)
    if (entry.second->empty()) entry.second->push_back(true);
}

}  // namespace weavasm
