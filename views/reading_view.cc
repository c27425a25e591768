#include "views/reading_view.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "io/listing_lines.h"
#include "source/window_reader.h"
#include "views/function_list.h"
#include "views/line_pieces.h"
#include "views/remark_views.h"
#include "views/text_style.h"

namespace weavasm {

namespace {

bool is_numeric(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Without its indentation: blanks, and the carriage returns the view drops
// anyway (a CR before the code would leave the blanks after it).
std::string_view unindented(std::string_view s) {
  std::size_t a = 0;
  while (a < s.size() && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  return s.substr(a);
}

}  // namespace

const std::vector<KeepKind>& keep_kinds() {
  static const std::vector<KeepKind> kinds = {
      {"directives", &ViewOptions::keep_directives},
      {"labels", &ViewOptions::keep_labels},
      {"comments", &ViewOptions::keep_comments},
  };
  return kinds;
}

void LineSorter::start(std::uint64_t first, SectionKind section) {
  guessing_ = false;
  current_known_ = under_kept_known_ = true;
  rested_on_unknown_ = false;
  marks_ = MarkCursor(index_.loc_marks, first);
  fn_ = static_cast<std::size_t>(std::lower_bound(model_.functions.begin(), model_.functions.end(), first,
                                                  [](const Function& f, std::uint64_t line) { return f.first < line; }) -
                                 model_.functions.begin());
  alias_ = static_cast<std::size_t>(
      std::lower_bound(model_.aliases.begin(), model_.aliases.end(), first,
                       [](const FunctionAlias& a, std::uint64_t line) { return a.line < line; }) -
      model_.aliases.begin());
  state_.sections.reset(section);
  state_.current = SourceKey{};
  state_.under_kept_label = false;
  state_.in_app = false;
  state_.in_block_comment = false;
}

void LineSorter::start_guessing(std::uint64_t first, SectionKind section) {
  start(first, section);
  state_.sections.reset_partly(section);
  guessing_ = true;
  guessed_section_ = section;
  current_known_ = under_kept_known_ = false;
}

bool LineSorter::guessed_right(const State& before) const {
  return !rested_on_unknown_ && !before.in_app && !before.in_block_comment &&
         state_.sections.may_follow(before.sections, guessed_section_) && !state_.sections.rested_on_unknown();
}

void LineSorter::rebase(const State& before) {
  state_.sections.rebase(before.sections);
  if (!current_known_) state_.current = before.current;
  if (!under_kept_known_) state_.under_kept_label = before.under_kept_label;
  guessing_ = false;
  current_known_ = under_kept_known_ = true;
}

void LineSorter::resume(std::uint64_t first, const State& before) {
  start(first, SectionKind::code);
  state_ = before;
}

void LineSorter::start(const LineRange& r) {
  SectionKind kind = SectionKind::code;
  std::string_view name, rest;
  if (!r.section.empty() &&
      classify_line(dialect_, r.section.data(), r.section.data() + r.section.size(), name, rest) == LineKind::directive)
    section_directive(name, rest, kind);
  start(r.first, kind);
}

bool LineSorter::in_function(std::uint64_t n) {
  while (fn_ < model_.functions.size() && model_.functions[fn_].first < n) ++fn_;
  if (fn_ < model_.functions.size() && model_.functions[fn_].first == n) return true;
  return fn_ > 0 && model_.functions[fn_ - 1].last >= n;
}

ViewKind LineSorter::sort(std::uint64_t n, std::string_view text) {
  function_label_ = holds_code_ = false;
  // A /* */ comment over several lines (some compilers' headers).
  if (state_.in_block_comment) {
    if (text.find("*/") != std::string_view::npos) state_.in_block_comment = false;
    return ViewKind::comment;
  }
  // Inline assembly is the user's own code, and stays, labels and
  // directives included; the markers around it and the compiler's line
  // markers in it (comments) go.
  if (state_.in_app && dialect_.is_marker(text, dialect_.app_off)) {
    state_.in_app = false;
    return ViewKind::comment;
  }
  std::string_view name, rest;
  switch (classify_line(dialect_, text.data(), text.data() + text.size(), name, rest)) {
    case LineKind::blank:
    case LineKind::comment: {
      if (dialect_.is_marker(text, dialect_.app_on)) state_.in_app = true;
      const std::size_t open = text.find("/*");
      if (open != std::string_view::npos && unindented(text).substr(0, 2) == "/*" &&
          text.find("*/", open + 2) == std::string_view::npos)
        state_.in_block_comment = true;
      return ViewKind::comment;
    }
    case LineKind::instruction:
      holds_code_ = true;
      return ViewKind::kept;
    case LineKind::label: {
      while (fn_ < model_.functions.size() && model_.functions[fn_].first < n) ++fn_;
      if (fn_ < model_.functions.size() && model_.functions[fn_].first == n) {
        function_label_ = true;
        state_.current = SourceKey{};
        current_known_ = true;
      }
      // What a section no reader needs names counts for nothing, and its
      // labels go with it.
      const bool noise = state_.sections.kind() == SectionKind::noise && !state_.in_app;
      const bool used =
          !noise && (is_numeric(name) || model_.used.count(name) != 0 || model_.globals.count(name) != 0);
      state_.under_kept_label = used;
      under_kept_known_ = true;
      std::string_view more_name, more_rest;
      const bool more =
          classify_line(dialect_, rest.data(), rest.data() + rest.size(), more_name, more_rest) == LineKind::instruction;
      holds_code_ = more;
      if (function_label_ || used || state_.in_app) return ViewKind::kept;
      code_ = unindented(rest);
      return more ? ViewKind::label_and_code : ViewKind::unused_label;
    }
    case LineKind::directive:
      break;
  }
  return directive(n, name, rest);
}

ViewKind LineSorter::directive(std::uint64_t n, std::string_view name, std::string_view rest) {
  const Word word = directive_word(name);
  const bool noise = state_.sections.kind() == SectionKind::noise && !state_.in_app;
  bool keep = false;
  switch (word) {
    case Word::loc: {
      const LocMark* m = marks_.at(n);
      state_.current = m ? SourceKey{m->file_index, m->src_line} : SourceKey{};
      current_known_ = true;
      return ViewKind::directive;  // in inline assembly too: the compiler's
    }
    case Word::alias: {
      // `.set NAME, VALUE`, `NAME = VALUE`: kept when NAME is used, or names
      // a function (another name of it). `.set noreorder` is a mode.
      std::string_view defined = name;
      if (name[0] == '.') {
        const std::string_view t = unindented(rest);
        const std::size_t comma = t.find(',');
        defined = comma == std::string_view::npos ? std::string_view() : t.substr(0, std::min(comma, t.find_first_of(" \t")));
      }
      while (alias_ < model_.aliases.size() && model_.aliases[alias_].line < n) ++alias_;
      const bool of_function = alias_ < model_.aliases.size() && model_.aliases[alias_].line == n;
      keep = !noise && !defined.empty() && (of_function || model_.used.count(defined) != 0);
      break;
    }
    case Word::data: {
      bool numeric = false;
      for_each_symbol(dialect_, rest, [](std::string_view) {}, &numeric);
      // Data in a function's code is part of it: bytes of an instruction
      // (x86's .byte 0x66 before a TLS call), a literal pool.
      if (!noise && !under_kept_known_) rested_on_unknown_ = true;
      keep = !noise && (state_.under_kept_label || numeric || (state_.sections.kind() == SectionKind::code && in_function(n)));
      break;
    }
    case Word::common: {
      // .comm is a global symbol's room; .lcomm a local one's.
      std::string_view symbol = unindented(rest);
      symbol = symbol.substr(0, std::min(symbol.find(','), symbol.find_first_of(" \t")));
      keep = !noise && (name == ".comm" || model_.used.count(symbol) != 0);
      break;
    }
    case Word::section:
      if (state_.sections.apply(name, rest)) {
        state_.under_kept_label = false;
        under_kept_known_ = true;
      }
      break;
    case Word::other:
      if (dialect_.code_insns(name, rest) > 0) {
        holds_code_ = true;
        return ViewKind::kept;
      }
      break;
    default:
      break;
  }
  if (state_.in_app) keep = true;  // the user's own directives
  return keep ? ViewKind::kept : ViewKind::directive;
}

std::string_view demangled_text(std::string_view text, std::string& buf) {
  if (text.find("_Z") == std::string_view::npos) return text;
  const auto name_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '$' || static_cast<unsigned char>(c) >= 0x80;
  };
  buf.clear();
  std::size_t copied = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '"') quoted = !quoted;
    if (quoted || !name_char(text[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && name_char(text[j])) ++j;
    // _Z..., or Mach-O's __Z...; with its suffixes (.cold, .constprop.0).
    const std::string_view word = text.substr(i, j - i);
    const std::size_t lead = word.substr(0, 3) == "__Z" ? 1 : 0;
    if (word.substr(lead, 2) == "_Z") {
      const std::string mangled(word.substr(lead));
      const std::string shown = demangled_name(mangled);
      if (shown != mangled) {
        // A constructor's or destructor's symbols demangle alike: their
        // kinds tell them apart, as in the function list.
        buf.append(text.data() + copied, i - copied);
        buf += listed_name(mangled, shown, true);
        copied = j;
      }
    }
    i = j;
  }
  if (copied == 0) return text;
  buf.append(text.data() + copied, text.size() - copied);
  return buf;
}

namespace {

// Writes the view of a piece of the stretches shown into a text of its
// own (views/line_pieces.h).
class ViewWriter {
 public:
  ViewWriter(const ListingModel& model, const DirectiveIndex& index, const ViewOptions& options,
             const std::vector<std::string_view>& sections_before, bool color, bool lines, TextOut& output)
      : dialect_(*model.dialect), index_(index), options_(options), sections_before_(sections_before), file_(64 * 1024),
        held_(file_), output_(output), sorter_(model, index), remarks_(options.remarks, dialect_.view_comment),
        color_(color), lines_(lines) {
    file_.keep_in(text_);
  }

