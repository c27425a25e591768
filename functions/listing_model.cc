#include "functions/listing_model.h"

#include <algorithm>
#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "io/line_reader.h"
#include "io/line_scan.h"
#include "io/text.h"

namespace weavasm {

namespace {



// `w` is the word `lit`: a comparison of a known size, made inline.
template <std::size_t N>
bool is(std::string_view w, const char (&lit)[N]) {
  return w.size() == N - 1 && std::memcmp(w.data(), lit, N - 1) == 0;
}

// The first operand of a directive (`.type NAME, ...`, `.size NAME, ...`);
// a quoted name without its quotes, commas and all.
std::string_view first_operand(std::string_view rest) {
  std::size_t a = 0;
  while (a < rest.size() && (rest[a] == ' ' || rest[a] == '\t')) ++a;
  if (a < rest.size() && rest[a] == '"') {
    const std::size_t close = rest.find('"', a + 1);
    if (close != std::string_view::npos) return rest.substr(a + 1, close - a - 1);
  }
  std::size_t b = a;
  while (b < rest.size() && rest[b] != ',' && rest[b] != ' ' && rest[b] != '\t') ++b;
  return rest.substr(a, b - a);
}

}  // namespace

LineKind classify_line(const Dialect& dialect, const char* p, const char* e, std::string_view& name,
                       std::string_view& rest) {
  if (const void* nul = std::memchr(p, '\0', static_cast<std::size_t>(e - p))) e = static_cast<const char*>(nul);
  return classify_plain_line(dialect, p, e, name, rest);
}

Word directive_word(std::string_view w) {
  if (w.size() < 2 || w[0] != '.') return Word::alias;  // name = value
  switch (w[1]) {
    case 'l':
      if (is(w, ".loc")) return Word::loc;
      if (is(w, ".long")) return Word::data;
      if (is(w, ".lcomm")) return Word::common;
      if (is(w, ".literal4") || is(w, ".literal8") || is(w, ".literal16")) return Word::section;
      break;
    case 't':
      if (is(w, ".type")) return Word::type;
      if (is(w, ".text")) return Word::section;
      if (is(w, ".thumb_set")) return Word::alias;
      break;
    case 's':
      if (is(w, ".size")) return Word::size;
      if (is(w, ".section") || is(w, ".sdata") || is(w, ".sbss")) return Word::section;
      if (is(w, ".set")) return Word::alias;
      if (is(w, ".string") || is(w, ".short") || is(w, ".space") || is(w, ".skip") || is(w, ".sleb128") || is(w, ".single"))
        return Word::data;
      break;
    case 'c':
      if (is(w, ".cfi_endproc")) return Word::cfi_endproc;
      if (is(w, ".comm")) return Word::common;
      if (is(w, ".cstring") || is(w, ".const") || is(w, ".const_data")) return Word::section;
      break;
    case 'd':
      if (is(w, ".data")) return Word::section;
      if (is(w, ".double") || is(w, ".dword") || starts_with(w, ".dc")) return Word::data;
      break;
    case 'b':
      if (is(w, ".bss")) return Word::section;
      if (is(w, ".byte")) return Word::data;
      break;
    case 'p':
      if (is(w, ".pushsection") || is(w, ".popsection") || is(w, ".previous")) return Word::section;
      break;
    case 'e':
      if (is(w, ".equ") || is(w, ".equiv")) return Word::alias;
      if (is(w, ".ent")) return Word::ent;
      if (is(w, ".end")) return Word::end;
      break;
    case 'g':
      if (is(w, ".globl") || is(w, ".global")) return Word::global;
      if (is(w, ".gpword") || is(w, ".gpdword")) return Word::data;
      break;
    case 'q':
      if (is(w, ".quad")) return Word::data;
      break;
    case 'r':
      if (is(w, ".rdata")) return Word::section;
      break;
    case 'm':
      if (is(w, ".mod_init_func") || is(w, ".mod_term_func")) return Word::section;
      break;
    case 'w':
      if (is(w, ".word")) return Word::data;
      break;
    case 'x':
      if (is(w, ".xword")) return Word::data;
      break;
    case 'v':
      if (is(w, ".value")) return Word::data;
      break;
    case 'i':
      if (is(w, ".int")) return Word::data;
      break;
    case 'h':
      if (is(w, ".hword") || is(w, ".half")) return Word::data;
      if (is(w, ".handlerdata")) return Word::section;
      break;
    case 'a':
      if (is(w, ".ascii") || is(w, ".asciz")) return Word::data;
      break;
    case 'z':
      if (is(w, ".zero")) return Word::data;
      break;
    case 'u':
      if (is(w, ".uleb128") || is(w, ".uaword") || is(w, ".uahalf") || is(w, ".uaxword")) return Word::data;
      break;
    case 'o':
      if (is(w, ".octa")) return Word::data;
      break;
    case 'f':
      if (is(w, ".float") || is(w, ".fill")) return Word::data;
      if (is(w, ".fnend")) return Word::section;
      break;
    case '2':
    case '4':
    case '8':
      if (is(w, ".2byte") || is(w, ".4byte") || is(w, ".8byte")) return Word::data;
      break;
    default:
      break;
  }
  return Word::other;
}

bool is_text_directive(std::string_view w) {
  return is(w, ".ascii") || is(w, ".asciz") || starts_with(w, ".string");
}

void Function::set_name(TextArena& names, std::string_view mangled) {
  const std::string d = demangled_name(std::string(mangled));
  const bool same = d == mangled;
  const std::string_view text = names.add(mangled, same ? std::string_view() : std::string_view(d));
  text_ = text.empty() ? "" : text.data();
  name_len_ = static_cast<std::uint32_t>(mangled.size());
  demangled_len_ = same ? 0 : static_cast<std::uint32_t>(d.size());
}

std::string demangled_name(const std::string& name) {
  if (name.compare(0, 2, "_Z") != 0) return name;
  int status = -1;
  char* d = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  if (status != 0 || !d) {
    std::free(d);
    return name;
  }
  std::string out(d);
  std::free(d);
  return out;
}

void scan_model_chunk(const ChunkScan& scan, std::size_t size, const ModelOptions& options, ModelChunk& out) {
  out.items.clear();
  const Dialect& dialect = *options.dialect;
  const char* const buf = scan.bytes.get();
  const char* const data = buf + scan.base;
  const char* const e = data + size;
  const char* p = data;
  std::uint32_t lines = 0;
  if (!scan.starts_line) {
    // The chunk begins inside a line: that line is the previous chunk's.
    const char* nl = static_cast<const char*>(std::memchr(data, '\n', size));
    if (!nl) return;
    p = nl + 1;
    lines = 1;
  }
  // Lines read as their bytes stand, unless the chunk holds a carriage
  // return or a NUL: checked once for the chunk, not once a line.
  const std::size_t left = static_cast<std::size_t>(e - p);
  const bool plain = !std::memchr(p, '\r', left) && !std::memchr(p, '\0', left);
  char head[line_limit + 1];
  const auto take = [&](const char* start, const char* stop, std::uint32_t line, bool tail) {
    std::string_view name, rest;
    LineKind kind;
    if (plain && !tail && static_cast<std::size_t>(stop - start) <= line_limit) {
      kind = classify_plain_line(dialect, start, stop, name, rest, static_cast<std::size_t>(e - start));
    } else {
      // As the line reader reads it: carriage returns dropped, cut at the
      // limit.
      const std::size_t n = tail ? static_cast<std::size_t>(stop - start) : store_line_head(head, start, stop);
      kind = classify_line(dialect, tail ? start : head, (tail ? start : head) + n, name, rest);
    }
    Word word = Word::other;
    bool more = false, local = false;
    switch (kind) {
      case LineKind::blank:
      case LineKind::comment:
        return;
      case LineKind::directive:
        word = directive_word(name);
        if (word == Word::other && dialect.code_insns(name, rest) > 0) word = Word::code;
        // Aliases are kept always: a `.set` may name a function.
        if (word == Word::other || (!options.symbols && word == Word::data)) return;
        if (!options.attribution && word == Word::loc) return;
        if (word == Word::common) return;  // the view reads these itself
        break;
      case LineKind::label: {
        std::string_view more_name, more_rest;
        more = classify_line(dialect, rest.data(), rest.data() + rest.size(), more_name, more_rest) ==
               LineKind::instruction;
        if (!tail) {
          const std::string_view text(start, static_cast<std::size_t>(stop - start));
          local = dialect.is_local_label(text) && !dialect.is_function_end(text);
        }
        break;
      }
      case LineKind::instruction:
        break;
    }
    // Consecutive instruction lines are one run, and so are data lines
    // (a listing's debugging sections are most of its lines).
    if (!tail && (kind == LineKind::instruction || word == Word::data) && !out.items.empty()) {
      ModelChunk::Item& last = out.items.back();
      if (last.kind == kind && last.word == word && !last.is_tail && last.line + last.count == line) {
        ++last.count;
        last.end = static_cast<std::uint32_t>(stop - buf);
        return;
      }
    }
    const std::uint32_t begin = tail ? 0 : static_cast<std::uint32_t>(start - buf);
    const std::uint32_t end = tail ? 0 : static_cast<std::uint32_t>(stop - buf);
    out.items.push_back(ModelChunk::Item{line, kind, word, tail, more, local, 1, begin, end});
  };
  const char* rest = for_each_line(p, e, [&](const char* start, const char* nl) { take(start, nl, lines++, false); });
  if (rest != e && scan.has_tail) take(scan.tail.data(), scan.tail.data() + scan.tail.size(), lines, true);
  out.symbols.clear();
  if (!options.symbols) return;
  for (const ModelChunk::Item& it : out.items) {
    if (it.kind != LineKind::instruction) continue;
    const char* const start = it.is_tail ? scan.tail.data() : buf + it.begin;
    const char* const stop = it.is_tail ? scan.tail.data() + scan.tail.size() : buf + it.end;
    for_each_operand_symbol(dialect, std::string_view(start, static_cast<std::size_t>(stop - start)),
                            [&](std::string_view symbol) {
                              out.symbols.push_back(symbol);
                            });
  }
  // Each once, without a hash set's node per name: the slot passes from
  // thread to thread, and nodes one thread's allocator gave that another
  // frees make them wait on each other's locks.
  std::sort(out.symbols.begin(), out.symbols.end());
  out.symbols.erase(std::unique(out.symbols.begin(), out.symbols.end()), out.symbols.end());
  out.symbol_hashes.clear();
  for (const std::string_view symbol : out.symbols) out.symbol_hashes.push_back(std::hash<std::string_view>()(symbol));
}

ModelBuilder::ModelBuilder(const DirectiveIndex& index, const ModelOptions& options, ListingModel& model)
    : index_(index), options_(options), model_(model), marks_(index.loc_marks, 1), resume_due_(4 * options.resume_gap) {
  model_.dialect = options.dialect;
}

void ModelBuilder::add(const ModelChunk& chunk, const ChunkScan& scan, std::int64_t offset, std::uint64_t first_line) {
  // What the instructions name, whichever line names it.
  for (std::size_t k = 0; k < chunk.symbols.size(); ++k) note_used(chunk.symbols[k], chunk.symbol_hashes[k]);
  const char* const buf = scan.bytes.get();
  char head[line_limit + 1];
  for (const ModelChunk::Item& it : chunk.items) {
    const std::uint64_t line = first_line + it.line;
    const char* const start = it.is_tail ? scan.tail.data() : buf + it.begin;
    const char* const stop = it.is_tail ? scan.tail.data() + scan.tail.size() : buf + it.end;
    const std::int64_t at =
        it.is_tail ? scan.tail_start : offset + static_cast<std::int64_t>(it.begin) - static_cast<std::int64_t>(scan.base);
    if (it.kind == LineKind::directive && it.word == Word::data) {
      data_lines(it, line, start, stop, at, head);
      continue;
    }
    // A resume point at any line only where no function began for a while
    // (one function of a great many lines); else at functions' labels
    // (open_function).
    if (options_.symbols && !it.is_tail && at >= resume_due_) add_resume_point(line, at, 4 * options_.resume_gap);
    if (it.kind == LineKind::instruction) {
      instructions(it.count, line, std::string_view(start, static_cast<std::size_t>(stop - start)));
      continue;
    }
    // The kinds that need no text: millions of each in a listing.
    if (it.kind == LineKind::directive && it.word == Word::loc) {
      loc(line);
      continue;
    }
    if (it.kind == LineKind::directive && it.word == Word::cfi_endproc) {
      if (open_) cfi_end_ = line;
      continue;
    }
    // A local label inside a function: no function, no data.
    if (it.kind == LineKind::label && open_ && it.local && !it.more) continue;
    if (it.kind == LineKind::label && !open_ && debug_section_ && !it.more) continue;  // no function, no data
    const std::string_view text = read_as_lines_are(start, stop, it.is_tail, head);
    std::string_view name, rest;
    classify_line(*options_.dialect, text.data(), text.data() + text.size(), name, rest);
    if (it.kind == LineKind::label) label(name, line, at, rest);
    else directive(it.word, name, rest, line, text);
  }
}

std::string_view ModelBuilder::read_as_lines_are(const char* start, const char* stop, bool tail, char* head) {
  // The tail is read so already; the rest as the line reader reads it.
  if (tail) return std::string_view(start, static_cast<std::size_t>(stop - start));
  return std::string_view(head, store_line_head(head, start, stop));
}


void ModelBuilder::data_lines(const ModelChunk::Item& run, std::uint64_t line, const char* start, const char* stop,
                              std::int64_t at, char* head) {
  // Data in a section no reader needs (most of a listing with line
  // information: its debugging sections) names nothing and ends nothing;
  // no data line changes that, so the run is looked at once.
  const bool skipped = debug_section_ && data_label_.empty();
  if (skipped && (run.is_tail || at + (stop - start) < resume_due_)) return;
  for (std::uint32_t k = 0; k < run.count; ++k, ++line) {
    const char* const end =
        k + 1 < run.count ? static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(stop - start))) : stop;
    if (!run.is_tail && at >= resume_due_) add_resume_point(line, at, 4 * options_.resume_gap);
    if (!skipped) {
      const std::string_view text = read_as_lines_are(start, end, run.is_tail, head);
      std::string_view name, rest;
      classify_line(*options_.dialect, text.data(), text.data() + text.size(), name, rest);
      directive(Word::data, name, rest, line, text);
    }
    at += end + 1 - start;
    start = end + 1;
  }
}

