#include "listing/listing_writer.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/line_reader.h"
#include "source/line_offsets.h"

namespace weavasm {

namespace {

// Copies [p, e) without its carriage returns.
void copy_text(TextWriter& fout, const char* p, const char* e) {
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

// The text of one block while it is made. Its size is bounded (the header's
// name and each row's text are cut at line_limit), so it is one buffer made
// once, appended to without checks.
class BlockText {
 public:
  static constexpr std::size_t most = 11 + 10 + 5 + line_limit + 7 + (2 * context_radius + 1) * (7 + line_limit + 1) + 14 + 4;
  BlockText() : buf_(new char[most]) {}
  void add(const char* p, std::size_t n) {
    std::memcpy(buf_.get() + len_, p, n);
    len_ += n;
  }
  template <std::size_t N>
  void add(const char (&lit)[N]) { add(lit, N - 1); }
  void add(char c) { buf_[len_++] = c; }
  void clear() { len_ = 0; }
  const char* data() const { return buf_.get(); }
  std::size_t size() const { return len_; }

 private:
  std::unique_ptr<char[]> buf_;
  std::size_t len_ = 0;
};

void put_row(BlockText& body, std::uint64_t cur, std::uint32_t src_line, const char* text, std::size_t len) {
  if (cur == src_line) {
    body.add("#; ===\n#;  0; ");
    body.add(text, len);
    body.add("\n#; ===\n");
    return;
  }
  const char row[] = {'#', ';', ' ', cur < src_line ? '-' : '+',
                      static_cast<char>('0' + (cur < src_line ? src_line - cur : cur - src_line)), ';', ' '};
  body.add(row, sizeof row);
  body.add(text, len);
  body.add('\n');
}

// Appends the source rows of a mark's window to `body`.
void read_window(BlockText& body, char* line_buf, std::uint32_t src_line, SourceFile& file) {
  const std::uint32_t start = src_line > context_radius ? src_line - context_radius : 1;
  const std::uint32_t end = src_line + context_radius;  // may wrap below start: no rows
  const std::int64_t pos = find_line_pos(file, start);
  if (pos == no_line) return;
  TextStream& fi = file.fi;
  fi.seek(pos);
  for (std::uint64_t cur = start; cur <= end; ++cur) {
    const std::uint32_t line = static_cast<std::uint32_t>(cur);
    const char* text = nullptr;
    std::size_t text_len = 0;
    if (take_plain_line(fi, line_limit, text, text_len)) {
      put_row(body, cur, src_line, text, text_len);
      learn_line_end(file, line, fi.tell(), false);
      continue;
    }
    const bool known_final = file.last_line_is_final && cached_line_pos(file, line + 1) == no_line &&
                             cached_line_pos(file, line) != no_line;
    std::uint32_t stored = 0;
    bool at_end = false;
    if (read_line_head(line_buf, line_limit, fi, stored)) {
      at_end = fi.eof();
    } else if (known_final) {
      at_end = true;  // the rest of the line runs to the end of the file
    } else {
      // Jump over the rest of a long line when the cache knows where the
      // next one begins; read through it otherwise.
      const std::int64_t next = cached_line_pos(file, line + 1);
      if (next != no_line) fi.seek(next);
      else skip_line(fi);
      at_end = fi.eof();
    }
    // The text ends at a NUL, as a C string would.
    const void* nul = std::memchr(line_buf, '\0', stored);
    const std::size_t len = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - line_buf) : stored;
    put_row(body, cur, src_line, line_buf, len);
    if (!known_final) learn_line_end(file, line, fi.tell(), at_end);
    if (at_end) break;
  }
}

// Writes blocks. The same source line is annotated again and again (loops,
// inlined functions, consecutive marks of one statement), and its rows are
// always the same: recent ones are kept in a fixed table of slots and not
// read again. Memory stays bounded: a slot keeps at most slot_bytes_max.
class BlockWriter {
 public:
  BlockWriter(TextWriter& fout, char* line_buf, DirectiveIndex& index)
      : fout_(fout), line_buf_(line_buf), index_(index), slots_(slot_count) {}

  void write_loc_block(const LocMark& mark) {
    if (!file_ || mark.file_number != number_) {
      number_ = mark.file_number;
      file_ = index_.source_files.find_source_file(number_);
    }
    const Text block = file_ ? kept_block(*file_, mark.src_line) : make_block(nullptr, mark.src_line);
    // Only the two characters before the header's bracket depend on the mark.
    fout_.put(block.p, backward_at);
    fout_.put(mark.backward ? "<<" : "  ", 2);
    fout_.put(block.p + backward_at + 2, block.n - backward_at - 2);
  }

 private:
  static constexpr std::size_t slot_count = 4096;  // a power of two
  static constexpr std::size_t slot_bytes_max = 1024;
  static constexpr std::size_t backward_at = 7;  // in "#; \n#;   [ "

  struct Slot {
    const SourceFile* file = nullptr;
    std::uint32_t line = 0;
    std::string block;
  };

  // The whole block of a line of `file` (or of no file), with two spaces
  // where "<<" may go.
  struct Text {
    const char* p;
    std::size_t n;
  };

  Text make_block(SourceFile* file, std::uint32_t src_line) {
    scratch_.clear();
    scratch_.add("#; \n#;   [ ");
    char digits[10];
    int len = 0;
    for (std::uint32_t v = src_line; v != 0 || len == 0; v /= 10) digits[len++] = static_cast<char>('0' + v % 10);
    for (int i = len; i < 5; ++i) scratch_.add('0');
    while (len > 0) scratch_.add(digits[--len]);
    scratch_.add(" ] (\"");
    if (file) scratch_.add(file->name.data(), file->name.size() < line_limit ? file->name.size() : line_limit);
    scratch_.add("\")\n#; \n");
    if (file) read_window(scratch_, line_buf_, src_line, *file);
    scratch_.add("#; \n");
    return Text{scratch_.data(), scratch_.size()};
  }

  Text kept_block(SourceFile& file, std::uint32_t src_line) {
    const std::size_t h = (reinterpret_cast<std::uintptr_t>(&file) >> 4) * 0x9e3779b1u + src_line * 0x85ebca6bu;
    Slot& slot = slots_[(h ^ (h >> 15)) & (slot_count - 1)];
    if (slot.file == &file && slot.line == src_line) return Text{slot.block.data(), slot.block.size()};
    const Text block = make_block(&file, src_line);
    if (block.n > slot_bytes_max) return block;
    slot.file = &file;
    slot.line = src_line;
    slot.block.assign(block.p, block.n);
    return Text{slot.block.data(), slot.block.size()};
  }

  TextWriter& fout_;
  char* line_buf_;
  DirectiveIndex& index_;
  std::uint32_t number_ = 0;
  SourceFile* file_ = nullptr;
  std::vector<Slot> slots_;
  BlockText scratch_;
};

// Copies the input up to offset `to` (or its end). Returns the last byte
// copied, or -1 when there was none.
int copy_input(TextStream& fin, TextWriter& fout, std::int64_t to) {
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

void write_listing(TextStream& fin, TextWriter& fout, char* line_buf, DirectiveIndex& index) {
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
