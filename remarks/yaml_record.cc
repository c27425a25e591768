#include "remarks/yaml_record.h"

#include <yaml.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "io/parallel.h"
#include "remarks/remark_piece.h"

namespace weavasm {

namespace {

/// Whether a line beginning at p starts a document ("---" and then a blank
/// or the end). `e` is the end of what is known; `at_eof`: of the file.
bool document_start(const char* p, const char* e, bool at_eof) {
  if (e - p < 3 || p[0] != '-' || p[1] != '-' || p[2] != '-') return false;
  if (e - p == 3) return at_eof;
  const char c = p[3];
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A stretch of the record in memory, [base, base + bytes.size()), grown
// on demand.
struct Window {
  const RecordInput& input;
  std::vector<char>& bytes;
  std::int64_t base;
  std::optional<RecordError>& error;

  std::int64_t end() const { return base + static_cast<std::int64_t>(bytes.size()); }
  bool at_eof() const { return end() >= input.size; }
  const char* at(std::int64_t offset) const { return bytes.data() + (offset - base); }

  /// Reads on to at least `want` (or the file's end). False on a failed read.
  bool reach(std::int64_t want) {
    want = std::min(want, input.size);
    while (end() < want) {
      const std::size_t old = bytes.size();
      const std::size_t more = static_cast<std::size_t>(std::max<std::int64_t>(want - end(), 64 * 1024));
      const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(more), input.size - end()));
      bytes.resize(old + n);
      const std::size_t got = input.read_at(base + static_cast<std::int64_t>(old), bytes.data() + old, n, error);
      bytes.resize(old + got);
      if (error) return false;
      if (got < n) return true;  // the file is shorter than it was
    }
    return true;
  }

  /// The first document start at or after `from` (from >= 1: the line must
  /// begin after a line feed) and before `limit`; `limit` when there is none.
  /// -1 on a failed read.
  std::int64_t next_start(std::int64_t from, std::int64_t limit) {
    std::int64_t lf = from - 1;  // where to look for the line feed before a start
    while (lf < limit - 1) {
      if (!reach(std::min(limit, lf + 64 * 1024))) return -1;
      const std::int64_t known = std::min(end(), limit - 1);
      if (lf >= known) return limit;  // the file ends sooner
      const char* p = at(lf);
      const char* found = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(known - lf)));
      if (!found) {
        lf = known;
        continue;
      }
      const std::int64_t line = lf + (found - p) + 1;
      if (!reach(line + 4)) return -1;
      if (document_start(at(line), at(end()), at_eof())) return line;
      lf = line;
    }
    return limit;
  }
};

// The parse of one piece: its remarks, or its first error, with places
// relative to the piece.
struct Slot {
  std::vector<char> bytes;
  RemarkPiece piece;
  std::uint64_t lines = 0;  // the line feeds of the piece
  bool failed = false;
  std::optional<RecordError> read_error;
  std::uint64_t line = 0, column = 0;  // 0-based, in the piece
  std::string what;
};