void ModelBuilder::note_used(std::string_view symbol, std::uint64_t hash) {
  if (2 * (seen_count_ + 1) > seen_.size()) {
    std::vector<SeenSymbol> old(seen_.empty() ? 1024 : 2 * seen_.size());
    old.swap(seen_);
    const std::size_t mask = seen_.size() - 1;
    for (const SeenSymbol& s : old) {
      if (!s.name.data()) continue;
      std::size_t i = s.hash & mask;
      while (seen_[i].name.data()) i = (i + 1) & mask;
      seen_[i] = s;
    }
  }
  const std::size_t mask = seen_.size() - 1;
  std::size_t i = hash & mask;
  for (; seen_[i].name.data(); i = (i + 1) & mask)
    if (seen_[i].hash == hash && seen_[i].name == symbol) return;
  auto known = model_.used.find(symbol);
  if (known == model_.used.end()) known = model_.used.insert(model_.names.add(symbol)).first;
  if (!known->data()) return;  // an empty name: looked up each time
  seen_[i] = SeenSymbol{hash, *known};
  ++seen_count_;
}

void ModelBuilder::close(std::uint64_t last) {
  Function& f = model_.functions.back();
  f.last = last;
  for (const SourceLineCount& entry : model_.by_line(f))
    if (entry.first.line != 0) ++f.lines;
  line_slots_.clear();
  last_count_ = nullptr;
  open_ = false;
  cfi_end_ = 0;
  tail_.clear();
}

