#include "listing/listing_writer.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "io/failure.h"
#include "listing/block_format.h"
#include "listing/block_maker.h"
#include "listing/block_ring.h"

namespace weavasm {

namespace {

// Copies [p, e) without its carriage returns.
void copy_text(OutputFile& fout, const char* p, const char* e) {
  while (p < e) {
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(e - p)));
    if (!cr) {
      fout.put(p, static_cast<std::size_t>(e - p));
      return;
    }
    fout.put(p, static_cast<std::size_t>(cr - p));
    p = cr + 1;
  }
}

// Writes blocks: made here, in the output's own buffer where it is large
// enough, or taken from the ring where workers make them ahead.
class BlockWriter {
 public:
  BlockWriter(OutputFile& fout, DirectiveIndex& index, ScanProgress* progress, const ListingOptions& options)
      : fout_(fout), index_(index), maker_(index, progress),
        scratch_(fout.capacity() < block_max ? new char[block_max] : nullptr) {
    const std::size_t workers = options.block_workers < 0 ? BlockRing::workers_for_this_machine()
                                                          : static_cast<std::size_t>(options.block_workers);
    if (progress && !scratch_ && workers > 0) {
      ring_.reset(new BlockRing(index, *progress, options.no_repeat));
      if (ring_->start(workers) == 0) ring_.reset();
    }
  }

  void write_loc_block(std::size_t i) {
    const LocMark& mark = index_.loc_marks[i];
    if (ring_) return put(ring_->take(i, maker_), mark.backward);
    char* const start = scratch_ ? scratch_.get() : fout_.reserve(block_max);
    char* const end = maker_.make(mark, start);
    if (scratch_) return put(std::string_view(start, static_cast<std::size_t>(end - start)), mark.backward);
    if (mark.backward) start[backward_at] = start[backward_at + 1] = '<';
    fout_.advance(end);
  }

 private:
  // Writes a made block; only the two characters before the header's
  // bracket depend on the mark.
  void put(std::string_view block, bool backward) {
    if (!scratch_) {
      char* const to = fout_.reserve(block.size());
      std::memcpy(to, block.data(), block.size());
      if (backward) to[backward_at] = to[backward_at + 1] = '<';
      return fout_.advance(to + block.size());
    }
    fout_.put(block.data(), backward_at);
    fout_.put(backward ? "<<" : "  ", 2);
    fout_.put(block.data() + backward_at + 2, block.size() - backward_at - 2);
  }

  OutputFile& fout_;
  DirectiveIndex& index_;
  BlockMaker maker_;
  std::unique_ptr<char[]> scratch_;  // only when the output's buffer is small
  std::unique_ptr<BlockRing> ring_;  // declared last: its workers stop first
};

// Copies the input up to offset `to` (or its end). Returns the last byte
// copied, or -1 when there was none.
int copy_input(ListingReader& fin, OutputFile& fout, std::int64_t to) {
  int last = -1;
  while (fin.tell() < to && fin.fill()) {
    const std::int64_t want = to - fin.tell();
    const std::size_t n = want < static_cast<std::int64_t>(fin.avail()) ? static_cast<std::size_t>(want) : fin.avail();
    if (fin.block_has_cr()) copy_text(fout, fin.data(), fin.data() + n);
    else fout.put(fin.data(), n);
    last = static_cast<unsigned char>(fin.data()[n - 1]);
    fin.consume(n);
  }
  return last;
}

}  // namespace

void write_listing(ListingReader& fin, OutputFile& fout, DirectiveIndex& index, const ListingOptions& options,
                   ScanProgress* progress) {
  BlockWriter blocks(fout, index, progress, options);
  const auto& marks = index.loc_marks;
  const auto& labels = index.labels;
  // What pass 1 has published; all of it when it is over.
  ScanProgress::State known;
  if (progress) {
    known = progress->wait_beyond(0, 0);
  } else {
    known.marks = marks.item_count();
    known.labels = labels.item_count();
    known.finished = known.ok = true;
  }
  const auto listing_size = [&] {
    if (progress) progress->wait_finished();
    return index.listing_size;
  };
  // A listing changed since pass 1 would get blocks in the wrong places.
  const auto changed = [&] { return Failure(fin.name(), reason::changed); };
  bool ended = false;  // whether the line feed after the last line is written
  std::size_t i = 0, next_label = 0;
  for (;;) {
    if (i == known.marks && next_label == known.labels) {
      if (known.finished) {
        if (!known.ok) return;  // pass 1 failed: nothing more is coming
        break;
      }
      known = progress->wait_beyond(known.marks, known.labels);
      continue;
    }
    // Marks and labels are each in input order, never on one line, and
    // whatever is not published yet lies after all that is.
    const bool label = next_label < known.labels && (i == known.marks || labels[next_label].line_end < marks[i].line_end());
    const std::int64_t line_end = label ? labels[next_label].line_end : marks[i].line_end();
    const int last = copy_input(fin, fout, line_end);
    if (fin.tell() != line_end) throw changed();
    if (last != '\n') {
      // Only the last line may lack its line feed.
      if (line_end != listing_size()) throw changed();
      fout.put('\n');
      ended = true;
    }
    if (label) {
      const std::string& name = labels[next_label++].demangled;
      fout.put(comment_prefix);
      fout.put(name.data(), name.size());
      fout.put('\n');
      continue;
    }
    const std::size_t here = i++;
    // --no-repeat: a mark that names the line of the mark before it names
    // the line of the block written last (that one, or an earlier one the
    // same, left out itself).
    if (options.no_repeat && repeats_previous_mark(index, here)) continue;
    blocks.write_loc_block(here);
  }
  copy_input(fin, fout, INT64_MAX);
  if (fin.tell() != listing_size()) throw changed();
  // The last line (empty when the input ends with a line feed) ends here.
  if (!ended) fout.put('\n');
}

}  // namespace weavasm
