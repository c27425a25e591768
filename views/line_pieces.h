// Sorting the lines a view shows in pieces, side by side.
//
// The view and the page sort every line they show with a LineSorter, whose
// state runs on from line to line. To sort a large listing on every
// processor, the stretches shown are cut into pieces at function labels (a
// run of small stretches is one piece). A piece that begins a stretch
// begins as the stretch does; one that begins inside a stretch guesses the
// state there (LineSorter::start_guessing). Pieces are handed over in
// order: where the guess was right, the piece's state is rebased on the
// true one before it; where it was wrong (inline assembly or a comment
// across the label, a .previous or .popsection that reached before it), the
// piece is written again from the true state, on the caller. Either way
// the output is the one sorter's that reads every line in order.
//
// Thread contract: the pieces are written by the pool's threads, each by
// one writer, which no other thread touches meanwhile; hand runs on the
// caller, in order.
#ifndef WEAVASM_VIEWS_LINE_PIECES_H
#define WEAVASM_VIEWS_LINE_PIECES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "functions/listing_model.h"
#include "functions/selection.h"
#include "io/listing_file.h"
#include "io/listing_lines.h"
#include "io/parallel.h"
#include "asm/sections.h"

namespace weavasm {

/// Part of a stretch shown: its lines `first` to `last`, the first at
/// `offset`, up to `end` (where the next part begins, or the listing's
/// end).
struct LineSegment {
  std::size_t range = 0;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::int64_t offset = 0;
  std::int64_t end = 0;
  std::int64_t bytes = 0;    // about: to where the next part or stretch begins
  bool opens_range = false;  // the stretch's beginning
  SectionKind section = SectionKind::code;  // else: the kind the lines before it left, as the model saw it
};

/// The segments of `ranges`, in order, cut at the model's resume points
/// about every `lines` lines or `bytes` bytes, and grouped into pieces of
/// about as many: piece k is segments [starts[k], starts[k + 1]).
struct LinePieces {
  std::vector<LineSegment> segments;
  std::vector<std::size_t> starts;
};
LinePieces cut_into_pieces(const ListingModel& model, const ListingFile& listing, const std::vector<LineRange>& ranges,
                           std::uint64_t lines, std::int64_t bytes);

struct PieceSizes {
  /// The lines and bytes of listing a piece holds, about.
  std::uint64_t lines = 16384;
  std::int64_t bytes = 1 << 20;
  /// A piece larger than this (a stretch of long lines no resume point
  /// cuts) is written at its turn straight to the output, not held.
  std::int64_t held_most = 16 << 20;
};

/// Writes the lines of `ranges` with writers that `make_writer()` makes
/// (one per piece in flight), and gives each piece's writer to
/// `hand(writer)` in order, to put what it holds in the output. A Writer
/// has
///   using Carry = ...;                             // its state from line to line
///   void clear(bool direct);                       // begins a piece: its output
///                                                  // held, or straight to the output's
///   void begin(const LineRange& r, std::size_t i); // stretch i begins
///   void begin_guessing(std::uint64_t first, SectionKind section);  // a piece begins inside one
///   bool guessed_right(const Carry& before) const; // and so on as LineSorter's
///   void rebase(const Carry& before);
///   void resume(std::uint64_t first, const Carry& before);
///   Carry carry() const;
///   void line(std::uint64_t n, std::string_view text);
/// Without a pool, everything is written straight to the output, on the
/// caller.
template <class Writer, class MakeWriter, class Hand>
void write_in_pieces(WorkerPool* pool, const PieceSizes& sizes, const ListingFile& listing, const ListingModel& model,
                     const std::vector<LineRange>& ranges, MakeWriter&& make_writer, Hand&& hand) {
  const bool parallel = pool && pool->threads() > 1;
  const LinePieces pieces = parallel ? cut_into_pieces(model, listing, ranges, sizes.lines, sizes.bytes)
                                     : cut_into_pieces(model, listing, ranges, UINT64_MAX, INT64_MAX);
  const std::size_t n = pieces.starts.size() - 1;
  // The pieces written at their turn straight to the output.
  std::vector<char> is_direct(n, 1);
  for (std::size_t k = 0; parallel && k < n; ++k) {
    std::int64_t bytes = 0;
    for (std::size_t i = pieces.starts[k]; i < pieces.starts[k + 1]; ++i) bytes += pieces.segments[i].bytes;
    is_direct[k] = bytes > sizes.held_most;
  }
  const auto direct = [&](std::size_t k) { return is_direct[k] != 0; };
  const auto read = [&](const LineSegment& s, Writer& w, ListingLines& in) {
    in.restart(s.offset, s.end);
    std::string_view text;
    for (std::uint64_t line = s.first; line <= s.last && in.next(text); ++line) w.line(line, text);
  };
  // Piece k, begun as its first segment says (or from `before`).
  using Carry = typename Writer::Carry;
  const auto write = [&](std::size_t k, Writer& w, ListingLines& in, const Carry* before) {
    w.clear(direct(k));
    for (std::size_t i = pieces.starts[k]; i < pieces.starts[k + 1]; ++i) {
      const LineSegment& s = pieces.segments[i];
      if (s.opens_range) w.begin(ranges[s.range], s.range);
      else if (before) w.resume(s.first, *before);
      else w.begin_guessing(s.first, s.section);
      read(s, w, in);
    }
  };
  struct Slot {
    std::unique_ptr<Writer> writer;
    std::unique_ptr<ListingLines> in;
  };
  std::vector<Slot> slots;
  Carry last;  // where the pieces handed over left the writer
  const auto make = [&](std::size_t k, std::size_t, Slot& slot) {
    if (!slot.writer) slot.writer = make_writer();
    if (!slot.in) slot.in.reset(new ListingLines(listing, 0, 0));
    if (!direct(k)) write(k, *slot.writer, *slot.in, nullptr);
  };
  const auto handed = [&](std::size_t k, Slot& slot) {
    Writer& w = *slot.writer;
    if (direct(k)) {
      write(k, w, *slot.in, pieces.segments[pieces.starts[k]].opens_range ? nullptr : &last);
    } else if (!pieces.segments[pieces.starts[k]].opens_range) {
      if (w.guessed_right(last)) w.rebase(last);
      else write(k, w, *slot.in, &last);
    }
    last = w.carry();
    hand(w);
  };
  if (parallel) {
    pool->ordered(n, 2 * pool->threads(), slots, make, handed);
  } else {
    Slot slot;
    for (std::size_t k = 0; k < n; ++k) {
      make(k, 0, slot);
      handed(k, slot);
    }
  }
}

}  // namespace weavasm

#endif
