#include "listing/listing_writer.h"

#include <algorithm>
#include <cstring>

#include "io/failure.h"
#include "io/line_scan.h"
#include "index/mark_cursor.h"
#include "listing/block_format.h"

namespace weavasm {

namespace {

// A chunk's output is its copy and the blocks: up to a few times its size
// in listings that annotate most lines.
constexpr std::size_t output_room = 4;

// Appends [p, e) without its carriage returns.
void copy_text(GrowBuffer& out, const char* p, const char* e, bool has_cr) {
  if (!has_cr) return out.append(p, static_cast<std::size_t>(e - p));
  while (p < e) {
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(e - p)));
    const char* const stop = cr ? cr : e;
    out.append(p, static_cast<std::size_t>(stop - p));
    p = stop + (cr ? 1 : 0);
  }
}

// The first of a list's elements whose line is above `line`.
template <class List, class LineOf>
std::size_t first_after(const List& list, std::uint64_t line, LineOf line_of) {
  std::size_t lo = 0, hi = list.item_count();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (line_of(list[mid]) <= line) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

std::uint64_t label_line(const LabelMark& l) { return l.line; }

// A line of the markers around inline assembly.
void app(std::string_view marker, GrowBuffer& out) {
  out.append(marker.data(), marker.size());
  out.push('\n');
}

// What follows line `line`, the next mark's or label's: the label's comment,
// or the mark's block (none for a repeat under --no-repeat).
class Annotator {
 public:
  Annotator(const DirectiveIndex& index, const ListingOptions& options, BlockMaker& maker, std::uint64_t after)
      : index_(index), options_(options), maker_(maker),
        mark_(first_mark_from(index.loc_marks, after + 1)),
        label_(first_after(index.labels, after, label_line)),
        note_(options.notes ? first_note(*options.notes, mark_) : 0) {
    find_mark();
    find_label();
  }

  /// The line of the next mark or label, or none.
  static constexpr std::uint64_t none = ~std::uint64_t{0};
  std::uint64_t next_line() const { return std::min(mark_line_, label_line_); }

  /// Writes what follows the line just copied, `line` (the next one's).
  void write(std::uint64_t line, GrowBuffer& out) {
    // Marks and labels are each in listing order, and never on one line.
    if (label_line_ == line) {
      const std::string& name = index_.labels[label_++].demangled;
      find_label();
      if (options_.app_wrap) app(options_.dialect->app_on, out);
      out.append(block_prefix.data(), block_prefix.size());
      out.append(name.data(), name.size());
      out.push('\n');
      if (options_.app_wrap) app(options_.dialect->app_off, out);
      return;
    }
    const std::size_t i = mark_;
    const LocMark& mark = *run_;
    prefetch_ahead(i);
    next_mark();
    // --no-repeat: a mark that names the line of the mark before it names
    // the line of the block written last (that one, or an earlier one the
    // same, left out itself).
    if (options_.no_repeat && repeats_previous_mark(index_, i)) return;
    if (options_.app_wrap) app(options_.dialect->app_on, out);
    char* const start = out.room(block_max);
    char* const end = maker_.make(mark, start);
    if (mark.backward) start[backward_at] = start[backward_at + 1] = '<';
    out.advance(end);
    if (options_.notes) add_note(i, out);
    if (options_.app_wrap) app(options_.dialect->app_off, out);
  }

 private:
  // The windows of marks a few ahead are fetched while this one is made:
  // where marks name lines all over sources larger than the processor's
  // caches, each would otherwise wait for memory in turn. Each part is
  // found from the one before it (the file's record, its source, the
  // window's offsets, its text), so the earlier parts are asked for
  // further ahead.
  static constexpr std::size_t ahead = 4;
  void prefetch_ahead(std::size_t i) const {
    if (4 * ahead < run_left_) {  // nearly always: the marks lie side by side
      maker_.prefetch_record(run_[4 * ahead]);
      maker_.prefetch(run_[3 * ahead], WindowPart::source);
      maker_.prefetch(run_[2 * ahead], WindowPart::offsets);
      maker_.prefetch(run_[ahead], WindowPart::text);
      return;
    }
    const std::size_t n = index_.loc_marks.item_count();
    if (i + 4 * ahead < n) maker_.prefetch_record(index_.loc_marks[i + 4 * ahead]);
    if (i + 3 * ahead < n) maker_.prefetch(index_.loc_marks[i + 3 * ahead], WindowPart::source);
    if (i + 2 * ahead < n) maker_.prefetch(index_.loc_marks[i + 2 * ahead], WindowPart::offsets);
    if (i + ahead < n) maker_.prefetch(index_.loc_marks[i + ahead], WindowPart::text);
  }

  // The marks are walked through the run of them that lies side by side
  // from mark_ on (run_left_ of them), looked up again where it ends; the
  // next mark's and label's lines are kept, as every line copied asks.
  void find_mark() {
    const LocMarks& marks = index_.loc_marks;
    run_left_ = mark_ < marks.item_count() ? marks.run_from(mark_) : 0;
    run_ = run_left_ ? &marks[mark_] : nullptr;
    mark_line_ = run_left_ ? run_->line() : none;
  }
  void next_mark() {
    ++mark_;
    if (--run_left_ == 0) return find_mark();
    mark_line_ = (++run_)->line();
  }
  void find_label() {
    label_line_ = label_ < index_.labels.item_count() ? index_.labels[label_].line : none;
  }

  static std::size_t first_note(const std::vector<MarkNote>& notes, std::size_t mark) {
    return static_cast<std::size_t>(
        std::lower_bound(notes.begin(), notes.end(), mark, [](const MarkNote& n, std::size_t m) { return n.mark < m; }) -
        notes.begin());
  }

  // The note of mark `i`, inside the block just written, before its
  // closing line (a block ends with the prefix alone on its line).
  void add_note(std::size_t i, GrowBuffer& out) {
    const std::vector<MarkNote>& notes = *options_.notes;
    while (note_ < notes.size() && notes[note_].mark < i) ++note_;
    if (note_ == notes.size() || notes[note_].mark != i) return;
    const std::string& lines = notes[note_++].lines;
    const std::size_t closing = block_prefix.size() + 1;
    out.advance(out.data() + out.size() - closing);
    out.append(lines.data(), lines.size());
    out.append(block_prefix.data(), block_prefix.size());
    out.push('\n');
  }

  const DirectiveIndex& index_;
  const ListingOptions& options_;
  BlockMaker& maker_;
  std::size_t mark_;
  std::size_t label_;
  std::size_t note_;
  const LocMark* run_ = nullptr;
  std::size_t run_left_ = 0;
  std::uint64_t mark_line_ = none;
  std::uint64_t label_line_ = none;
};

}  // namespace