class PieceParser {
 public:
  /// `line`: the piece's lines before p.
  PieceParser(const char* p, std::size_t n, Slot& slot, std::uint64_t line) : slot_(slot), line_(line), p_(p), n_(n) {
    ok_ = yaml_parser_initialize(&parser_) != 0;
    if (ok_) yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(p), n);
  }
  ~PieceParser() {
    if (have_) yaml_event_delete(&event_);
    if (ok_) yaml_parser_delete(&parser_);
  }
  PieceParser(const PieceParser&) = delete;
  PieceParser& operator=(const PieceParser&) = delete;

  void run() {
    if (!ok_) return fail_at(0, 0, "out of memory");
    if (!next() || !expect(YAML_STREAM_START_EVENT, "a stream")) return;
    for (;;) {
      if (!next()) return;
      if (event_.type == YAML_STREAM_END_EVENT) return;
      if (!expect(YAML_DOCUMENT_START_EVENT, "a document") || !document()) return;
    }
  }

 private:
  bool next() {
    if (have_) yaml_event_delete(&event_);
    have_ = false;
    if (!yaml_parser_parse(&parser_, &event_)) {
      std::string what = parser_.problem ? parser_.problem : "malformed YAML";
      if (parser_.context) what = what + " (" + parser_.context + ")";
      if (parser_.error == YAML_READER_ERROR) {
        // The reader decodes ahead of the scanner: its mark is not where
        // the bad byte is, but its offset is.
        const std::size_t at = std::min(parser_.problem_offset, n_);
        std::size_t column = 0;
        while (column < at && p_[at - column - 1] != '\n') ++column;
        fail_at(static_cast<std::size_t>(std::count(p_, p_ + at, '\n')), column, what);
        return false;
      }
      fail_at(parser_.problem_mark.line, parser_.problem_mark.column, what);
      return false;
    }
    have_ = true;
    return true;
  }

  bool fail(const std::string& what) {
    fail_at(event_.start_mark.line, event_.start_mark.column, what);
    return false;
  }
  void fail_at(std::size_t line, std::size_t column, const std::string& what) {
    slot_.failed = true;
    slot_.line = line_ + line;
    slot_.column = column;
    slot_.what = what;
  }

  bool expect(yaml_event_type_t type, const char* what) {
    if (event_.type == type) return true;
    return fail(std::string("expected ") + what);
  }

  std::string_view scalar() const {
    return std::string_view(reinterpret_cast<const char*>(event_.data.scalar.value), event_.data.scalar.length);
  }

  /// The next event, which must be a scalar value.
  bool scalar_value(const char* key) {
    if (!next()) return false;
    if (event_.type != YAML_SCALAR_EVENT) return fail(std::string(key) + " is not a scalar");
    return true;
  }

  bool number_value(const char* key, std::uint32_t& out) {
    if (!scalar_value(key)) return false;
    const std::string_view s = scalar();
    std::uint64_t v = 0;
    if (s.empty()) return fail(std::string(key) + " is not a number");
    for (const char c : s) {
      if (c < '0' || c > '9') return fail(std::string(key) + " is not a number");
      v = v * 10 + static_cast<unsigned>(c - '0');
      if (v > UINT32_MAX) return fail(std::string(key) + " is out of range");
    }
    out = static_cast<std::uint32_t>(v);
    return true;
  }

  /// Passes over the value that comes next, however deep.
  bool skip_value() {
    if (!next()) return false;
    if (event_.type != YAML_MAPPING_START_EVENT && event_.type != YAML_SEQUENCE_START_EVENT) return true;
    std::size_t depth = 1;
    while (depth > 0) {
      if (!next()) return false;
      switch (event_.type) {
        case YAML_MAPPING_START_EVENT:
        case YAML_SEQUENCE_START_EVENT: ++depth; break;
        case YAML_MAPPING_END_EVENT:
        case YAML_SEQUENCE_END_EVENT: --depth; break;
        default: break;
      }
    }
    return true;
  }

  /// The next event: a key of the mapping, or its end (then false in `more`).
  bool key(bool& more) {
    if (!next()) return false;
    more = event_.type != YAML_MAPPING_END_EVENT;
    if (more && event_.type != YAML_SCALAR_EVENT) return fail("a key is not a scalar");
    return true;
  }

  bool location(RemarkPiece::TextId& file, std::uint32_t& line, std::uint32_t& column) {
    if (!next()) return false;
    if (event_.type != YAML_MAPPING_START_EVENT) return fail("DebugLoc is not a mapping");
    for (;;) {
      bool more;
      if (!key(more)) return false;
      if (!more) return true;
      const std::string_view k = scalar();
      if (k == "File") {
        if (!scalar_value("File")) return false;
        file = slot_.piece.text(scalar());
      } else if (k == "Line") {
        if (!number_value("Line", line)) return false;
      } else if (k == "Column") {
        if (!number_value("Column", column)) return false;
      } else if (!skip_value()) {
        return false;
      }
    }
  }

  bool args() {
    if (!next()) return false;
    if (event_.type != YAML_SEQUENCE_START_EVENT) return fail("Args is not a list");
    for (;;) {
      if (!next()) return false;
      if (event_.type == YAML_SEQUENCE_END_EVENT) return true;
      if (event_.type != YAML_MAPPING_START_EVENT) return fail("an argument is not a mapping");
      for (;;) {
        bool more;
        if (!key(more)) return false;
        if (!more) break;
        if (scalar() == "DebugLoc") {
          if (!skip_value()) return false;
          continue;
        }
        if (!next()) return false;
        if (event_.type == YAML_SCALAR_EVENT) {
          message_.append(scalar().data(), scalar().size());
        } else if (event_.type == YAML_MAPPING_START_EVENT || event_.type == YAML_SEQUENCE_START_EVENT) {
          return fail("an argument's value is not a scalar");
        }
      }
    }
  }

  bool kind_of_tag(RemarkKind& kind) {
    const char* tag = reinterpret_cast<const char*>(event_.data.mapping_start.tag);
    if (!tag) return fail("a remark has no kind (a tag such as !Passed)");
    const std::string_view t(tag);
    if (t == "!Passed") kind = RemarkKind::passed;
    else if (t == "!Missed" || t == "!Failure") kind = RemarkKind::missed;
    else if (t == "!Analysis" || t == "!AnalysisFPCommute" || t == "!AnalysisAliasing") kind = RemarkKind::analysis;
    else return fail("unknown kind of remark " + std::string(t));
    return true;
  }

  bool document() {
    if (!next()) return false;
    if (event_.type != YAML_MAPPING_START_EVENT) return fail("a remark is not a mapping");
    RemarkPiece::Entry entry;
    if (!kind_of_tag(entry.kind)) return false;
    bool has_pass = false, has_name = false, has_function = false;
    message_.clear();
    for (;;) {
      bool more;
      if (!key(more)) return false;
      if (!more) break;
      const std::string_view k = scalar();
      if (k == "Pass" || k == "Name" || k == "Function") {
        const char which = k[0];
        if (!scalar_value(which == 'P' ? "Pass" : which == 'N' ? "Name" : "Function")) return false;
        const RemarkPiece::TextId id = slot_.piece.text(scalar());
        if (which == 'P') entry.pass = id, has_pass = true;
        else if (which == 'N') entry.name = id, has_name = true;
        else entry.function = id, has_function = true;
      } else if (k == "DebugLoc") {
        if (!location(entry.file, entry.line, entry.column)) return false;
      } else if (k == "Args") {
        if (!args()) return false;
      } else if (!skip_value()) {
        return false;
      }
    }
    if (!has_pass) return fail("a remark has no Pass");
    if (!has_name) return fail("a remark has no Name");
    if (!has_function) return fail("a remark has no Function");
    if (!next() || !expect(YAML_DOCUMENT_END_EVENT, "the document's end")) return false;
    if (event_.data.document_end.implicit) return fail("truncated: a remark does not end with its \"...\" line");
    one_line(message_);
    entry.message = slot_.piece.text(message_);
    slot_.piece.entries.push_back(entry);
    return true;
  }

  Slot& slot_;
  const std::uint64_t line_;
  const char* const p_;
  const std::size_t n_;
  yaml_parser_t parser_;
  yaml_event_t event_;
  bool ok_ = false;
  bool have_ = false;
  std::string message_;
};

