// The listing's functions: where each begins and ends, what its lines are,
// and which source lines its instructions come from.
//
// Every line of a listing is one of five kinds (classify_line): blank, a
// comment, a label (a symbol and ':' at its start), a directive (its first
// word begins with '.', or `name = value`), or an instruction (anything
// else).
//
// A function is a label its listing declares a function (`.type NAME,
// @function` or `.ent NAME` before the label), or, where no function is
// open, a label in a code section that is none of the compiler's local
// labels and no object, once code follows it before another such label
// (Mach-O has no .type, icc writes it after the code). It runs from that
// label to its `.size NAME, ...` line (or MIPS's and Alpha's `.end NAME`),
// or clang's `.Lfunc_end` label before that, or where neither comes, its
// `.cfi_endproc`; never to the next label. Code between its .cfi_endproc
// and its .size is its own (the symbol's size holds it). Every instruction
// in it is attributed to the source line of the `.loc` before it in the
// function (none before the first, after a `.loc` of line 0, or after one
// pass 1 refused). The directives a target's assembler makes instructions
// of (Dialect::code_insns: .inst, MIPS's .cpload) are instructions.
//
// Sections are followed as the assembler follows them (asm/sections.h);
// what lies in the sections no reader needs (debugging, unwind and
// exception tables, notes) names nothing and is no data.
//
// The model is built in the same pass as pass 1, from the same chunks: a
// scan of each chunk (any thread, scan_model_chunk) keeps the lines that
// matter, and a ModelBuilder applies them in listing order, each chunk right
// after pass 1 resolved it, so that the chunk's marks are known. It keeps
// aggregates: per function and per (function, source line); when asked,
// every instruction's line (16 bytes each) and the symbols that
// instructions and data name.
//
// Thread contract: scan_model_chunk may run on any thread, each call with
// its own ModelChunk; a ModelBuilder is used by one thread, in chunk order.
// The finished model is only read.
#ifndef WEAVASM_FUNCTIONS_LISTING_MODEL_H
#define WEAVASM_FUNCTIONS_LISTING_MODEL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "asm/dialect.h"
#include "asm/sections.h"
#include "index/chunk_scanner.h"
#include "index/counted_list.h"
#include "index/mark_cursor.h"
#include "index/source_table.h"
#include "io/text_arena.h"

namespace weavasm {

enum class LineKind : std::uint8_t { blank, comment, label, directive, instruction };

/// What the line [p, e) of a listing in `dialect` is (a NUL ends it).
/// `name` gets a label's name, or a directive's word (the symbol, for `name
/// = value`), `rest` what follows it (for a label, more text on its line:
/// an instruction when it is not blank or a comment).
LineKind classify_line(const Dialect& dialect, const char* p, const char* e, std::string_view& name,
                       std::string_view& rest);
/// The same for a line known to hold no NUL (the scan checks a chunk once),
/// of which (and past which) `readable` bytes from p may be read.
inline LineKind classify_plain_line(const Dialect& dialect, const char* p, const char* e, std::string_view& name,
                                    std::string_view& rest, std::size_t readable = 0);

/// The directives the model tells apart.
enum class Word : std::uint8_t {
  other,        // anything else: no part in the model
  loc,          // .loc
  type,         // .type
  size,         // .size
  cfi_endproc,  // .cfi_endproc
  section,      // .section, .text, .data, .bss, .pushsection, .popsection, .previous
  alias,        // .set, .equ, .equiv, .thumb_set, or name = value
  data,         // a directive that puts data in place (.long, .string, ...)
  ent,          // .ent NAME (MIPS, Alpha): NAME is a function
  end,          // .end (NAME): the end of function NAME
  global,       // .globl, .global
  common,       // .comm, .lcomm: a symbol and its room
  code,         // a directive the dialect makes instructions of (not told by directive_word)
};
Word directive_word(std::string_view word);

/// Calls on_symbol(name) for each symbol named in an instruction's operands
/// or a data directive's values: not registers, numbers, relocation
/// operators (%hi(...), :lo12:) or numeric labels' references (1b, 2f),
/// which set *numeric. A quoted text is a symbol (clang's `call "foo bar"`)
/// unless `quoted_is_text` (the text of `.string`, `.ascii`).
template <class OnSymbol>
void for_each_symbol(const Dialect& dialect, std::string_view operands, OnSymbol&& on_symbol, bool* numeric = nullptr,
                     bool quoted_is_text = false);

/// Calls on_symbol(symbol) for each symbol the operands of the instruction
/// lines `text` name (each line past its first word).
template <class OnSymbol>
void for_each_operand_symbol(const Dialect& dialect, std::string_view text, OnSymbol&& on_symbol) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view one = text.substr(at, nl - at);
    std::size_t w = 0;
    while (w < one.size() && (one[w] == ' ' || one[w] == '\t')) ++w;
    while (w < one.size() && one[w] != ' ' && one[w] != '\t') ++w;
    for_each_symbol(dialect, one.substr(w), on_symbol);
    at = nl + 1;
  }
}