void ModelBuilder::close_at_end(std::uint64_t line) {
  // Its end directive came: what followed its .cfi_endproc is its own.
  const SourceKey current = current_;
  for (const Tail& t : tail_) {
    current_ = t.source;
    count(t.count, t.n, t.line);
  }
  current_ = current;
  close(line);
}

void ModelBuilder::end_data(std::uint64_t next) {
  if (data_label_.empty()) return;
  // Without the data directives' own lines (symbols) the stretch runs to
  // the line before what ended it; a selection trims it.
  if (!options_.symbols && next > data_block_.last) data_block_.last = next - 1;
  model_.data[model_.names.add(data_label_)] = data_block_;
  data_label_.clear();
}

void ModelBuilder::add_resume_point(std::uint64_t line, std::int64_t offset, std::int64_t gap) {
  std::vector<ResumePoint>& points = model_.resume_points;
  if (points.empty() ? offset >= gap : offset >= points.back().offset + gap && line > points.back().line) {
    points.push_back(ResumePoint{line, offset, sections_state_.kind()});
    resume_due_ = offset + 4 * options_.resume_gap;
  }
}

void ModelBuilder::open_function(std::string_view name, std::uint64_t line, std::int64_t offset) {
  // A function's label: a reader that begins there knows what the lines
  // before it showed matters no more.
  if (options_.symbols) add_resume_point(line, offset, options_.resume_gap);
  Function& f = model_.functions.emplace_back();
  f.set_name(model_.names, name);
  f.first = line;
  f.first_offset = offset;
  f.by_line_at = static_cast<std::uint32_t>(model_.line_counts.size());
  open_ = true;
}

