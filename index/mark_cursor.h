// MarkCursor: the one lookup of a `.loc` line's mark.
//
// Pass 1 makes at most one mark per line, in listing order. A cursor finds
// the first mark at or after a line by binary search, then walks forward:
// at(line) is the mark made of that line, or null (a `.loc` that pass 1
// refused, or passed over), for lines asked for in increasing order.
//
// Thread contract: a cursor is used by one thread; the marks are only read.
#ifndef WEAVASM_INDEX_MARK_CURSOR_H
#define WEAVASM_INDEX_MARK_CURSOR_H

#include <cstddef>
#include <cstdint>

#include "index/source_table.h"

namespace weavasm {

using LocMarks = CountedList<LocMark, 65536>;

/// The position of the first mark whose line is `line` or later.
inline std::size_t first_mark_from(const LocMarks& marks, std::uint64_t line) {
  std::size_t lo = 0, hi = marks.item_count();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (marks[mid].line() < line) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

class MarkCursor {
 public:
  /// Marks from line `from` on.
  MarkCursor(const LocMarks& marks, std::uint64_t from) : marks_(&marks), next_(first_mark_from(marks, from)) {}

  /// The mark of line `line`, or null; `line` is at least the one asked
  /// for last.
  const LocMark* at(std::uint64_t line) {
    while (next_ < marks_->item_count() && (*marks_)[next_].line() < line) ++next_;
    if (next_ < marks_->item_count() && (*marks_)[next_].line() == line) return &(*marks_)[next_];
    return nullptr;
  }

 private:
  const LocMarks* marks_;
  std::size_t next_;
};

}  // namespace weavasm

#endif