  struct Carry {
    LineSorter::State sorter;
    SourceKey shown;
  };
  Carry carry() const { return Carry{sorter_.state(), shown_}; }

  void clear(bool direct) {
    file_.commit();
    text_.clear();
    shown_lines_.clear();
    out_ = direct ? &output_ : &held_;
  }
  /// The piece's text, and what each of its lines shows (when asked for).
  const std::string& text() {
    file_.commit();
    return text_;
  }
  const std::vector<ViewLine>& shown_lines() const { return shown_lines_; }

  void begin(const LineRange& r, std::size_t i) {
    sorter_.start(r);
    shown_ = SourceKey{};
    shown_known_ = true;
    // A section's line is shown once for the stretches after it.
    if (!r.section.empty() && r.section != sections_before_[i]) copy(r.section, ViewLine{});
  }
  // Inside a stretch: the source line whose heading was shown last is not
  // known either. Where the first heading's choice rests on it, the choice
  // is guessed (below), and checked once it is known.
  void begin_guessing(std::uint64_t first, SectionKind section) {
    sorter_.start_guessing(first, section);
    shown_known_ = false;
    same_guessed_ = different_guessed_ = false;
    unknown_sources_.clear();
  }
  bool guessed_right(const Carry& before) const {
    if (same_guessed_ && before.sorter.current != before.shown) return false;
    if (different_guessed_ && before.shown == guessed_current_) return false;
    return sorter_.guessed_right(before.sorter);
  }
  void rebase(const Carry& before) {
    sorter_.rebase(before.sorter);
    if (!shown_known_) shown_ = before.shown;
    shown_known_ = true;
    for (std::size_t i : unknown_sources_) shown_lines_[i].source = before.sorter.current;
    unknown_sources_.clear();
  }
  void resume(std::uint64_t first, const Carry& before) {
    sorter_.resume(first, before.sorter);
    shown_ = before.shown;
    shown_known_ = true;
  }

