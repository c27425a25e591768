#include "listing/remark_notes.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "index/mark_cursor.h"

namespace weavasm {

std::vector<MarkNote> remark_notes(const RemarkPlaces& places, const DirectiveIndex& index,
                                   const std::vector<LineRange>* ranges) {
  std::vector<MarkNote> notes;
  if (places.empty()) return notes;
  // Per file (its standing record), per line: 1 while its remarks wait for
  // a block, 2 once they have one. Marks run to millions: a look a mark,
  // in an array for the lines a source has (a record may claim any line:
  // those past the array are looked up in a map).
  enum : std::uint8_t { none = 0, waiting = 1, placed = 2 };
  constexpr std::uint32_t dense_lines = 1u << 24;
  std::vector<std::vector<std::uint8_t>> state;
  std::unordered_map<std::uint64_t, std::uint8_t> far;
  const auto code = [](std::uint32_t file, std::uint32_t line) { return (std::uint64_t{file} << 32) | line; };
  for (const RemarkPlaces::Entry& e : places.entries()) {
    if (e.remark->line >= dense_lines) {
      far[code(e.file, e.remark->line)] = waiting;
      continue;
    }
    if (state.size() <= e.file) state.resize(e.file + 1);
    std::vector<std::uint8_t>& lines = state[e.file];
    if (lines.size() <= e.remark->line) lines.resize(e.remark->line + 1, none);
    lines[e.remark->line] = waiting;
  }
  const LocMarks& marks = index.loc_marks;
  const auto visit = [&](std::size_t i) {
    const LocMark& m = marks[i];
    const std::uint32_t file = places.standing(m.file_index);
    std::uint8_t* at = nullptr;
    if (m.src_line < dense_lines) {
      if (file >= state.size() || m.src_line >= state[file].size()) return;
      at = &state[file][m.src_line];
    } else {
      const auto it = far.find(code(file, m.src_line));
      if (it == far.end()) return;
      at = &it->second;
    }
    if (*at != waiting) return;
    *at = placed;
    MarkNote note{i, std::string()};
    const auto lines = places.at(SourceKey{m.file_index, m.src_line});
    for (const RemarkPlaces::Entry* e = lines.first; e != lines.second; ++e) {
      note.lines.append(block_prefix.data(), block_prefix.size());
      note.lines += remark_text(places, *e);
      note.lines += '\n';
    }
    notes.push_back(std::move(note));
  };
  if (!ranges) {
    for (std::size_t i = 0; i < marks.item_count(); ++i) visit(i);
    return notes;
  }
  for (const LineRange& r : *ranges)
    for (std::size_t i = first_mark_from(marks, r.first); i < marks.item_count() && marks[i].line() <= r.last; ++i)
      visit(i);
  std::sort(notes.begin(), notes.end(), [](const MarkNote& a, const MarkNote& b) { return a.mark < b.mark; });
  return notes;
}

}  // namespace weavasm