/// Whether the data directive `word` puts text in place (.ascii, .asciz,
/// .string and its sized forms): its quotes hold characters, not a name.
bool is_text_directive(std::string_view word);

/// A source line: a record of the file table and a line in it; line 0 is
/// no source.
struct SourceKey {
  std::uint32_t file = 0;
  std::uint32_t line = 0;
  bool operator==(const SourceKey& o) const { return file == o.file && line == o.line; }
  bool operator!=(const SourceKey& o) const { return !(*this == o); }
};
struct SourceKeyHash {
  std::size_t operator()(const SourceKey& k) const {
    return std::hash<std::uint64_t>()((std::uint64_t{k.file} << 32) | k.line);
  }
};

struct Function {
  /// Its label's line and its last line (both counted from 1), and where
  /// its label's line begins in the listing.
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::int64_t first_offset = 0;

  /// The label as written, and as c++filt shows it (the same when it is
  /// not a mangled name).
  std::string_view name() const { return std::string_view(text_, name_len_); }
  std::string_view demangled() const {
    return demangled_len_ ? std::string_view(text_ + name_len_, demangled_len_) : name();
  }
  /// Gives it the name `mangled`, kept in `names` with its demangled form.
  void set_name(TextArena& names, std::string_view mangled);
  /// A function of that name and nothing else (for tests and tools).
  static Function named(TextArena& names, std::string_view mangled) {
    Function f;
    f.set_name(names, mangled);
    return f;
  }

  /// Its instructions, and the distinct source lines they come from.
  std::uint32_t insns = 0;
  std::uint32_t lines = 0;
  /// Where it begins: the source line of its first `.loc` (line 0 when it
  /// has none).
  SourceKey source;
  /// Its instructions per source line: ListingModel::by_line.
  std::uint32_t by_line_at = 0;
  std::uint32_t by_line_count = 0;

 private:
  // Both names in one text of the model's arena: the name as written, then
  // the demangled one where that differs. Millions of functions: 64 bytes
  // each, names aside.
  const char* text_ = "";
  std::uint32_t name_len_ = 0;
  std::uint32_t demangled_len_ = 0;
};

/// A label outside every function (and outside debugging sections), with
/// the lines up to the next label, section or object: data an instruction
/// may name. Without ModelOptions::symbols, `last` is the line before what
/// ended it (directives such as .align of the next object may lie between).
struct DataBlock {
  /// The line that began its section, as written (empty: none came).
  std::string_view section;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::int64_t first_offset = 0;
};

/// A symbol `.set NAME, TARGET` (or `NAME = TARGET`, `.equ`) makes another
/// name of a function: identical code folded, a C1 constructor that is its
/// C2.
struct FunctionAlias {
  std::string_view name;
  /// The position of the function in ListingModel::functions.
  std::size_t target = 0;
  /// The directive's line.
  std::uint64_t line = 0;
};

/// A line a reader of part of the listing may begin at, about every
/// resume_gap bytes, and the kind of section the lines before it left
/// (ModelOptions::symbols: the views' pieces, views/line_pieces.h).
struct ResumePoint {
  std::uint64_t line = 0;
  std::int64_t offset = 0;
  SectionKind section = SectionKind::code;
};
constexpr std::int64_t resume_gap = 256 << 10;

/// One instruction's line and where it comes from (ModelOptions::lines).
struct InstructionLine {
  std::uint64_t line;
  SourceKey source;
};

