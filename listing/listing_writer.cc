#include "listing/listing_writer.h"

#include <cstring>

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

// "%05u": at least five digits, zero-filled.
void put_line_number(TextWriter& fout, std::uint32_t n) {
  char digits[10];
  int len = 0;
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  for (int i = len; i < 5; ++i) fout.put('0');
  while (len > 0) fout.put(digits[--len]);
}

void put_row(TextWriter& fout, std::uint64_t cur, std::uint32_t src_line, const char* text) {
  if (cur == src_line) {
    fout.put("#; ===\n#;  0; ");
    fout.put(text);
    fout.put("\n#; ===\n");
    return;
  }
  const char row[] = {'#', ';', ' ', cur < src_line ? '-' : '+',
                      static_cast<char>('0' + (cur < src_line ? src_line - cur : cur - src_line)), ';', ' '};
  fout.put(row, sizeof row);
  fout.put(text);
  fout.put('\n');
}

void write_window(TextWriter& fout, char* line_buf, const LocMark& mark, SourceFile& file) {
  const std::uint32_t src_line = mark.src_line;
  const std::uint32_t start = src_line > context_radius ? src_line - context_radius : 1;
  const std::uint32_t end = src_line + context_radius;  // may wrap below start: no rows
  const std::int64_t pos = find_line_pos(file, start);
  if (pos == no_line) return;
  TextStream& fi = file.fi;
  fi.seek(pos);
  for (std::uint64_t cur = start; cur <= end; ++cur) {
    const std::uint32_t line = static_cast<std::uint32_t>(cur);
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
    line_buf[stored] = '\0';
    put_row(fout, cur, src_line, line_buf);
    if (!known_final) learn_line_end(file, line, fi.tell(), at_end);
    if (at_end) break;
  }
}

}  // namespace

void write_loc_block(TextWriter& fout, char* line_buf, const LocMark& mark, DirectiveIndex& index) {
  SourceFile* file = index.source_files.find_source_file(mark.file_number);
  fout.put("#; \n");
  fout.put(mark.backward ? "#; <<[ " : "#;   [ ");
  put_line_number(fout, mark.src_line);
  fout.put(" ] (\"");
  if (file) fout.put(file->name.data(), file->name.size());
  fout.put("\")\n#; \n");
  if (file) write_window(fout, line_buf, mark, *file);
  fout.put("#; \n");
}

void write_listing(TextStream& fin, TextWriter& fout, char* line_buf, DirectiveIndex& index) {
  const auto& marks = index.loc_marks;
  const std::size_t mark_count = marks.item_count();
  std::size_t next_mark = 0;
  std::uint32_t line_no = 1;  // the line being copied
  while (fin.fill()) {
    const char* p = fin.data();
    const char* const e = p + fin.avail();
    while (p < e) {
      const bool marked = next_mark < mark_count && marks[next_mark].asm_line == line_no;
      const char* q = p;
      if (marked) {
        const char* nl = static_cast<const char*>(std::memchr(q, '\n', static_cast<std::size_t>(e - q)));
        if (!nl) {
          q = e;
        } else {
          copy_text(fout, p, nl + 1);
          ++line_no;
          write_loc_block(fout, line_buf, marks[next_mark++], index);
          p = nl + 1;
          continue;
        }
      } else {
        // Pass over whole lines up to the next marked one, then copy them at once.
        const std::uint32_t target = next_mark < mark_count ? marks[next_mark].asm_line : 0;
        while (q < e) {
          const char* nl = static_cast<const char*>(std::memchr(q, '\n', static_cast<std::size_t>(e - q)));
          if (!nl) {
            q = e;
            break;
          }
          q = nl + 1;
          if (++line_no == target) break;
        }
      }
      copy_text(fout, p, q);
      p = q;
    }
    fin.consume(fin.avail());
  }
  // The last line (empty when the input ends with a line feed) ends here.
  fout.put('\n');
  if (next_mark < mark_count && marks[next_mark].asm_line == line_no)
    write_loc_block(fout, line_buf, marks[next_mark], index);
}

}  // namespace weavasm
