#include "source/line_offsets.h"

#include "io/failure.h"
#include "io/line_reader.h"

namespace weavasm {

namespace {

// The highest line cached (0 when nothing is).
std::uint64_t last_cached(const SourceFile& file) { return file.line_offsets.size(); }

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

std::uint32_t first_window_line(const SourceFile& file) {
  return file.first_src_line > context_radius ? file.first_src_line - context_radius : 1;
}

void report_sources(SourceTable& files, Diagnostics& diag) {
  for (std::size_t i = 0; i < files.item_count(); ++i) {
    SourceFile& file = files[i];
    if (file.is_builtin || file.first_src_line == 0) continue;
    if (!file.fi.attached()) throw Failure("zptr it->fi");
    if (file.fi.md5_differs()) report_changed_source(diag, file);
    // Skipping to the first window line, one line at a time, meets the end
    // of the file: only an error when a line is still due after the one
    // that met it. The file has cached_lines lines (the last one possibly
    // the empty line after a final line feed).
    const std::uint32_t first = first_window_line(file);
    if (cache_line(file, first)) continue;
    if (std::uint64_t{first} >= last_cached(file) + 2) report_short_file(diag, file, first);
  }
}

std::int64_t find_line_pos(SourceFile& file, std::uint32_t line) {
  if (!cache_line(file, line)) return no_line;
  return file.line_offsets[line - 1];
}

bool cache_line(SourceFile& file, std::uint64_t line) {
  if (file.line_offsets.empty()) file.line_offsets.push_back(0);  // line 1
  const std::uint64_t last = last_cached(file);
  if (line <= last) return true;
  if (file.last_line_is_final) return false;
  SourceCursor fi(file.fi, file.line_offsets.back());
  const std::uint64_t due = line - last;
  if (skip_lines(fi, due, [&](std::int64_t at) { file.line_offsets.push_back(at); }) < due) {
    file.last_line_is_final = true;
    return false;
  }
  return true;
}

std::int64_t cached_line_pos(const SourceFile& file, std::uint32_t line) {
  if (line < 1 || line > last_cached(file)) return no_line;
  return file.line_offsets[line - 1];
}

void learn_line_end(SourceFile& file, std::uint32_t line, std::int64_t next, bool at_end) {
  if (file.line_offsets.empty() || line != last_cached(file) || file.last_line_is_final) return;
  if (at_end) file.last_line_is_final = true;
  else file.line_offsets.push_back(next);
}

}  // namespace weavasm
