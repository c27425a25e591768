#include "source/line_offsets.h"

#include <cstring>

#include "io/failure.h"
#include "io/line_scan.h"

namespace weavasm {

namespace {

void report_short_file(Diagnostics& diag, const SourceFile& file, std::uint32_t first) {
  diag.put("file name \"");
  diag.put(file.name.c_str());  // as a C string would print: up to a NUL
  diag.put("\": has no line number ");
  diag.put_number(first);
  diag.put('\n');
}

void report_changed_source(Diagnostics& diag, const SourceFile& file) {
  diag.put("file name \"");
  diag.put(file.name.c_str());
  diag.put("\": differs from the compiled source (md5)\n");
}

}  // namespace

std::uint32_t first_window_line(const SourceFile& file, std::uint32_t radius) {
  const std::uint32_t first = file.first_src_line;
  return first > radius ? first - radius : 1;
}

namespace {

// Where every line of the text read begins.
void index_text(Source& source) {
  const std::string_view text = source.fi.text();
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  // Counted first, so that the offsets take their room once.
  LineOffsets& offs = source.line_offsets;
  offs.clear();
  offs.reserve(static_cast<std::size_t>(count_line_feeds(begin, end)) + 1);
  offs.push_back(0);
  for_each_line(begin, end, [&](const char*, const char* nl) { offs.push_back(nl + 1 - begin); });
}

}  // namespace

void index_lines(Source& source) {
  if (!source.shown_lines.empty()) return source.fi.load_lines(source.shown_lines, source.line_offsets);
  source.fi.load();
  index_text(source);
}

bool SourceBlocks::wanted(const Source& source, std::size_t block) {
  return source.shown_lines.empty() && source.fi.file_size() / 2 >= static_cast<std::int64_t>(block);
}

SourceBlocks::SourceBlocks(Source& source, std::size_t block)
    : source_(source), facts_(source.fi.begin_blocks(block)), block_(block) {}

bool SourceBlocks::settle() {
  if (!source_.fi.end_blocks(facts_)) {
    index_text(source_);
    return false;
  }
  before_.resize(facts_.size());
  std::uint64_t feeds = 0;
  for (std::size_t i = 0; i < facts_.size(); ++i) {
    before_[i] = feeds;
    feeds += facts_[i].line_feeds;
  }
  source_.line_offsets.assign(static_cast<std::size_t>(feeds) + 1, 0);
  return true;
}

void SourceBlocks::index(std::size_t i) {
  const char* const begin = source_.fi.text().data();
  const char* const p = begin + i * block_;
  std::int64_t* out = source_.line_offsets.data() + before_[i] + 1;
  for_each_line(p, p + facts_[i].got, [&](const char*, const char* nl) { *out++ = nl + 1 - begin; });
}

void read_source(Source& source) noexcept {
  try {
    index_lines(source);
  } catch (...) {
    source.read_error = std::current_exception();
  }
}

void report_sources(SourceTable& files, Diagnostics& diag, std::uint32_t radius) {
  for (std::size_t i = 0; i < files.item_count(); ++i) {
    SourceFile& file = files[i];
    if (file.is_builtin || file.first_src_line == 0) continue;
    if (!file.source) throw Failure("zptr it->fi");
    const Source& source = *file.source;
    if (!source.referenced) continue;
    if (source.read_error) std::rethrow_exception(source.read_error);
    if (file.check_md5 && source.fi.digest() != file.md5) report_changed_source(diag, file);
    // Skipping to the first window line, one line at a time, meets the end
    // of the file: only an error when a line is still due after the one
    // that met it.
    const std::uint32_t first = first_window_line(file, radius);
    if (std::uint64_t{first} >= line_count(source) + 2) report_short_file(diag, file, first);
  }
}

std::uint64_t line_count(const Source& source) { return source.line_offsets.size(); }

std::int64_t find_line_pos(const Source& source, std::uint32_t line) {
  if (line < 1 || line > line_count(source)) return no_line;
  return source.line_offsets[line - 1];
}

}  // namespace weavasm