void ModelBuilder::code_found() {
  if (!has_candidate_) return;
  // Code after a label in code, where no function is open: a function
  // that nothing declared (Mach-O, icc's .type after the code).
  has_candidate_ = false;
  if (data_label_ == candidate_.name) data_label_.clear();
  open_function(candidate_.name, candidate_.line, candidate_.offset);
  model_.functions.back().source = candidate_.source;
}

void ModelBuilder::label(std::string_view name, std::uint64_t line, std::int64_t offset, std::string_view rest) {
  end_data(line);  // a data stretch ends at the next label
  if (open_ && options_.dialect->is_function_end(name)) return close_at_end(line);
  const std::string label(name);
  // A global that is no function: data a reader of the unit sees.
  const bool global = !global_symbols_.empty() && global_symbols_.erase(label) != 0;
  const auto declared = function_symbols_.find(label);
  if (options_.symbols && global && declared == function_symbols_.end() && !model_.globals.count(name))
    model_.globals.insert(model_.names.add(name));
  if (declared != function_symbols_.end()) {
    function_symbols_.erase(declared);
    has_candidate_ = false;
    // No end came before the next function: its .cfi_endproc is the end,
    // or the line before this label.
    if (open_) close(cfi_end_ ? cfi_end_ : line - 1);
    open_function(label, line, offset);
    current_ = SourceKey{};
  } else {
    const bool object = !object_symbols_.empty() && object_symbols_.erase(label) != 0;
    if (!open_ && !debug_section_) {
      data_label_ = label;
      data_block_ = DataBlock{sections_state_.text(), line, line, offset};
    }
    // Mach-O's local labels begin with L or l; icc's block labels with "..".
    const bool local = name.empty() || options_.dialect->is_local_label(name) ||
                       (macho_ && (name[0] == 'L' || name[0] == 'l')) || name.substr(0, 2) == "..";
    const bool numeric = !name.empty() && model_detail::digit(name[0]);
    // The last such label before the code is the function, but for a
    // global one, which a later label does not take the place of.
    if (!open_ && !object && !local && !numeric && sections_state_.kind() == SectionKind::code &&
        !(has_candidate_ && candidate_global_)) {
      candidate_.name = label;
      candidate_.line = line;
      candidate_.offset = offset;
      candidate_.source = SourceKey{};
      has_candidate_ = true;
      candidate_global_ = global;
      current_ = SourceKey{};
    }
  }
  // More on the label's line: an instruction.
  std::string_view more_name, more_rest;
  if (classify_line(*options_.dialect, rest.data(), rest.data() + rest.size(), more_name, more_rest) ==
      LineKind::instruction)
    instructions(1, line, rest);
}