struct ModelOptions {
  /// The listing's syntax.
  const Dialect* dialect = &x86_dialect();
  /// Attribute instructions to source lines (Function::by_line, lines,
  /// source); without it a function is its name, its lines and its
  /// instructions.
  bool attribution = true;
  /// Collect the symbols instructions and data name (ListingModel::used).
  bool symbols = false;
  /// Keep every instruction's line.
  bool lines = false;
  /// How far apart the resume points are, about (ModelOptions::symbols).
  std::int64_t resume_gap = weavasm::resume_gap;
};

/// Instructions of one source line in one function.
using SourceLineCount = std::pair<SourceKey, std::uint32_t>;

/// A function's LineCounts, in the order its lines first come.
class LineCounts {
 public:
  using List = CountedList<SourceLineCount, 4096>;
  LineCounts(const List& list, std::size_t first, std::size_t count) : list_(&list), first_(first), count_(count) {}
  List::const_iterator begin() const { return list_->begin() + static_cast<std::ptrdiff_t>(first_); }
  List::const_iterator end() const { return begin() + static_cast<std::ptrdiff_t>(count_); }
  std::size_t size() const { return count_; }
  const SourceLineCount& operator[](std::size_t i) const { return (*list_)[first_ + i]; }

 private:
  const List* list_;
  std::size_t first_, count_;
};

/// A listing's functions, in listing order; they never move.
using Functions = CountedList<Function, 4096>;

struct ListingModel {
  ListingModel() = default;
  ListingModel(const ListingModel&) = delete;
  ListingModel& operator=(const ListingModel&) = delete;

  Functions functions;
  /// In listing order, each naming a function.
  std::vector<FunctionAlias> aliases;
  std::unordered_map<std::string_view, DataBlock> data;
  /// Every symbol an instruction, or data outside debugging sections, names
  /// (ModelOptions::symbols).
  std::unordered_set<std::string_view> used;
  /// The labels .globl or .global declares (before them) that are no
  /// function's (ModelOptions::symbols).
  std::unordered_set<std::string_view> globals;
  /// In listing order (ModelOptions::lines).
  CountedList<InstructionLine, 65536> lines;
  /// In listing order (ModelOptions::symbols).
  std::vector<ResumePoint> resume_points;
  /// Every function's instructions per source line, one function after
  /// another (ModelOptions::attribution).
  LineCounts::List line_counts;
  /// The texts the rest refers to: names, symbols, sections.
  TextArena names;
  /// The syntax the listing was read in.
  const Dialect* dialect = &x86_dialect();

  LineCounts by_line(const Function& f) const { return LineCounts(line_counts, f.by_line_at, f.by_line_count); }
};

/// What one chunk holds for the model, refilled by scan_model_chunk.
struct alignas(64) ModelChunk {
  /// A line that matters: a label, a directive the model uses, or a run of
  /// instruction lines or of data lines.
  struct Item {
    std::uint32_t line;  // the line feeds in the chunk before it
    LineKind kind;
    Word word;
    bool is_tail;         // the line that runs past the chunk: its head is the scan's tail
    bool more;            // a label with an instruction after it on its line
    bool local;           // a label of the compiler's own, which ends no function (known here, off the ordered path)
    std::uint32_t count;  // lines in a run of instructions or data
    std::uint32_t begin;  // the lines in the scan's bytes: [begin, end)
    std::uint32_t end;
  };
  std::vector<Item> items;
  /// With ModelOptions::symbols: the symbols its instructions name, each
  /// once (they lie in the scan's bytes), found while the chunks are
  /// scanned side by side, not while they are put together.
  std::vector<std::string_view> symbols;
  /// Each symbol's hash (std::hash), found there too.
  std::vector<std::uint64_t> symbol_hashes;
};

/// Finds the lines of the chunk `scan` read (of `size` bytes) that a model
/// built with `options` needs.
void scan_model_chunk(const ChunkScan& scan, std::size_t size, const ModelOptions& options, ModelChunk& out);

/// Puts the model together from the chunks, in order.
class ModelBuilder {
 public:
  ModelBuilder(const DirectiveIndex& index, const ModelOptions& options, ListingModel& model);

