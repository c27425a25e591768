#include "views/json_map.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Whether `c` stands in a JSON string as it is: no control, no quote or
// backslash, nothing past ASCII (which may need checking), and in a page no
// '<'.
bool stands(unsigned char c, bool in_page) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && !(in_page && c == '<');
}

// The JSON string of `s`, in pieces handed to put(text). The bytes that
// do not stand as they are are found sixteen at a time where the processor
// can: every line of a listing goes through here, most of them plain but
// for their tabs.
template <class Put>
void json_string(Put&& put, std::string_view s, bool in_page) {
  static const char hex[] = "0123456789abcdef";
  put(std::string_view("\"", 1));
  std::size_t plain = 0;  // the start of the run not yet written
  // s[j], which does not stand as it is; where to look on from.
  const auto special = [&](std::size_t j) {
    const unsigned char c = static_cast<unsigned char>(s[j]);
    std::size_t n = 1;
    if (c >= 0x80 && (n = utf8_length(s, j)) != 0) return j + n;  // a character of the run
    put(s.substr(plain, j - plain));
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
    plain = j + 1;
    return j + 1;
  };
  std::size_t i = 0;  // the first byte not looked at
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20), quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'),
                angle = _mm_set1_epi8(in_page ? '<' : '"');
  std::size_t block = 0;
  for (; block + 16 <= s.size(); block += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + block));
    // Signed: the bytes past ASCII are below a space too.
    const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, quote)),
                                   _mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, angle)));
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m)); mask; mask &= mask - 1) {
      const std::size_t j = block + static_cast<std::size_t>(__builtin_ctz(mask));
      if (j >= i) i = special(j);  // else within a character begun before
    }
  }
  i = std::max(i, block);
#endif
  while (i < s.size()) i = stands(static_cast<unsigned char>(s[i]), in_page) ? i + 1 : special(i);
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