void ModelBuilder::directive(Word word, std::string_view name, std::string_view rest, std::uint64_t line,
                             std::string_view text) {
  switch (word) {
    case Word::loc:
      return loc(line);
    case Word::type: {
      end_data(line);  // the next object's
      const std::string symbol(first_operand(rest));
      if (rest.find("function") != std::string_view::npos || rest.find("STT_FUNC") != std::string_view::npos)
        function_symbols_.insert(symbol);
      else if (rest.find("object") != std::string_view::npos || rest.find("STT_OBJECT") != std::string_view::npos)
        object_symbols_.insert(symbol);
      return;
    }
    case Word::ent:
      function_symbols_.insert(std::string(first_operand(rest)));
      return;
    case Word::size:
    case Word::end: {
      const std::string_view symbol = first_operand(rest);
      if (has_candidate_ && symbol == candidate_.name) has_candidate_ = false;
      if (open_ && !symbol.empty() && symbol == model_.functions.back().name()) close_at_end(line);
      return;
    }
    case Word::cfi_endproc:
      if (open_) cfi_end_ = line;
      return;
    case Word::section: {
      auto known = sections_.find(text);
      if (known == sections_.end()) known = sections_.insert(model_.names.add(text)).first;
      if (!sections_state_.apply(name, rest, *known)) return;
      end_data(line);
      has_candidate_ = false;
      debug_section_ = sections_state_.kind() == SectionKind::noise;
      if (name == ".section" && first_operand(rest).substr(0, 2) == "__") macho_ = true;
      return;
    }
    case Word::alias: {
      // `.set NAME, VALUE`, `.equ NAME, VALUE` or `NAME = VALUE`.
      const std::size_t comma = rest.find(',');
      const bool dotted = name[0] == '.';
      if (dotted && comma == std::string_view::npos) return;  // .set noreorder: a mode
      const std::string_view value = dotted ? rest.substr(comma + 1) : rest;
      alias(dotted ? first_operand(rest) : name, first_operand(value), line);
      note_symbols(value, false);
      return;
    }
    case Word::data:
      if (!data_label_.empty()) data_block_.last = line;
      if (!debug_section_) note_symbols(rest, !is_text_directive(name));
      return;
    case Word::global:
      for (std::size_t at = 0; at < rest.size();) {
        std::size_t comma = rest.find(',', at);
        if (comma == std::string_view::npos) comma = rest.size();
        const std::string_view symbol = first_operand(rest.substr(at, comma - at));
        if (!symbol.empty()) global_symbols_.insert(std::string(symbol));
        at = comma + 1;
      }
      return;
    case Word::code: {
      if (!data_label_.empty()) data_block_.last = line;
      const std::uint32_t n = options_.dialect->code_insns(name, rest);
      code_found();
      if (!open_) return;
      if (cfi_end_) tail_.push_back(Tail{line, 1, n, current_});
      else count(n, 1, line);
      return;
    }
    case Word::common:
    case Word::other:
      return;
  }
}

