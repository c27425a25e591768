#include "listing/listing_writer.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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
class BlockWriter {
 public:
  BlockWriter(OutputFile& fout, char* line_buf, DirectiveIndex& index)
      : fout_(fout), line_buf_(line_buf), index_(index), slots_(slot_count) {}

  void write_loc_block(const LocMark& mark) {
    const std::string_view block = kept_block(mark.file_index, mark.src_line);
    // Only the two characters before the header's bracket depend on the mark.
    fout_.put(block.data(), backward_at);
    fout_.put(mark.backward ? "<<" : "  ", 2);
    fout_.put(block.data() + backward_at + 2, block.size() - backward_at - 2);
  }

 private:
  static constexpr std::size_t slot_count = 4096;  // a power of two
  static constexpr std::size_t slot_bytes_max = 1024;

  struct Slot {
    std::uint32_t file = static_cast<std::uint32_t>(-1);
    std::uint32_t line = 0;
    std::string block;
  };

  std::string_view kept_block(std::uint32_t file_index, std::uint32_t src_line) {
    const std::uint32_t h = file_index * 0x9e3779b1u + src_line * 0x85ebca6bu;
    Slot& slot = slots_[(h ^ (h >> 15)) & (slot_count - 1)];
    if (slot.file == file_index && slot.line == src_line) return slot.block;
    SourceFile& file = index_.source_files[file_index];
    read_window(file, src_line, line_buf_, rows_);
    format_block(scratch_, file.name, src_line, rows_);
    const std::string_view block = scratch_.text();
    if (block.size() > slot_bytes_max) return block;
    slot.file = file_index;
    slot.line = src_line;
    slot.block.assign(block.data(), block.size());
    return slot.block;
  }

  OutputFile& fout_;
  char* line_buf_;
  DirectiveIndex& index_;
  std::vector<Slot> slots_;
  WindowRows rows_;
  BlockText scratch_;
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

void write_listing(ListingReader& fin, OutputFile& fout, char* line_buf, DirectiveIndex& index) {
  BlockWriter blocks(fout, line_buf, index);
  const auto& marks = index.loc_marks;
  bool ended = false;  // whether the line feed after the last line is written
  for (std::size_t i = 0; i < marks.item_count(); ++i) {
    const LocMark& mark = marks[i];
    if (copy_input(fin, fout, mark.line_end()) != '\n') {
      // The marked line is the last one and has no line feed of its own.
      fout.put('\n');
      ended = true;
    }
    blocks.write_loc_block(mark);
  }
  copy_input(fin, fout, INT64_MAX);
  // The last line (empty when the input ends with a line feed) ends here.
  if (!ended) fout.put('\n');
}

}  // namespace weavasm