  void line(std::uint64_t n, std::string_view text) {
    const ViewKind kind = sorter_.sort(n, text);
    if (sorter_.function_label()) {
      shown_ = SourceKey{};
      shown_known_ = true;
    }
    const ViewLine plain{n, SourceKey{}};
    const ViewLine code{n, sorter_.current()};
    switch (kind) {
      case ViewKind::kept:
        if (sorter_.holds_code()) {
          header();
          if (marked(n)) out() << '>';
          return copy(text, code, true);
        }
        return copy(text, plain);
      case ViewKind::label_and_code:
        header();
        if (marked(n)) out() << '>';
        if (options_.keep_labels) return copy(text, code, true);
        out() << '\t';
        return copy(sorter_.code(), code, true);
      case ViewKind::directive:
        if (options_.keep_directives) copy(text, plain);
        return;
      case ViewKind::unused_label:
        if (options_.keep_labels) copy(text, plain);
        return;
      case ViewKind::comment:
        if (options_.keep_comments) copy(text, plain);
        return;
    }
  }

 private:
  void copy(std::string_view text, const ViewLine& shows, bool of_code = false) {
    text = without_cr(text, scratch_);
    if (options_.demangle) text = demangled_text(text, names_);
    if (lines_) {
      if (of_code && !sorter_.current_known())
        unknown_sources_.push_back(shown_lines_.size());  // known once the piece before is
      shown_lines_.push_back(shows);
    }
    if (!color_) {
      out() << text << '\n';
      return;
    }
    styled_.clear();
    append_asm_line(styled_, dialect_, text);
    out() << styled_ << '\n';
  }