void ModelBuilder::loc(std::uint64_t line) {
  // The mark pass 1 made of this line, if it made one.
  if (const LocMark* m = marks_.at(line)) {
    current_ = SourceKey{m->file_index, m->src_line};
    if (open_ && model_.functions.back().source.line == 0) model_.functions.back().source = current_;
    if (has_candidate_ && candidate_.source.line == 0) candidate_.source = current_;
  } else {
    current_ = SourceKey{};
  }
}

void ModelBuilder::instructions(std::uint32_t n, std::uint64_t line, std::string_view text) {
  if (!data_label_.empty()) data_block_.last = line + n - 1;
  code_found();
  if (!open_) return;  // outside any function
  // The machine instructions: a line each, but for the targets whose
  // assembler makes several of one (RISC-V's call, lla, li).
  std::uint32_t c = n;
  if (options_.dialect->machine_insns) {
    c = 0;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t nl = text.find('\n', at);
      if (nl == std::string_view::npos) nl = text.size();
      c += options_.dialect->insns_of(text.substr(at, nl - at));
      at = nl + 1;
    }
    if (c < n) c = n;  // a run's head alone: the rest of its lines count one each
  }
  if (cfi_end_) {  // past its .cfi_endproc: its own only if its .size comes
    tail_.push_back(Tail{line, n, c, current_});
    return;
  }
  count(c, n, line);
}

