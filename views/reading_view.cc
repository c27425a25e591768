#include "views/reading_view.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "io/listing_lines.h"
#include "source/window_reader.h"
#include "views/remark_views.h"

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

void LineSorter::start(std::uint64_t first) {
  marks_ = MarkCursor(index_.loc_marks, first);
  fn_ = static_cast<std::size_t>(std::lower_bound(model_.functions.begin(), model_.functions.end(), first,
                                                  [](const Function& f, std::uint64_t line) { return f.first < line; }) -
                                 model_.functions.begin());
  current_ = SourceKey{};
  under_kept_label_ = false;
  in_app_ = false;
}

ViewKind LineSorter::sort(std::uint64_t n, std::string_view text) {
  function_label_ = false;
  // Inline assembly is the user's own code, and stays, labels and
  // directives included; the markers around it and the compiler's line
  // markers in it (comments) go.
  if (in_app_ && dialect_.is_marker(text, dialect_.app_off)) {
    in_app_ = false;
    return ViewKind::comment;
  }
  std::string_view name, rest;
  switch (classify_line(dialect_, text.data(), text.data() + text.size(), name, rest)) {
    case LineKind::blank:
    case LineKind::comment:
      if (dialect_.is_marker(text, dialect_.app_on)) in_app_ = true;
      return ViewKind::comment;
    case LineKind::instruction:
      return ViewKind::kept;
    case LineKind::label: {
      while (fn_ < model_.functions.size() && model_.functions[fn_].first < n) ++fn_;
      if (fn_ < model_.functions.size() && model_.functions[fn_].first == n) {
        function_label_ = true;
        current_ = SourceKey{};
      }
      const bool used = is_numeric(name) || model_.used.count(name) != 0;
      under_kept_label_ = used;
      std::string_view more_name, more_rest;
      const bool more =
          classify_line(dialect_, rest.data(), rest.data() + rest.size(), more_name, more_rest) == LineKind::instruction;
      if (function_label_ || used || in_app_) return ViewKind::kept;
      code_ = unindented(rest);
      return more ? ViewKind::label_and_code : ViewKind::unused_label;
    }
    case LineKind::directive:
      break;
  }
  const Word word = directive_word(name);
  bool keep = false;
  if (word == Word::loc) {
    const LocMark* m = marks_.at(n);
    current_ = m ? SourceKey{m->file_index, m->src_line} : SourceKey{};
  } else if (word == Word::alias) {
    // `.set NAME, VALUE`, `NAME = VALUE`: kept when NAME is used.
    std::string_view defined = name;
    if (name[0] == '.') {
      const std::string_view t = unindented(rest);
      defined = t.substr(0, std::min(t.find(','), t.find_first_of(" \t")));
    }
    keep = model_.used.count(defined) != 0;
  } else if (word == Word::data) {
    bool numeric = false;
    for_each_symbol(dialect_, rest, [](std::string_view) {}, &numeric);
    keep = under_kept_label_ || numeric;
  } else if (word == Word::section) {
    under_kept_label_ = false;
  }
  if (in_app_ && word != Word::loc) keep = true;  // the user's own directives
  return keep ? ViewKind::kept : ViewKind::directive;
}

namespace {

class ViewWriter {
 public:
  ViewWriter(const ListingModel& model, const DirectiveIndex& index, const ViewOptions& options, TextOut& out)
      : dialect_(*model.dialect), index_(index), options_(options), out_(out), sorter_(model, index),
        remarks_(options.remarks, dialect_.view_comment) {}

  void range(const ListingFile& listing, const LineRange& r) {
    sorter_.start(r.first);
    shown_ = SourceKey{};
    if (!r.section.empty() && r.section != last_section_) {
      copy(r.section);
      last_section_ = r.section;
    }
    ListingLines in(listing, r.offset, listing.size());
    std::string_view text;
    for (std::uint64_t n = r.first; n <= r.last && in.next(text); ++n) line(n, text);
  }

 private:
  void copy(std::string_view text) {
    out_ << without_cr(text, scratch_) << '\n';
  }

  void header() {
    const SourceKey& current = sorter_.current();
    if (current == shown_) return;
    shown_ = current;
    if (current.line == 0) {
      out_ << dialect_.view_comment << "(no source line)\n";
      return;
    }
    out_ << dialect_.view_comment << source_place(index_, current) << ':';
    std::string_view text;
    if (read_source_line(index_.source_files[current.file], current.line, rows_, text)) out_ << ' ' << unindented(text);
    out_ << '\n';
    remarks_.write(current, out_);
  }

  void line(std::uint64_t n, std::string_view text) {
    std::string_view name, rest;
    const ViewKind kind = sorter_.sort(n, text);
    if (sorter_.function_label()) shown_ = SourceKey{};
    const LineKind line_kind = classify_line(dialect_, text.data(), text.data() + text.size(), name, rest);
    switch (kind) {
      case ViewKind::kept:
        if (line_kind == LineKind::instruction) {
          header();
        } else if (line_kind == LineKind::label) {
          std::string_view more_name, more_rest;
          if (classify_line(dialect_, rest.data(), rest.data() + rest.size(), more_name, more_rest) ==
              LineKind::instruction)
            header();
        }
        return copy(text);
      case ViewKind::label_and_code:
        if (options_.keep_labels) {
          header();
          return copy(text);
        }
        header();
        out_ << '\t';
        return copy(sorter_.code());
      case ViewKind::directive:
        if (options_.keep_directives) copy(text);
        return;
      case ViewKind::unused_label:
        if (options_.keep_labels) copy(text);
        return;
      case ViewKind::comment:
        if (options_.keep_comments) copy(text);
        return;
    }
  }

  const Dialect& dialect_;
  const DirectiveIndex& index_;
  const ViewOptions& options_;
  TextOut& out_;
  LineSorter sorter_;
  ViewRemarks remarks_;
  WindowRows rows_;
  std::string scratch_;  // a line without its carriage returns
  SourceKey shown_;
  std::string_view last_section_;
};

}  // namespace

void write_view(const ListingFile& listing, const ListingModel& model, const DirectiveIndex& index,
                const std::vector<LineRange>& ranges, const ViewOptions& options, TextOut& out) {
  ViewWriter writer(model, index, options, out);
  for (const LineRange& r : ranges) writer.range(listing, r);
}

}  // namespace weavasm
