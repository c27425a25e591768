#include "source/line_offsets.h"

#include "io/failure.h"
#include "io/line_reader.h"

namespace weavasm {

namespace {

std::uint64_t last_cached(const SourceFile& file) {
  return std::uint64_t{file.first_src_line} + file.line_offsets.size() - 1;
}

void report_short_file(Diagnostics& diag, const SourceFile& file) {
  diag.put("file name \"");
  diag.put(file.name.c_str());  // as a C string would print: up to a NUL
  diag.put("\": has no line number ");
  diag.put_number(file.first_src_line);
  diag.put('\n');
}

void report_changed_source(Diagnostics& diag, const SourceFile& file) {
  diag.put("file name \"");
  diag.put(file.name.c_str());
  diag.put("\": differs from the compiled source (md5)\n");
}

}  // namespace

void seed_line_offsets(SourceTable& files, Diagnostics& diag) {
  for (std::size_t i = 0; i < files.item_count(); ++i) {
    SourceFile& file = files[i];
    if (file.is_builtin || file.first_src_line == 0) continue;
    if (!file.fi.attached()) throw Failure("zptr it->fi");
    file.line_offsets.push_back(0);
    const std::uint32_t smallest = file.first_src_line;
    file.first_src_line = smallest > context_radius ? smallest - context_radius : 1;
    // Read from the start of the file. The end of the file is only an error
    // when a line is still due after the one that met it.
    SourceCursor fi(file.fi, 0);
    if (file.fi.md5_differs()) report_changed_source(diag, file);
    const std::uint64_t due = file.first_src_line - 1;
    const std::uint64_t skipped = skip_lines(fi, due, [](std::int64_t) {});
    if (skipped + 1 < due) report_short_file(diag, file);
    if (due > 0) file.line_offsets.back() = fi.tell();
  }
}

std::int64_t find_line_pos(SourceFile& file, std::uint32_t line) {
  if (line < file.first_src_line) throw Failure("find_line_pos \"first_src_line\" overflow");
  if (file.line_offsets.empty()) throw Failure("find_line_pos empty");
  if (!cache_line(file, line)) return no_line;
  return file.line_offsets[line - file.first_src_line];
}

bool cache_line(SourceFile& file, std::uint64_t line) {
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
  if (file.line_offsets.empty() || line < file.first_src_line || line > last_cached(file)) return no_line;
  return file.line_offsets[line - file.first_src_line];
}

void learn_line_end(SourceFile& file, std::uint32_t line, std::int64_t next, bool at_end) {
  if (file.line_offsets.empty() || line != last_cached(file) || file.last_line_is_final) return;
  if (at_end) file.last_line_is_final = true;
  else file.line_offsets.push_back(next);
}

}  // namespace weavasm
