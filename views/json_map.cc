#include "views/json_map.h"

#include <algorithm>

#include "views/remark_views.h"

namespace weavasm {

namespace {

// The length of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  std::size_t n;
  unsigned low = 0x80, high = 0xbf;  // the second byte's range
  if (c >= 0xc2 && c <= 0xdf) n = 2;
  else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    if (c == 0xe0) low = 0xa0;  // no overlong forms
    if (c == 0xed) high = 0x9f;  // no surrogates
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    if (c == 0xf0) low = 0x90;
    if (c == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
  return n;
}

void write_hex(TextOut& out, const Md5Digest& d) {
  static const char hex[] = "0123456789abcdef";
  out << '"';
  for (unsigned char b : d) out << hex[b >> 4] << hex[b & 15];
  out << '"';
}

}  // namespace

namespace {

// The JSON string of `s`, in pieces handed to put(text).
template <class Put>
void json_string(Put&& put, std::string_view s, bool in_page) {
  static const char hex[] = "0123456789abcdef";
  put(std::string_view("\"", 1));
  std::size_t plain = 0;  // the start of the run not yet written
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && !(in_page && c == '<')) {
      ++i;
      continue;
    }
    std::size_t n = 1;
    if (c >= 0x80 && (n = utf8_length(s, i)) != 0) {
      i += n;
      continue;
    }
    put(s.substr(plain, i - plain));
    char esc[7] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15], 0};
    if (c == '"' || c == '\\') {
      esc[1] = static_cast<char>(c);
      put(std::string_view(esc, 2));
    } else if (c >= 0x80) {
      put("\\ufffd");
    } else if (c == '\n') {
      put("\\n");
    } else if (c == '\t') {
      put("\\t");
    } else {
      put(std::string_view(esc, 6));
    }
    i += 1;
    plain = i;
  }
  put(s.substr(plain));
  put(std::string_view("\"", 1));
}

}  // namespace

void write_json_string(TextOut& out, std::string_view s, bool in_page) {
  json_string([&](std::string_view t) { out << t; }, s, in_page);
}

void append_json_string(std::string& out, std::string_view s, bool in_page) {
  json_string([&](std::string_view t) { out.append(t.data(), t.size()); }, s, in_page);
}

void write_json_files(const DirectiveIndex& index, TextOut& out) {
  const SourceTable& table = index.source_files;
  out << "\"files\":[";
  std::size_t count = 0;
  for (std::size_t i = 0; i < table.item_count(); ++i) {
    const SourceFile& f = table[i];
    const Source* s = f.source;
    const bool found = s && !f.is_builtin;
    out << (count++ ? ",\n" : "\n") << "{\"name\":";
    write_json_string(out, f.name);
    out << ",\"path\":";
    if (found) write_json_string(out, s->path);
    else out << "null";
    out << ",\"md5\":";
    if (f.check_md5) write_hex(out, f.md5);
    else out << "null";
    const bool read = found && s->referenced && !s->read_error;
    const bool stale = read && f.check_md5 && s->fi.digest() != f.md5;
    out << ",\"found\":" << (found ? "true" : "false") << ",\"stale\":" << (stale ? "true" : "false") << '}';
  }
  for (const MissingFile& m : index.missing_files) {
    if (table.has_record(m.number)) continue;  // a later line found it
    out << (count++ ? ",\n" : "\n") << "{\"name\":";
    write_json_string(out, m.name);
    out << ",\"path\":null,\"md5\":null,\"found\":false,\"stale\":false}";
  }
  out << "]";
}

void write_json_function(const Function& f, TextOut& out) {
  out << "{\"name\":";
  write_json_string(out, f.demangled());
  out << ",\"mangled\":";
  write_json_string(out, f.name());
  out << ",\"first\":" << f.first << ",\"last\":" << f.last << ",\"insns\":" << std::uint64_t{f.insns}
      << ",\"source\":";
  if (f.source.line == 0) out << "null";
  else out << "{\"file\":" << std::uint64_t{f.source.file} << ",\"line\":" << std::uint64_t{f.source.line} << '}';
  out << '}';
}

void write_json_line(const InstructionLine& line, TextOut& out) {
  out << "{\"asm\":" << line.line << ",\"file\":" << std::uint64_t{line.source.file}
      << ",\"line\":" << std::uint64_t{line.source.line} << '}';
}

void write_json_map(const ListingModel& model, const DirectiveIndex& index, const std::vector<std::size_t>& functions,
                    TextOut& out, const RemarkPlaces* remarks) {
  out << json_opening();
  write_json_files(index, out);
  out << ",\n\"functions\":[";
  std::size_t count = 0;
  for (std::size_t i : functions) {
    out << (count++ ? ",\n" : "\n");
    write_json_function(model.functions[i], out);
  }
  out << "],\n\"lines\":[";
  // The instructions of the functions shown, found by their lines.
  count = 0;
  auto line = model.lines.begin();
  for (std::size_t i : functions) {
    const Function& f = model.functions[i];
    line = std::lower_bound(line, model.lines.end(), f.first,
                            [](const InstructionLine& l, std::uint64_t first) { return l.line < first; });
    for (; line != model.lines.end() && line->line <= f.last; ++line) {
      if (line->source.line == 0) continue;
      out << (count++ ? ",\n" : "\n");
      write_json_line(*line, out);
    }
  }
  out << ']';
  if (remarks) write_json_remarks(*remarks, model, functions, out);
  out << "}\n";
}

}  // namespace weavasm