// The quick way through a document written as clang writes it:
//   --- !Kind
//   Key:             value
//   DebugLoc:        { File: f.c, Line: 4, Column: 3 }
//   Args:
//     - String:          'text'
//     - Callee:          sq
//       DebugLoc:        { File: f.c, Line: 1, Column: 0 }
//   ...
// with printable ASCII only (and tabs in quotes), and values that are plain (with none of
// YAML's indicators at their start and no ": " or " #"), single-quoted or
// double-quoted (the escapes \\ \" \n \t \r), each on its line. It gives
// what libyaml's events give (the fuzz target compares the two); a
// document it does not take is read by libyaml, which says what is wrong
// with it.
class QuickDocument {
 public:
  explicit QuickDocument(RemarkPiece& piece) : piece_(piece) {}

  /// Reads the document at p, up to its "..." line, which the next
  /// document's start or the piece's end `e` must follow; false when it is
  /// not in that form. `next`: after it; `lines`: its line feeds.
  bool read(const char* p, const char* e, const char*& next, std::uint64_t& lines) {
    p_ = p;
    e_ = e;
    lines_ = 0;
    std::string_view l;
    if (!line(l) || l.size() < 6 || l.compare(0, 5, "--- !") != 0) return false;
    RemarkKind kind;
    if (!kind_of(l.substr(4), kind)) return false;
    bool has_pass = false, has_name = false, has_function = false, in_args = false, in_item = false;
    std::uint32_t line_no = 0, column = 0;
    file_ = std::string_view();
    message_.clear();
    for (;;) {
      if (!line(l)) return false;
      if (l == "...") {
        if (p_ != e_ && !document_start(p_, e_, true)) return false;  // more before the next document
        break;
      }
      if (in_args && l.size() > 4 && l.compare(0, 4, "  - ") == 0) {
        if (!arg(l.substr(4))) return false;
        in_item = true;
        continue;
      }
      if (in_item && l.size() > 4 && l.compare(0, 4, "    ") == 0) {
        if (!arg(l.substr(4))) return false;
        continue;
      }
      in_item = false;
      std::string_view k, rest;
      if (!key(l, k, rest)) return false;
      if (rest.empty()) {
        if (k != "Args") return false;  // a nested block other than Args
        in_args = true;
        continue;
      }
      in_args = false;
      if (k == "Args") return false;  // Args that is not a list
      if (k == "DebugLoc") {
        if (!location(rest, line_no, column)) return false;
        continue;
      }
      const int which = k == "Pass" ? 0 : k == "Name" ? 1 : k == "Function" ? 2 : 3;
      if (!block_value(rest, own_[which], values_[which])) return false;
      if (k == "Pass") has_pass = true;
      else if (k == "Name") has_name = true;
      else if (k == "Function") has_function = true;
    }
    if (!has_pass || !has_name || !has_function) return false;
    RemarkPiece::Entry entry;
    entry.kind = kind;
    entry.pass = piece_.text(values_[0]);
    entry.name = piece_.text(values_[1]);
    entry.function = piece_.text(values_[2]);
    entry.file = piece_.text(file_);
    entry.line = line_no;
    entry.column = column;
    one_line(message_);
    entry.message = piece_.text(message_);
    piece_.entries.push_back(entry);
    next = p_;
    lines = lines_;
    return true;
  }