void emit_chunk(const ListingFile& listing, const ChunkPlace& chunk, const DirectiveIndex& index,
                const ListingOptions& options, BlockMaker& maker, ChunkOutput& out) {
  out.text.clear();
  // Room for what a chunk's output mostly is, made once: growing it by
  // doubling leaves each smaller buffer behind in the heap.
  out.text.reserve(output_room * chunk.size + block_max);
  if (out.input_capacity < chunk.size) {
    out.input = make_buffer(chunk.size);
    out.input_capacity = chunk.size;
  }
  int error = 0;
  const std::size_t got = listing.read_at(chunk.offset, out.input.get(), chunk.size, error);
  if (error) throw Failure(listing.name(), platform::describe_error(error));
  // A listing changed since pass 1 would get blocks after other lines.
  const auto changed = [&] { return Failure(listing.name(), reason::changed); };
  if (got != chunk.size) throw changed();
  const char* p = out.input.get();
  const char* const e = p + chunk.size;
  const bool has_cr = std::memchr(p, '\r', chunk.size) != nullptr;
  Annotator notes(index, options, maker, chunk.lines_before);
  std::uint64_t line = chunk.lines_before;  // the line feeds passed
  const std::uint64_t last = chunk.lines_before + chunk.line_feeds;
  for (std::uint64_t next; (next = notes.next_line()) <= last;) {
    // The line feed that ends line `next`.
    const char* nl = nth_line_feed(p, e, next - line);
    if (!nl) throw changed();
    copy_text(out.text, p, nl + 1, has_cr);
    p = nl + 1;
    line = next;
    notes.write(line, out.text);
  }
  if (line + count_line_feeds(p, e) != last) throw changed();
  copy_text(out.text, p, e, has_cr);
}

void emit_end(std::uint64_t lines, const DirectiveIndex& index, const ListingOptions& options, BlockMaker& maker,
              GrowBuffer& out) {
  out.push('\n');
  Annotator notes(index, options, maker, lines - 1);
  if (notes.next_line() == lines) notes.write(lines, out);
}

}  // namespace weavasm