  /// The chunk at `offset`, scanned into `scan` and `chunk`, whose first
  /// line is line `first_line`; pass 1 has resolved it.
  void add(const ModelChunk& chunk, const ChunkScan& scan, std::int64_t offset, std::uint64_t first_line);
  /// After the last chunk: the listing has `lines` lines.
  void finish(std::uint64_t lines);

 private:
  void label(std::string_view name, std::uint64_t line, std::int64_t offset, std::string_view rest);
  void directive(Word word, std::string_view name, std::string_view rest, std::uint64_t line, std::string_view text);
  void loc(std::uint64_t line);
  // The text of the line [start, stop) of a chunk (its tail when `tail`),
  // read as the line reader reads it, in `head` if need be.
  static std::string_view read_as_lines_are(const char* start, const char* stop, bool tail, char* head);
  void data_lines(const ModelChunk::Item& run, std::uint64_t line, const char* start, const char* stop, std::int64_t at,
                  char* head);
  void instructions(std::uint32_t n, std::uint64_t line, std::string_view text);
  void close(std::uint64_t last);
  void end_data(std::uint64_t next);
  void note_symbols(std::string_view operands, bool in_code);
  void alias(std::string_view name, std::string_view target, std::uint64_t line);
  void add_resume_point(std::uint64_t line, std::int64_t offset, std::int64_t gap);
  void open_function(std::string_view name, std::uint64_t line, std::int64_t offset);
  void count(std::uint32_t count, std::uint32_t n, std::uint64_t line);
  SourceLineCount& add_line_count(Function& f, std::uint32_t count);
  void close_at_end(std::uint64_t line);
  void code_found();

  const DirectiveIndex& index_;
  ModelOptions options_;
  ListingModel& model_;
  // Declared by .type and not defined yet: each leaves when its label comes,
  // so the set stays small however many functions the listing has.
  std::unordered_set<std::string> function_symbols_;
  // Declared objects (.type NAME, @object), which no code makes functions;
  // they too leave when their label comes.
  std::unordered_set<std::string> object_symbols_;
  // Declared global, and not defined yet.
  std::unordered_set<std::string> global_symbols_;
  // A label in code that becomes a function once code follows it.
  struct Candidate {
    std::string name;
    std::uint64_t line = 0;
    std::int64_t offset = 0;
    SourceKey source;
  };
  Candidate candidate_;
  bool has_candidate_ = false;
  bool candidate_global_ = false;  // declared .globl
  // Instructions past the open function's .cfi_endproc: its own if its
  // .size comes, not if another function or the listing's end does.
  struct Tail {
    std::uint64_t line;
    std::uint32_t n, count;
    SourceKey source;
  };
  std::vector<Tail> tail_;
  struct PendingAlias {
    std::string_view name, target;
    std::uint64_t line;
  };
  std::vector<PendingAlias> pending_aliases_;  // resolved once every function is known
  MarkCursor marks_;
  // Past this offset the next resume point of add's may come
  // (ModelOptions::symbols): the last point's offset and add's gap, kept,
  // one comparison per line where deriving it each time cost 7 % of the
  // stage's instructions.
  std::int64_t resume_due_;
  // The symbols the chunks' instructions named so far, by the hash the
  // chunk's scan found: a repeated one is known without hashing it again or
  // a walk through the model's set (open addressing; a free slot has no
  // name). Most of what the ordered stage did for the symbols was that.
  struct SeenSymbol {
    std::uint64_t hash = 0;
    std::string_view name;
  };
  std::vector<SeenSymbol> seen_;
  std::size_t seen_count_ = 0;
  void note_used(std::string_view symbol, std::uint64_t hash);
  // The open function's count touched last: the next instructions are
  // mostly of the same source line.
  SourceLineCount* last_count_ = nullptr;
  bool open_ = false;
  std::uint64_t cfi_end_ = 0;  // the open function's .cfi_endproc line, or 0
  SourceKey current_;          // the source of the next instruction
  // Where each source line's count is in the open function's by_line, once
  // it has more lines than a short search is quick for.
  std::unordered_map<SourceKey, std::size_t, SourceKeyHash> line_slots_;
  SectionState sections_state_;  // its texts interned in the model's arena
  std::unordered_set<std::string_view> sections_;
  bool debug_section_ = false;  // in a section no reader needs
  bool macho_ = false;          // a Mach-O listing: its local labels begin with L
  std::string data_label_;  // the data stretch being read, if any
  DataBlock data_block_;
};