  // Whether the instructions of listing line `n` are marked.
  bool marked(std::uint64_t n) const {
    return options_.marked && std::binary_search(options_.marked->begin(), options_.marked->end(), n);
  }

  void header() {
    const SourceKey& current = sorter_.current();
    if (!shown_known_) {
      // Code before any .loc in a piece begun by guessing goes on with the
      // source line before it, whose heading was shown (guessed); the
      // first .loc's line is another than the one shown last (guessed).
      if (!sorter_.current_known()) {
        same_guessed_ = true;
        return;
      }
      different_guessed_ = true;
      guessed_current_ = current;
      shown_known_ = true;
    } else if (current == shown_) {
      return;
    }
    shown_ = current;
    if (lines_) shown_lines_.push_back(ViewLine{0, current});
    if (color_) {
      styled_header(current);
    } else if (current.line == 0) {
      out() << dialect_.view_comment << "(no source line)\n";
    } else {
      out() << dialect_.view_comment << source_place(index_, current) << ':';
      std::string_view text;
      if (read_source_line(index_.source_files[current.file], current.line, rows_, text))
        out() << ' ' << unindented(text);
      out() << '\n';
    }
    // The line's remarks, the first time it is shown (the view is then
    // written in one piece: which header is the first is known only in
    // order).
    remarks_.write(current, [&](const std::string& remark) {
      if (lines_) shown_lines_.push_back(ViewLine{0, current});
      if (!color_) {
        out() << remark << '\n';
        return;
      }
      styled_.clear();
      append_styled(styled_, Style::comment, remark);
      out() << styled_ << '\n';
    });
  }

  // The same line, in the colour of source lines.
  void styled_header(const SourceKey& current) {
    std::string line(dialect_.view_comment);
    if (current.line == 0) {
      line += "(no source line)";
    } else {
      line += source_place(index_, current) + ':';
      std::string_view text;
      if (read_source_line(index_.source_files[current.file], current.line, rows_, text)) {
        line += ' ';
        line += unindented(text);
      }
    }
    styled_.clear();
    append_styled(styled_, Style::source, line);
    out() << styled_ << '\n';
  }

  const Dialect& dialect_;
  const DirectiveIndex& index_;
  const ViewOptions& options_;
  const std::vector<std::string_view>& sections_before_;  // per stretch: the last section line shown before it
  std::string text_;
  OutputFile file_;
  TextOut held_;     // into text_
  TextOut& output_;  // the view's
  TextOut* out_ = &held_;
  TextOut& out() { return *out_; }
  LineSorter sorter_;
  ViewRemarks remarks_;
  WindowRows rows_;
  std::string scratch_;  // a line without its carriage returns
  std::string names_;    // a line demangled
  SourceKey shown_;
  bool shown_known_ = true;
  bool same_guessed_ = false;       // code went on under the heading shown before the piece
  bool different_guessed_ = false;  // the first heading's line, guessed_current_, was not that one
  SourceKey guessed_current_;
  std::vector<std::size_t> unknown_sources_;  // shown_lines_ of code whose source line came before the piece
  bool color_;
  bool lines_;          // what each line shows is kept
  std::string styled_;  // a line with its colours
  std::vector<ViewLine> shown_lines_;
};

}  // namespace

void write_view(const ListingFile& listing, const ListingModel& model, const DirectiveIndex& index,
                const std::vector<LineRange>& ranges, const ViewOptions& options, TextOut& out, bool color,
                std::vector<ViewLine>* shown, WorkerPool* pool, const PieceSizes& sizes) {
  std::vector<std::string_view> sections_before(ranges.size());
  for (std::size_t i = 1; i < ranges.size(); ++i)
    sections_before[i] = ranges[i - 1].section.empty() ? sections_before[i - 1] : ranges[i - 1].section;
  // A source line's remarks go under the first header of it: in order.
  if (options.remarks) pool = nullptr;
  write_in_pieces<ViewWriter>(
      pool, sizes, listing, model, ranges,
      [&] {
        return std::unique_ptr<ViewWriter>(
            new ViewWriter(model, index, options, sections_before, color, shown != nullptr, out));
      },
      [&](ViewWriter& w) {
        out << w.text();
        if (shown) shown->insert(shown->end(), w.shown_lines().begin(), w.shown_lines().end());
      });
}

}  // namespace weavasm
