// The directive index: what the first pass learns from the listing.
//
// `source_files` holds one SourceFile per accepted `.file` line and
// `loc_marks` one LocMark per accepted `.loc` line, both in input order. Only
// the directive scanner appends; no record is removed or reordered, and
// references to records stay valid for the whole run. A record's lines are
// indexed the first time a window needs them; the second pass reads the
// marks in order, as the first publishes them.
#ifndef WEAVASM_INDEX_SOURCE_TABLE_H
#define WEAVASM_INDEX_SOURCE_TABLE_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "index/counted_list.h"
#include "io/source_text.h"

namespace weavasm {

/// Byte offsets at which consecutive source lines begin, from line 1.
using LineOffsets = std::vector<std::int64_t>;

/// One accepted `.file` directive.
struct SourceFile {
  /// The file number the directive gave; never 0.
  std::uint32_t number = 0;
  /// The file's name as the directive gives it (shown in blocks and
  /// messages): the text between its quotes, as written; in dwarf5 mode
  /// decoded, and DIR/NAME for a directive with a directory.
  std::string name;
  /// Where the file was found (see SourceLookup); the text reads it.
  std::string path;
  /// True when `name` is exactly "<built-in>": no text, never referenced.
  bool is_builtin = false;
  /// The source file's text. Every record that is not built-in has one
  /// attached (pass 1 checked that it can be read); it is read when its
  /// first window is needed.
  SourceText fi;
  /// The smallest line any mark refers to, 0 if none does. Pass 1 lowers it
  /// as it goes, while pass 2 may read it: the value read is at most the
  /// line of every mark published so far, and final once pass 1 is over.
  std::atomic<std::uint32_t> first_src_line{0};
  /// Element k is the offset in fi's text of line k + 1: every line, once
  /// the text is indexed (see source/line_offsets.h).
  LineOffsets line_offsets;
  /// The text is read and line_offsets filled once, by whichever thread
  /// needs them first.
  std::once_flag indexed;
};

/// One accepted `.loc` directive. Listings hold millions of these, so the
/// record is packed into 20 bytes.
struct LocMark {
  LocMark(std::uint32_t asm_line_, std::uint32_t file_index_, std::uint32_t src_line_, bool backward_,
          std::int64_t line_end_)
      : asm_line(asm_line_), file_index(file_index_), src_line(src_line_),
        line_end_low(static_cast<std::uint32_t>(line_end_)),
        line_end_high(static_cast<std::uint16_t>(static_cast<std::uint64_t>(line_end_) >> 32)), backward(backward_) {}

  /// 1-based number of the `.loc` line in the input listing.
  std::uint32_t asm_line;
  /// The position in `source_files` of the record the file number named,
  /// resolved once, when the mark was made.
  std::uint32_t file_index;
  /// The referenced source line; at least 1.
  std::uint32_t src_line;
  /// Input offset just past the mark's line: after its line feed, or the end
  /// of the input for a last line without one (48 bits: 256 TiB). Lets pass 2
  /// copy the text between marks in large pieces instead of counting lines.
  std::uint32_t line_end_low;
  std::uint16_t line_end_high;
  /// True when src_line is not above every src_line of the marks before it.
  bool backward;

  std::int64_t line_end() const {
    return static_cast<std::int64_t>((std::uint64_t{line_end_high} << 32) | line_end_low);
  }
};
static_assert(sizeof(LocMark) <= 20, "a mark costs 20 bytes at most");

/// The program's table of source files: records in input order, looked up by
/// number in O(1). The earliest record with a number decides, forever.
class SourceTable {
 public:
  SourceTable() = default;

  /// Appends a record; its text, if any, is attached by the caller once the
  /// record is in place (it keeps a pointer to the record's path).
  SourceFile& append(std::uint32_t number, std::string name, bool is_builtin);

  /// The position of the earliest record with `number`, or not_found when
  /// there is none or the earliest one is built-in.
  static constexpr std::size_t not_found = static_cast<std::size_t>(-1);
  std::size_t find_source_file(std::uint32_t number) const;

  std::size_t item_count() const { return records_.item_count(); }
  SourceFile& operator[](std::size_t i) { return records_[i]; }
  const SourceFile& operator[](std::size_t i) const { return records_[i]; }

 private:
  CountedList<SourceFile, 64> records_;
  // number -> the answer of find_source_file: a plain array for the small
  // numbers compilers give (looked up once per `.loc`), a map for the rest.
  static constexpr std::uint32_t dense_limit = 1u << 20;
  std::vector<std::uint32_t> dense_;  // index + 1; 0: no record
  std::unordered_map<std::uint32_t, std::size_t> sparse_;
};

/// A C++ label line, for --demangle: the comment that follows it.
struct LabelMark {
  /// Input offset just past the label's line, as LocMark::line_end.
  std::int64_t line_end;
  std::string demangled;
};

/// Everything pass 1 records, for the rest of the run.
struct DirectiveIndex {
  SourceTable source_files;
  CountedList<LocMark, 4096> loc_marks;
  /// In input order; only with --demangle.
  CountedList<LabelMark, 256> labels;
  /// The listing's length as pass 1 read it: pass 2 must find the same.
  std::int64_t listing_size = 0;
};

/// Whether mark `i` names the file and line of the mark before it (the
/// marks --no-repeat leaves without a block).
inline bool repeats_previous_mark(const DirectiveIndex& index, std::size_t i) {
  if (i == 0) return false;
  const LocMark& a = index.loc_marks[i - 1];
  const LocMark& b = index.loc_marks[i];
  return a.file_index == b.file_index && a.src_line == b.src_line;
}

}  // namespace weavasm

#endif