/// The name as c++filt shows it, or the name itself when it is not mangled.
std::string demangled_name(const std::string& name);

// ---- implementation of the inline functions

namespace model_detail {
// What each byte may be, looked up once: the scan asks of every character
// of every line's first word.
enum : std::uint8_t { starts_symbol = 1, in_symbol = 2, in_label = 4, is_blank = 8, is_digit = 16 };
struct CharTable {
  std::uint8_t bits[256] = {};
  constexpr CharTable() {
    for (int c = 'a'; c <= 'z'; ++c) bits[c] = starts_symbol | in_symbol | in_label;
    for (int c = 'A'; c <= 'Z'; ++c) bits[c] = starts_symbol | in_symbol | in_label;
    for (int c = '0'; c <= '9'; ++c) bits[c] = in_symbol | in_label | is_digit;
    bits[static_cast<int>('_')] = bits[static_cast<int>('.')] = bits[static_cast<int>('$')] =
        starts_symbol | in_symbol | in_label;
    bits[static_cast<int>('@')] = in_symbol;  // foo@PLT, not in a label's name
    // UTF-8: gcc writes identifiers such as café as they are.
    for (int c = 0x80; c <= 0xff; ++c) bits[c] = starts_symbol | in_symbol | in_label;
    for (int c : {' ', '\t', '\r', '\f', '\v'}) bits[c] = is_blank;
  }
};
constexpr CharTable char_table{};
inline std::uint8_t bits_of(char c) { return char_table.bits[static_cast<unsigned char>(c)]; }
inline bool symbol_start(char c) { return bits_of(c) & starts_symbol; }
inline bool symbol_char(char c) { return bits_of(c) & in_symbol; }
inline bool label_char(char c) { return bits_of(c) & in_label; }
inline bool digit(char c) { return bits_of(c) & is_digit; }
inline bool blank(char c) { return bits_of(c) & is_blank; }

// Where the run of label characters at q ends, before e; `readable` bytes
// from q on may be read (past e too), so that 16 of them are looked at at
// once where there are.
inline const char* label_end(const char* q, const char* e, std::size_t readable) {
#if defined(__SSE2__)
  if (readable >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    // Letters folded to lower case, then the ranges and the three others.
    const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const auto in_range = [](__m128i x, char lo, char hi) {
      return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(lo - 1))),
                           _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(hi + 1))));
    };
    __m128i ok = _mm_or_si128(in_range(lower, 'a', 'z'), in_range(v, '0', '9'));
    ok = _mm_or_si128(ok, _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
    ok = _mm_or_si128(ok, _mm_cmpeq_epi8(v, _mm_set1_epi8('.')));
    ok = _mm_or_si128(ok, _mm_cmpeq_epi8(v, _mm_set1_epi8('$')));
    ok = _mm_or_si128(ok, _mm_cmplt_epi8(v, _mm_setzero_si128()));  // bytes of UTF-8 sequences
    const unsigned stop = ~static_cast<unsigned>(_mm_movemask_epi8(ok)) & 0xffffu;
    if (stop) {
      const char* end = q + __builtin_ctz(stop);
      return end < e ? end : e;
    }
  }
#else
  (void)readable;
#endif
  while (q < e && label_char(*q)) ++q;
  return q;
}
}  // namespace model_detail

