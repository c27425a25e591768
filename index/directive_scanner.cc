#include "index/directive_scanner.h"

#include <cxxabi.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>


#include "index/number_reader.h"
#include "io/line_cursor.h"
#include "io/line_reader.h"
#include "io/failure.h"
#include "io/line_scan.h"
#include "io/platform.h"

namespace weavasm {

namespace {

const char* const builtin_name = "<built-in>";

bool starts_with(const char* p, const char* end, const char* word, std::size_t len) {
  return static_cast<std::size_t>(end - p) >= len && std::memcmp(p, word, len) == 0;
}

const char* skip_blanks(const char* p, const char* end) {
  while (p < end && is_blank(*p)) ++p;
  return p;
}

// In dwarf5 mode a directive's name ends at white space (or the line's end):
// `.local` and `.file_x` are other directives.
bool name_ends(const char* p, const char* end, const ScanOptions& options) {
  return !options.dwarf5 || p == end || is_blank(*p) || *p == '\0';
}

// UTF-8 bytes too: gcc writes identifiers such as _Z5caféi as they are.
bool symbol_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

Directive classify_directive(const char* text, const char* end, const char*& operand, const ScanOptions& options) {
  if (options.demangle && starts_with(text, end, "_Z", 2)) {
    const char* p = text + 2;
    while (p < end && symbol_char(*p)) ++p;
    if (p < end && *p == ':') {
      operand = p;
      return Directive::label;
    }
    return Directive::none;
  }
  const char* p = skip_blanks(text, end);  // a NUL is not blank: it ends the text
  if (starts_with(p, end, ".file", 5) && name_ends(p + 5, end, options)) {
    operand = p + 5;
    return Directive::file;
  }
  if (starts_with(p, end, ".loc", 4) && name_ends(p + 4, end, options)) {
    operand = p + 4;
    return Directive::loc;
  }
  return Directive::none;
}

LineScanner::LineScanner(DirectiveIndex& index, Diagnostics& diag, const ScanOptions& options)
    : index_(index), diag_(diag), options_(options) {}

void LineScanner::report(std::uint64_t line, const char* directive, const char* reason, const LineText& text,
                         std::string_view after) {
  diag_.put_number(static_cast<std::uint32_t>(line), 3);  // as a 32-bit count of lines prints it
  diag_.put(": '");
  diag_.put(directive);
  diag_.put("': invalid format: ");
  diag_.put(reason);
  diag_.put(": \"");
  // The line as a C string would print: up to a NUL; in pieces, however
  // long it is.
  text.open().read_rest([this](std::string_view piece) { diag_.put(piece); });
  diag_.put("\"");
  diag_.put(after);
  diag_.put("\n");
}

void LineScanner::report(std::uint64_t line, const char* directive, const char* reason, const char* text,
                         std::size_t len) {
  report(line, directive, reason, LineText{text, text + len});
}

namespace {

// Room for one more before a record is added, so that a failure changes
// nothing; grown geometrically, as one at a time would copy the vector on
// every .file line.
template <class T>
void room_for_one(std::vector<T>& v) {
  if (v.size() == v.capacity()) v.reserve(v.size() < 8 ? 8 : v.size() * 2);
}

// Names that stand for no file: never looked for, never reported.
bool is_pseudo_file(const std::string& name, bool dwarf5) {
  if (name == builtin_name) return true;
  return dwarf5 && (name == "<stdin>" || name == "<command-line>");
}

}  // namespace

SourceFile& LineScanner::add_record(const FileDirective& d, const SourceName& name) {
  room_for_one(first_lines_);
  SourceFile& rec = index_.source_files.append(d.number, d.shown, false);
  first_lines_.push_back(0);
  rec.key = source_key(name, comp_dir_, options_.lookup.prefix_strip);
  rec.full = lexically_normal(name.full);
  return rec;
}

void LineScanner::take_file(const FileDirective& d, const LineText& text, std::uint64_t line_no) {
  const bool number_ok = d.has_number && (options_.dwarf5 || d.number != 0);
  if (d.dir.empty() && is_pseudo_file(d.name, options_.dwarf5)) {
    if (!number_ok) return report(line_no, ".file", "get file number", text);
    if (!index_.source_files.has_record(d.number)) {
      room_for_one(first_lines_);
      index_.source_files.append(d.number, d.name, true);
      first_lines_.push_back(0);
    }
    return;
  }
  // A name no system can open is not kept, whatever it says.
  if (d.too_long) return report(line_no, ".file", "open file name", text);
  const SourceName source_name = full_source_name(d.dir, d.name, comp_dir_);
  if (!options_.look_up_sources) {
    if (!number_ok) return report(line_no, ".file", "get file number", text);
    if (index_.source_files.has_record(d.number)) return;  // the earliest decides
    add_record(d, source_name);
    return;
  }
  // Listings repeat a `.file` line by the thousand: the last answer stands.
  const bool remembered = memo_.valid && memo_.name.full == source_name.full && memo_.name.relative == source_name.relative;
  FoundSource found;
  if (remembered) {
    found.found = memo_.found;
    found.path = memo_.path;
    found.info = memo_.info;
  } else {
    if (!ahead_ || !ahead_->take(source_name, found)) found = options_.lookup.find(source_name);
    if (found.resource_error) throw Failure(d.shown, platform::describe_error(found.resource_error));
    memo_.valid = false;
    memo_.name = source_name;
    memo_.found = found.found;
    memo_.path = found.path;
    memo_.info = found.info;
    memo_.valid = true;
  }
  struct Closer {  // the descriptor, unless a record takes it
    int fd;
    ~Closer() { platform::close_fd(fd); }
  } closer{found.fd};
  if (!found.found) {
    if (number_ok) {
      if (options_.dwarf5) index_.source_files.mark_missing(d.number);
      if (!index_.source_files.has_record(d.number) && missing_seen_.insert(d.number).second)
        index_.missing_files.push_back(MissingFile{d.number, d.shown});
    }
    if (!options_.dwarf5) {
      report(line_no, ".file", "open file name", text);
    } else {
      std::vector<std::string> dirs;
      std::string looked_in;
      for (const Candidate& c : options_.lookup.candidates(source_name)) {
        if (std::find(dirs.begin(), dirs.end(), c.shown_dir) != dirs.end()) continue;
        looked_in += (dirs.empty() ? "" : ", ") + c.shown_dir;
        dirs.push_back(c.shown_dir);
      }
      report(line_no, ".file", "source not found", text, " (looked in: " + looked_in + ")");
    }
    if (options_.record_missing_sources && number_ok && !index_.source_files.has_record(d.number)) {
      add_record(d, source_name);
    }
    return;
  }
  for (std::size_t i = 0; i < options_.outputs.size(); ++i) {
    if (!(found.info.id == options_.outputs[i])) continue;
    if (index_.named_outputs.size() <= i) index_.named_outputs.resize(i + 1, false);
    index_.named_outputs[i] = true;
  }
  if (!number_ok) return report(line_no, ".file", "get file number", text);
  if (index_.source_files.has_record(d.number)) return;  // the earliest decides
  Source* source = nullptr;
  if (found.fd < 0) {
    // Remembered: the file was found before, under another number or for a
    // line that made no record.
    source = index_.source_files.find_source(found.info.id);
    if (!source) {
      memo_.valid = false;
      return take_file(d, text, line_no);
    }
  } else {
    closer.fd = -1;
    source = &index_.source_files.add_source(found.path, d.shown, found.fd, found.info);
  }
  SourceFile& rec = add_record(d, source_name);
  rec.source = source;
  if (d.has_md5) {
    rec.check_md5 = true;
    rec.md5 = d.md5;
    source->fi.want_md5();
  }
}

// [text, end) is the whole line as read; the operand follows ".file".
void LineScanner::scan_file(const char* text, const char* end, const char* operand, std::uint64_t line_no) {
  const char* q = operand;
  while (q < end && is_blank(*q)) ++q;
  if (q == end || *q == '"') return;  // `.file "name"`: the unit's name, no number

  const LineText line{text, end};
  const char* open = static_cast<const char*>(std::memchr(q, '"', static_cast<std::size_t>(end - q)));
  if (!open) return report(line_no, ".file", "start file name", line);
  const char* close = static_cast<const char*>(std::memchr(open + 1, '"', static_cast<std::size_t>(end - open - 1)));
  if (!close) return report(line_no, ".file", "end file name", line);

  FileDirective d;
  d.name.assign(open + 1, close);
  d.shown = d.name;
  d.too_long = d.name.size() > PATH_MAX;
  const char* after = nullptr;
  d.has_number = read_number(q, open, d.number, after);
  // What only --dwarf5 reads: file 0, a directory before the name, an md5.
  const char* rest = close + 1;
  while (rest < end && is_blank(*rest)) ++rest;
  if ((d.has_number && d.number == 0) || (rest < end && *rest == '"') ||
      (end - rest >= 3 && std::memcmp(rest, "md5", 3) == 0))
    index_.dwarf5_forms = true;
  take_file(d, line, line_no);
}

// The operand follows ".file" at character `operand_at` of the line (which
// is read whole, however long).
void LineScanner::scan_file_dwarf5(const LineText& line, std::size_t operand_at, std::uint64_t line_no) {
  LineCursor c = line.open();
  for (std::size_t i = 0; i < operand_at; ++i) c.next();
  skip_blanks(c);
  if (c.at_end()) return;
  if (c.peek() == '"') {  // `.file "name"`: the unit's name, no number
    std::string unit;
    bool unit_long = false;
    if (unit_name_.empty() && read_quoted(c, unit, PATH_MAX, unit_long) && !unit_long) unit_name_ = unit;
    return;
  }

  FileDirective d;
  d.has_number = read_number(c, d.number);
  while (!c.at_end() && c.peek() != '"') c.next();
  if (c.at_end()) return report(line_no, ".file", "start file name", line);
  // Names are kept only as long as a system can open them.
  std::string first, second;
  bool first_long = false, second_long = false;
  if (!read_quoted(c, first, PATH_MAX, first_long)) return report(line_no, ".file", "end file name", line);
  skip_blanks(c);
  const bool has_dir = c.peek() == '"';
  if (has_dir && !read_quoted(c, second, PATH_MAX, second_long))
    return report(line_no, ".file", "end file name", line);
  d.has_md5 = read_md5(c, d.md5);
  d.too_long = first_long || second_long;
  if (has_dir) {
    d.dir = std::move(first);
    d.name = std::move(second);
  } else {
    d.name = std::move(first);
  }
  // Shown as the directive gives it: NAME for one string and for file 0,
  // DIR/NAME for two.
  const bool absolute = !d.name.empty() && d.name[0] == '/';
  d.shown = has_dir && d.number != 0 && !absolute ? d.dir + "/" + d.name : d.name;
  if (d.has_number && d.number == 0 && has_dir && !d.too_long) {  // the compilation directory
    comp_dir_ = d.dir;
    comp_dir_given_ = true;
  } else if (!comp_dir_given_ && comp_dir_.empty() && has_dir && !d.too_long && names_unit(d.dir, d.name)) {
    comp_dir_ = d.dir;
  }
  take_file(d, line, line_no);
}

// Whether `.file N "dir" "name"` names the unit's source as clang's DWARF 4
// listings do: an absolute directory, and a relative name that is the
// unit's name or ends in "/" and it.
bool LineScanner::names_unit(const std::string& dir, const std::string& name) const {
  const std::string& unit = unit_name_;
  if (unit.empty() || dir.empty() || dir[0] != '/' || name.empty() || name[0] == '/') return false;
  if (name.size() < unit.size() || name.compare(name.size() - unit.size(), unit.size(), unit) != 0) return false;
  return name.size() == unit.size() || name[name.size() - unit.size() - 1] == '/';
}

const char* LineScanner::take_loc(int numbers, std::uint32_t file_number, std::uint32_t src_line,
                                  std::uint64_t line) {
  if (numbers < 2) return "get file/line number";
  if (src_line == 0) return options_.dwarf5 ? nullptr : "zero line number";  // code of no source line
  const std::size_t found = index_.source_files.find_source_file(file_number);
  if (found == SourceTable::not_found) {
    // A source not found, or a name that is no file, was said once, on its
    // `.file` line.
    if (options_.dwarf5 && (index_.source_files.is_missing(file_number) || index_.source_files.is_builtin(file_number)))
      return nullptr;
    return "wrong file number";
  }

  const bool backward = src_line <= highest_src_line_;
  index_.loc_marks.emplace_back(line, static_cast<std::uint32_t>(found), src_line, backward);
  std::uint32_t& first = first_lines_[found];
  if (first == 0 || first > src_line) first = src_line;
  if (!backward) highest_src_line_ = src_line;
  return nullptr;
}

void LineScanner::finish() {
  for (std::size_t i = 0; i < first_lines_.size(); ++i) {
    SourceFile& rec = index_.source_files[i];
    // Of a record without a source nothing is read.
    rec.first_src_line = rec.source ? first_lines_[i] : 0;
    if (rec.first_src_line != 0) rec.source->referenced = true;
  }
}

void LineScanner::scan_label(const char* text, const char* colon, std::uint64_t line) {
  const std::string mangled(text, colon);
  int status = -1;
  char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  if (status == 0 && demangled) {
    try {
      index_.labels.emplace_back(LabelMark{line, demangled});
    } catch (...) {
      std::free(demangled);
      throw;
    }
  }
  std::free(demangled);
}

void LineScanner::scan_line(const char* text, std::size_t len, std::uint64_t line) {
  const void* nul = std::memchr(text, '\0', len);
  const char* const end = nul ? static_cast<const char*>(nul) : text + len;
  const char* operand = nullptr;
  switch (classify_directive(text, end, operand, options_)) {
    case Directive::none:
      return;
    case Directive::file:
      if (options_.dwarf5) return scan_file_dwarf5(LineText{text, end}, static_cast<std::size_t>(operand - text), line);
      return scan_file(text, end, operand, line);
    case Directive::loc: {
      std::uint32_t file_number = 0, src_line = 0;
      const int numbers = read_two_numbers(operand, end, file_number, src_line);
      if (const char* why = take_loc(numbers, file_number, src_line, line)) report(line, ".loc", why, text, len);
      return;
    }
    case Directive::label:
      return scan_label(text, operand, line);
  }
}

void LineScanner::scan_whole_line(const LineText& text, const char* head, std::size_t head_len, std::uint64_t line) {
  const void* nul = std::memchr(head, '\0', head_len);
  const char* const end = nul ? static_cast<const char*>(nul) : head + head_len;
  const char* operand = nullptr;
  switch (classify_directive(head, end, operand, options_)) {
    case Directive::none:
      return;
    case Directive::file:
      return scan_file_dwarf5(text, static_cast<std::size_t>(operand - head), line);
    case Directive::loc: {
      LineCursor c = text.open();
      for (const char* p = head; p < operand; ++p) c.next();
      std::uint32_t file_number = 0, src_line = 0;
      const int numbers = read_two_numbers(c, file_number, src_line);
      if (const char* why = take_loc(numbers, file_number, src_line, line)) report(line, ".loc", why, text);
      return;
    }
    case Directive::label:
      return scan_label(head, operand, line);
  }
}

}  // namespace weavasm
