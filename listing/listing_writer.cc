#include "listing/listing_writer.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "io/failure.h"
#include "listing/block_format.h"
#include "source/window_reader.h"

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

// Writes blocks. The same source line is annotated again and again (loops,
// inlined functions, consecutive marks of one statement), and its block is
// always the same: recent ones are kept in a fixed table of slots and not
// made again. Memory stays bounded: a slot keeps at most slot_bytes_max.
// Blocks are made in the output's own buffer where it is large enough.
class BlockWriter {
 public:
  BlockWriter(OutputFile& fout, char* line_buf, DirectiveIndex& index, ScanProgress* progress)
      : fout_(fout), line_buf_(line_buf), index_(index), progress_(progress), keys_(slot_count, no_key), blocks_(slot_count),
        scratch_(fout.capacity() < block_max ? new char[block_max] : nullptr) {}

  void write_loc_block(const LocMark& mark) {
    const std::uint32_t h = mark.file_index * 0x9e3779b1u + mark.src_line * 0x85ebca6bu;
    const std::size_t slot = (h ^ (h >> 15)) & (slot_count - 1);
    const std::uint64_t key = std::uint64_t{mark.file_index} << 32 | mark.src_line;
    if (keys_[slot] == key) {
      ++hits_;
      return put(blocks_[slot], mark.backward);
    }

    SourceFile& file = index_.source_files[mark.file_index];
    read_window(file, mark.src_line, line_buf_, rows_, progress_);
    char* const start = scratch_ ? scratch_.get() : fout_.reserve(block_max);
    char* const end = format_block(start, file.name, mark.src_line, rows_);
    const std::string_view block(start, static_cast<std::size_t>(end - start));
    if (block.size() <= slot_bytes_max && worth_keeping()) {
      keys_[slot] = key;
      blocks_[slot].assign(block.data(), block.size());
    }
    if (scratch_) return put(block, mark.backward);
    if (mark.backward) start[backward_at] = start[backward_at + 1] = '<';
    fout_.advance(end);
  }

 private:
  static constexpr std::size_t slot_count = 4096;  // a power of two
  static constexpr std::size_t slot_bytes_max = 1024;

  // Keeping a block costs a copy, wasted where blocks hardly repeat (marks
  // all over a large file): then only one in eight is kept, enough to see
  // when repeats come back. The counts fade, so the choice follows the
  // listing as it goes.
  bool worth_keeping() {
    if (++misses_ == 1u << 16) {
      misses_ >>= 1;
      hits_ >>= 1;
    }
    return hits_ * 8 >= misses_ || (misses_ & 7) == 0;
  }

  // A slot's key is the file's index and the line; no record has this index.
  static constexpr std::uint64_t no_key = ~std::uint64_t{0};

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
  char* line_buf_;
  DirectiveIndex& index_;
  ScanProgress* progress_;
  std::vector<std::uint64_t> keys_;  // apart from the blocks: one cache line holds eight
  std::vector<std::string> blocks_;
  WindowRows rows_;
  std::unique_ptr<char[]> scratch_;  // only when the output's buffer is small
  std::uint32_t hits_ = 0;
  std::uint32_t misses_ = 0;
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

void write_listing(ListingReader& fin, OutputFile& fout, char* line_buf, DirectiveIndex& index,
                   const ListingOptions& options, ScanProgress* progress) {
  BlockWriter blocks(fout, line_buf, index, progress);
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
  const auto changed = [&] { return Failure(fin.name()); };
  bool ended = false;  // whether the line feed after the last line is written
  std::uint64_t last_block = ~std::uint64_t{0};  // file index and line of the block written last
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
    // The marks' windows may lie anywhere in memory: their line starts are
    // fetched two marks ahead, their text one.
    if (i + 2 < known.marks) prefetch_window(index.source_files[marks[i + 2].file_index], marks[i + 2].src_line, false);
    if (i + 1 < known.marks) prefetch_window(index.source_files[marks[i + 1].file_index], marks[i + 1].src_line, true);
    const LocMark& mark = marks[i++];
    const std::uint64_t here = std::uint64_t{mark.file_index} << 32 | mark.src_line;
    if (options.no_repeat && here == last_block) continue;
    last_block = here;
    blocks.write_loc_block(mark);
  }
  copy_input(fin, fout, INT64_MAX);
  if (fin.tell() != listing_size()) throw changed();
  // The last line (empty when the input ends with a line feed) ends here.
  if (!ended) fout.put('\n');
}

}  // namespace weavasm