inline LineKind classify_plain_line(const Dialect& dialect, const char* p, const char* e, std::string_view& name,
                                    std::string_view& rest, std::size_t readable) {
  using namespace model_detail;
  const char* q = p;
  while (q < e && blank(*q)) ++q;
  name = rest = std::string_view();
  if (q == e) return LineKind::blank;
  const char c = *q;
  if (dialect.begins_comment(q, e, true)) return LineKind::comment;
  if (c == '"') {  // a quoted label
    const char* close = q + 1;
    while (close < e && *close != '"') ++close;
    if (close + 1 < e && close[1] == ':') {
      name = std::string_view(q + 1, static_cast<std::size_t>(close - q - 1));
      rest = std::string_view(close + 2, static_cast<std::size_t>(e - close - 2));
      return LineKind::label;
    }
  }
  if (symbol_start(c) || digit(c)) {
    const char* s = label_end(q, e, readable > static_cast<std::size_t>(q - p) ? readable - static_cast<std::size_t>(q - p) : 0);
    if (s < e && *s == ':' && (s + 1 == e || s[1] != ':')) {
      name = std::string_view(q, static_cast<std::size_t>(s - q));
      rest = std::string_view(s + 1, static_cast<std::size_t>(e - s - 1));
      return LineKind::label;
    }
    if (c == '.') {
      name = std::string_view(q, static_cast<std::size_t>(s - q));
      rest = std::string_view(s, static_cast<std::size_t>(e - s));
      return LineKind::directive;
    }
    // `name = value` (not `==`): an assignment, as `.set` is.
    const char* t = s;
    while (t < e && blank(*t)) ++t;
    if (!digit(c) && t < e && *t == '=' && (t + 1 == e || t[1] != '=')) {
      name = std::string_view(q, static_cast<std::size_t>(s - q));
      rest = std::string_view(t + 1, static_cast<std::size_t>(e - t - 1));
      return LineKind::directive;
    }
  }
  name = std::string_view(q, static_cast<std::size_t>(e - q));
  return LineKind::instruction;
}

template <class OnSymbol>
void for_each_symbol(const Dialect& dialect, std::string_view s, OnSymbol&& on_symbol, bool* numeric,
                     bool quoted_is_text) {
  using namespace model_detail;
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == dialect.comment[0] && dialect.begins_comment(s.data() + i, s.data() + s.size(), false)) break;
    if (c == '"') {
      const std::size_t open = i;
      for (++i; i < s.size() && s[i] != '"'; ++i)
        if (s[i] == '\\') ++i;
      // A quoted symbol names itself, without its quotes; a text nothing.
      if (!quoted_is_text && i < s.size() && i > open + 1) on_symbol(s.substr(open + 1, i - open - 1));
      ++i;
      if (i < s.size() && s[i] == '@')  // "foo bar"@PLT
        for (++i; i < s.size() && symbol_char(s[i]);) ++i;
      continue;
    }
    if (c == '%' || (c == dialect.register_prefix && c != 0)) {
      // A register, or a relocation operator (%hi(sym), %pcrel_lo(...)):
      // names nothing itself. MIPS writes its local labels with its
      // registers' prefix ($L2).
      std::size_t j = i + 1;
      while (j < s.size() && symbol_char(s[j])) ++j;
      const std::string_view token = s.substr(i, j - i);
      if (dialect.is_local_label(token)) on_symbol(token);
      i = j;
      continue;
    }
    if (c == ':' && i + 1 < s.size() && symbol_start(s[i + 1])) {
      // :lo12:, :got:, #:lower16: : a relocation operator, not a symbol.
      std::size_t j = i + 1;
      while (j < s.size() && symbol_char(s[j])) ++j;
      if (j < s.size() && s[j] == ':') {
        i = j + 1;
        continue;
      }
    }
    if (digit(c)) {
      std::size_t j = i;
      while (j < s.size() && digit(s[j])) ++j;
      // A numeric label's reference: digits and b or f, alone.
      if (numeric && j < s.size() && (s[j] == 'b' || s[j] == 'f') && (j + 1 == s.size() || !symbol_char(s[j + 1])))
        *numeric = true;
      while (j < s.size() && symbol_char(s[j])) ++j;  // 0x1f, 1b, 2f
      i = j;
      continue;
    }
    if (symbol_start(c) && c != '$') {
      std::size_t j = i;
      while (j < s.size() && symbol_char(s[j])) ++j;
      std::string_view symbol = s.substr(i, j - i);
      // foo@PLT, foo@GOTPCREL: the symbol is foo.
      const std::size_t at = symbol.find('@');
      if (at != std::string_view::npos) symbol = symbol.substr(0, at);
      if (!symbol.empty() && symbol != ".") on_symbol(symbol);
      i = j;
      continue;
    }
    ++i;
  }
}

}  // namespace weavasm

#endif