 private:
  /// The next line without its line feed; false at the end, or when it
  /// holds a byte outside printable ASCII and tab.
  bool line(std::string_view& l) {
    if (p_ >= e_) return false;
    const char* q = p_;
    for (;;) {
      // Eight bytes at a time while none is below 0x20, 0x7f or above.
      constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
      while (e_ - q >= 8) {
        std::uint64_t x;
        std::memcpy(&x, q, 8);
        const std::uint64_t del = x ^ (0x7f * ones);
        if (((x - 0x20 * ones) & ~x & highs) | (x & highs) | ((del - ones) & ~del & highs)) break;
        q += 8;
      }
      if (q == e_) break;
      const unsigned char c = static_cast<unsigned char>(*q);
      if (c - 0x20u < 0x5fu || c == '\t') {
        ++q;
        continue;
      }
      if (c == '\n') break;
      return false;
    }
    l = std::string_view(p_, static_cast<std::size_t>(q - p_));
    if (q < e_) {
      ++lines_;
      ++q;
    }
    p_ = q;
    return true;
  }

  static bool word_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  }

  static bool kind_of(std::string_view tag, RemarkKind& kind) {
    if (tag == "!Passed") kind = RemarkKind::passed;
    else if (tag == "!Missed" || tag == "!Failure") kind = RemarkKind::missed;
    else if (tag == "!Analysis" || tag == "!AnalysisFPCommute" || tag == "!AnalysisAliasing") kind = RemarkKind::analysis;
    else return false;
    return true;
  }

  /// "Key:" and then nothing, or blanks and the rest.
  static bool key(std::string_view l, std::string_view& k, std::string_view& rest) {
    std::size_t i = 0;
    while (i < l.size() && word_char(l[i])) ++i;
    if (i == 0 || i >= l.size() || l[i] != ':') return false;
    k = l.substr(0, i);
    ++i;
    if (i == l.size()) {
      rest = std::string_view();
      return true;
    }
    if (l[i] != ' ') return false;
    while (i < l.size() && l[i] == ' ') ++i;
    rest = l.substr(i);
    return !rest.empty();
  }

  /// A quoted scalar at the start of `v`, into `out`; `v` is left after it.
  static bool quoted(std::string_view& v, std::string& out) {
    out.clear();
    const char q = v[0];
    std::size_t i = 1;
    for (;;) {
      const std::size_t stop = q == '\'' ? v.find('\'', i) : v.find_first_of("\"\\", i);
      if (stop == std::string_view::npos) return false;  // goes on to another line
      out.append(v.data() + i, stop - i);
      i = stop;
      if (q == '\'') {
        if (i + 1 < v.size() && v[i + 1] == '\'') {
          out += '\'';
          i += 2;
          continue;
        }
        break;
      }
      if (v[i] == '"') break;
      if (i + 1 >= v.size()) return false;
      const char x = v[i + 1];
      if (x == '\\' || x == '"') out += x;
      else if (x == 'n') out += '\n';
      else if (x == 't') out += '\t';
      else if (x == 'r') out += '\r';
      else return false;
      i += 2;
    }
    v.remove_prefix(i + 1);
    return true;
  }

  /// The value of a key in block context: the whole rest of the line, as
  /// `out` (a quoted one unquoted into `own`).
  bool block_value(std::string_view v, std::string& own, std::string_view& out) {
    if (v[0] == '\'' || v[0] == '"') {
      if (!quoted(v, own)) return false;
      out = own;
      return v.find_first_not_of(' ') == std::string_view::npos;
    }
    if (std::strchr("-?:,[]{}#&*!|>%@`", v[0])) return false;
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    // No ": " or " #" inside, no tab, and no ':' at the end.
    for (std::size_t i = 0; i < v.size(); ++i) {
      const char c = v[i];
      if (c == '\t' || (c == ':' && (i + 1 == v.size() || v[i + 1] == ' ')) || (c == '#' && v[i - 1] == ' '))
        return false;
    }
    out = v;
    return true;
  }

  /// One key of an argument: its value joins the message; DebugLoc's not.
  bool arg(std::string_view l) {
    std::string_view k, rest;
    if (!key(l, k, rest) || rest.empty()) return false;
    if (k == "DebugLoc") {
      std::uint32_t a, b;
      return location(rest, a, b, false);
    }
    std::string_view value;
    if (!block_value(rest, scratch_, value)) return false;
    message_.append(value.data(), value.size());
    return true;
  }

  /// "{ File: f.c, Line: 4, Column: 3 }" (keys in any order, others
  /// passed over). Sets the numbers it has, and file_ when `set_file`.
  bool location(std::string_view v, std::uint32_t& line_no, std::uint32_t& column, bool set_file = true) {
    if (v.size() < 2 || v[0] != '{') return false;
    v.remove_prefix(1);
    for (;;) {
      while (!v.empty() && v[0] == ' ') v.remove_prefix(1);
      if (!v.empty() && v[0] == '}') break;
      std::size_t i = 0;
      while (i < v.size() && word_char(v[i])) ++i;
      if (i == 0 || i + 1 >= v.size() || v[i] != ':' || v[i + 1] != ' ') return false;
      const std::string_view k = v.substr(0, i);
      v.remove_prefix(i + 1);
      while (!v.empty() && v[0] == ' ') v.remove_prefix(1);
      if (v.empty()) return false;
      const bool is_file = k == "File";
      std::string& own = is_file && set_file ? file_own_ : scratch_;
      std::string_view value;
      if (v[0] == '\'' || v[0] == '"') {
        if (!quoted(v, own)) return false;
        value = own;
      } else {
        std::size_t j = 0;
        while (j < v.size() && (word_char(v[j]) || v[j] == '.' || v[j] == '/' || v[j] == '+' || v[j] == '-')) ++j;
        if (j == 0 || v[0] == '-') return false;
        value = v.substr(0, j);
        v.remove_prefix(j);
      }
      if (is_file) {
        if (set_file) file_ = value;
      } else if (k == "Line" || k == "Column") {
        std::uint64_t n = 0;
        if (value.empty() || value.size() > 10) return false;
        for (const char c : value) {
          if (c < '0' || c > '9') return false;
          n = n * 10 + static_cast<unsigned>(c - '0');
        }
        if (n > UINT32_MAX) return false;
        (k == "Line" ? line_no : column) = static_cast<std::uint32_t>(n);
      }
      while (!v.empty() && v[0] == ' ') v.remove_prefix(1);
      if (!v.empty() && v[0] == ',') {
        v.remove_prefix(1);
        if (v.empty() || v[0] != ' ') return false;
        continue;
      }
      if (v.empty() || v[0] != '}') return false;
      break;
    }
    v.remove_prefix(1);
    return v.find_first_not_of(' ') == std::string_view::npos;
  }

  RemarkPiece& piece_;
  const char* p_ = nullptr;
  const char* e_ = nullptr;
  std::uint64_t lines_ = 0;
  // Pass, Name, Function and another key's value, as views of the piece or
  // of their own unquoted text.
  std::string_view values_[4];
  std::string own_[4];
  std::string_view file_;
  std::string file_own_, message_, scratch_;
};