void ModelBuilder::count(std::uint32_t count, std::uint32_t n, std::uint64_t line) {
  Function& f = model_.functions.back();
  f.insns += count;
  if (!options_.attribution) return;
  if (last_count_ && last_count_->first == current_) last_count_->second += count;
  else last_count_ = &add_line_count(f, count);
  if (options_.lines)
    for (std::uint32_t k = 0; k < n; ++k) model_.lines.emplace_back(InstructionLine{line + k, current_});
}

SourceLineCount& ModelBuilder::add_line_count(Function& f, std::uint32_t count) {
  // The line's count: found by a short search in a function of few lines,
  // by the map in one of many.
  constexpr std::uint32_t searched = 16;
  std::size_t at = model_.line_counts.size();
  if (f.by_line_count <= searched) {
    // The function's counts are the list's last: walked as they lie.
    for (std::size_t i = f.by_line_at; i < at;) {
      SourceLineCount* const run = &model_.line_counts[i];
      const std::size_t n = model_.line_counts.run_from(i);
      for (std::size_t k = 0; k < n; ++k)
        if (run[k].first == current_) {
          run[k].second += count;
          return run[k];
        }
      i += n;
    }
  } else {
    const auto slot = line_slots_.find(current_);
    if (slot != line_slots_.end()) at = slot->second;
  }
  if (at != model_.line_counts.size()) {
    model_.line_counts[at].second += count;
    return model_.line_counts[at];
  }
  if (model_.line_counts.size() >= UINT32_MAX) throw std::bad_alloc();
  SourceLineCount& added = model_.line_counts.emplace_back(current_, count);
  ++f.by_line_count;
  if (f.by_line_count == searched + 1) {
    for (std::size_t i = f.by_line_at; i < model_.line_counts.size(); ++i)
      line_slots_.emplace(model_.line_counts[i].first, i);
  } else if (f.by_line_count > searched + 1) {
    line_slots_.emplace(current_, at);
  }
  return added;
}

void ModelBuilder::note_symbols(std::string_view operands, bool quoted_symbols) {
  if (!options_.symbols) return;
  for_each_symbol(
      *options_.dialect, operands,
      [&](std::string_view symbol) {
        if (model_.used.find(symbol) == model_.used.end()) model_.used.insert(model_.names.add(symbol));
      },
      nullptr, !quoted_symbols);
}

void ModelBuilder::alias(std::string_view name, std::string_view target, std::uint64_t line) {
  if (name.empty() || target.empty() || name == target) return;
  pending_aliases_.push_back(PendingAlias{model_.names.add(name), model_.names.add(target), line});
}

void ModelBuilder::finish(std::uint64_t lines) {
  end_data(lines + 1);
  if (open_) close(cfi_end_ ? cfi_end_ : lines);
  if (pending_aliases_.empty()) return;
  // Which aliases name functions: the names are known now.
  std::unordered_map<std::string_view, std::size_t> by_name;
  for (std::size_t i = 0; i < model_.functions.size(); ++i) by_name.emplace(model_.functions[i].name(), i);
  // An alias of an alias names the function at the end of the chain.
  std::unordered_map<std::string_view, std::string_view> targets;
  for (const PendingAlias& a : pending_aliases_) targets.emplace(a.name, a.target);
  for (const PendingAlias& a : pending_aliases_) {
    std::string_view t = a.target;
    for (int hops = 0; hops < 16 && !by_name.count(t); ++hops) {
      const auto next = targets.find(t);
      if (next == targets.end()) break;
      t = next->second;
    }
    const auto f = by_name.find(t);
    if (f != by_name.end() && !by_name.count(a.name)) model_.aliases.push_back(FunctionAlias{a.name, f->second, a.line});
  }
}

}  // namespace weavasm