/// The first line at or after p (p begins a line) that starts a document;
/// `e` when none does.
const char* document_at(const char* p, const char* e) {
  while (p < e) {
    if (document_start(p, e, true)) return p;
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)));
    if (!lf) return e;
    p = lf + 1;
  }
  return e;
}

/// The piece's documents, each parsed on its own: from its "---" line to
/// the next document's (the first one with what comes before it), so that
/// neither the pieces nor libyaml's reading ahead change what a document
/// gives. A document in clang's layout is read the quick way, unless
/// `quick` is off; libyaml reads the others.
void parse_piece(const char* p, std::size_t n, Slot& slot, bool quick) {
  const char* const e = p + n;
  QuickDocument doc(slot.piece);
  std::uint64_t line = 0;
  while (p < e) {
    const char* next = nullptr;
    std::uint64_t lines = 0;
    if (quick && doc.read(p, e, next, lines)) {
      p = next;
      line += lines;
      continue;
    }
    const char* own = document_at(p, e);
    const char* lf = own < e ? static_cast<const char*>(std::memchr(own, '\n', static_cast<std::size_t>(e - own))) : nullptr;
    const char* stop = lf ? document_at(lf + 1, e) : e;
    PieceParser(p, static_cast<std::size_t>(stop - p), slot, line).run();
    if (slot.failed) return;
    line += static_cast<std::uint64_t>(std::count(p, stop, '\n'));
    p = stop;
  }
  slot.lines = line;
}

/// Piece i of n: from the first cut at or after i * piece to the first at
/// or after (i + 1) * piece. A cut is a document's start, but not the
/// first document's (`first`): what comes before that one (directives)
/// belongs to it.
void make_piece(const RecordInput& input, std::int64_t piece, std::size_t i, std::size_t n, std::int64_t first,
                bool quick, Slot& slot) {
  slot.piece.clear();
  slot.bytes.clear();
  slot.lines = 0;
  slot.failed = false;
  slot.read_error.reset();
  const std::int64_t from = static_cast<std::int64_t>(i) * piece;
  const std::int64_t to = i + 1 == n ? input.size : from + piece;
  Window w{input, slot.bytes, i == 0 ? 0 : from - 1, slot.read_error};
  const std::int64_t start = i == 0 ? 0 : w.next_start(std::max(from, first + 1), to);
  if (start < 0) return;
  if (start >= to) return;  // no document begins here: the one before runs on
  const std::int64_t end = i + 1 == n ? input.size : w.next_start(std::max(to, first + 1), input.size);
  if (end < 0 || !w.reach(end)) return;
  const std::int64_t stop = std::min(end, w.end());
  const char* p = w.at(start);
  parse_piece(p, static_cast<std::size_t>(stop - start), slot, quick);
}

}  // namespace

std::optional<RecordError> read_yaml_record(const RecordInput& input, WorkerPool& pool, const RecordOptions& options,
                                            RemarkSet& set) {
  const std::int64_t piece = static_cast<std::int64_t>(std::max<std::size_t>(options.piece_bytes, 1));
  const std::size_t n = input.size == 0 ? 1 : static_cast<std::size_t>((input.size + piece - 1) / piece);
  std::optional<RecordError> first;
  // Where the first document starts (the file's size when none does).
  std::vector<char> head;
  Window w{input, head, 0, first};
  std::int64_t first_doc = 0;
  if (!w.reach(4)) return first;
  if (!document_start(w.at(0), w.at(w.end()), w.at_eof())) first_doc = w.next_start(1, input.size);
  if (first_doc < 0) return first;
  std::vector<char>().swap(head);

  std::vector<Slot> slots;
  std::uint64_t line = 0;  // the lines before the piece handed next
  pool.ordered(
      n, pool.threads() + 2, slots,
      [&](std::size_t i, std::size_t, Slot& slot) { make_piece(input, piece, i, n, first_doc, options.yaml_quick, slot);
      },
      [&](std::size_t, Slot& slot) {
        if (first) return;  // the pieces after an error are not looked at
        if (slot.read_error) {
          first = slot.read_error;
        } else if (slot.failed) {
          RecordError e = input.error(slot.what);
          e.line = line + slot.line + 1;
          e.column = slot.column + 1;
          first = e;
        } else {
          set.append(slot.piece);
          line += slot.lines;
        }
      });
  return first;
}

}  // namespace weavasm
