#include "views/html_page.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <set>
#include <string_view>
#include <unordered_map>

#include "io/failure.h"
#include "io/listing_lines.h"
#include "io/sha256.h"
#include "source/line_offsets.h"
#include "views/json_map.h"
#include "views/line_pieces.h"
#include "views/page_template.h"
#include "views/reading_view.h"
#include "views/remark_views.h"

namespace weavasm {

namespace {

constexpr std::string_view data_open = "<script type=\"application/json\" id=\"weavasm-data\">";

// Where `what` is in the template (past `from`): the template is ours, so
// a piece that is missing is a fault of the build.
std::size_t find_in(std::string_view page, std::string_view what, std::size_t from = 0) {
  const std::size_t at = page.find(what, from);
  if (at == std::string_view::npos) throw Failure("internal: the page template lacks " + std::string(what));
  return at;
}

// The source files keys name: one per distinct source that was read.
struct PageFiles {
  std::vector<const SourceFile*> files;
  std::unordered_map<const void*, std::int32_t> index;
  std::int32_t of(const SourceFile* f) {
    if (!f || !f->source || !f->source->referenced || f->source->read_error) return -1;
    const auto it = index.find(f->source);
    if (it != index.end()) return it->second;
    const std::int32_t i = static_cast<std::int32_t>(files.size());
    index.emplace(f->source, i);
    files.push_back(f);
    return i;
  }
  /// "files", and "main": the one `index` numbers 0 (the unit's, with
  /// --dwarf5), else the one whose name's stem is the listing's.
  void write(TextOut& out, const DirectiveIndex* directives, const std::string& listing) const {
    out << "\"files\":[";
    std::string scratch;
    for (std::size_t i = 0; i < files.size(); ++i) {
      out << (i ? "," : "") << "{\"name\":";
      write_json_string(out, files[i]->name, true);
      out << ",\"lines\":[";
      const Source& s = *files[i]->source;
      const std::string_view text = s.fi.text();
      const std::uint64_t total = line_count(s);
      // No line after the last line feed: an editor shows none.
      const std::uint64_t n = total > 1 && !text.empty() && text.back() == '\n' ? total - 1 : total;
      for (std::uint64_t l = 0; l < n; ++l) {
        const std::int64_t at = s.line_offsets[l];
        const std::int64_t end = l + 1 < total ? s.line_offsets[l + 1] - 1 : static_cast<std::int64_t>(text.size());
        if (l) out << ',';
        write_json_string(out, without_cr(text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(end - at)), scratch),
                          true);
      }
      out << "]}";
    }
    out << "],\"main\":" << std::to_string(main_file(directives, listing));
  }

 private:
  std::int32_t main_file(const DirectiveIndex* directives, const std::string& listing) const {
    for (std::size_t i = 0; directives && i < directives->source_files.item_count(); ++i) {
      const SourceFile& f = directives->source_files[i];
      if (f.number != 0 || !f.source) continue;
      const auto it = index.find(f.source);
      if (it != index.end()) return it->second;
    }
    const auto stem = [](const std::string& name) {
      const std::size_t slash = name.rfind('/');
      std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
      const std::size_t dot = base.rfind('.');
      return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    };
    const std::string own = stem(listing);
    for (std::size_t i = 0; i < files.size(); ++i)
      if (stem(files[i]->name) == own) return static_cast<std::int32_t>(i);
    return -1;
  }
};

bool symbol_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '$';
}

// The C++ names in `text`: words that begin with _Z.
void collect_mangled(std::string_view text, std::set<std::string>& out) {
  for (std::size_t at = text.find("_Z"); at != std::string_view::npos; at = text.find("_Z", at + 2)) {
    if (at > 0 && symbol_char(text[at - 1])) continue;
    std::size_t end = at + 2;
    while (end < text.size() && symbol_char(text[end])) ++end;
    out.emplace(text.substr(at, end - at));
  }
}

// "symbols": each name that demangles, with its demangled form.
void write_symbols(TextOut& out, const std::set<std::string>& symbols) {
  out << "\"symbols\":{";
  bool any = false;
  for (const std::string& s : symbols) {
    const std::string d = demangled_name(s);
    if (d == s) continue;
    if (any) out << ',';
    write_json_string(out, s, true);
    out << ':';
    write_json_string(out, d, true);
    any = true;
  }
  out << '}';
}

// "runs": the stretches of rows that show one source line's code, each as
// first, last and its key; then "keys", each [file, line] with the files
// numbered as "files" lists them, and "files".
class PageRuns {
 public:
  explicit PageRuns(TextOut& out) : out_(out) { out_ << "\"runs\":["; }
  /// Rows `first` to `last` show line `line` of `file`; `code` tells that
  /// line apart from the others.
  void add(std::uint64_t first, std::uint64_t last, std::uint64_t code, const SourceFile* file, std::uint32_t line) {
    // Put at once: three numbers for each of millions of runs.
    constexpr int digits = 20;  // the most a 64-bit number has
    char text[3 * (digits + 1)];
    char* p = text;
    if (any_) *p++ = ',';
    p = std::to_chars(p, p + digits, first).ptr;
    *p++ = ',';
    p = std::to_chars(p, p + digits, last).ptr;
    *p++ = ',';
    p = std::to_chars(p, p + digits, std::uint64_t{id(code, file, line)}).ptr;
    out_ << std::string_view(text, static_cast<std::size_t>(p - text));
    any_ = true;
  }
  /// The position of `file` in the page's files (-1: not shown).
  std::int32_t file(const SourceFile* file) { return files_.of(file); }
  void finish(const DirectiveIndex* directives, const std::string& listing) {
    out_ << "],\"keys\":[";
    for (std::size_t i = 0; i < keys_.size(); ++i)
      out_ << (i ? ",[" : "[") << std::to_string(keys_[i].first) << ',' << std::uint64_t{keys_[i].second} << ']';
    out_ << "],";
    files_.write(out_, directives, listing);
  }

 private:
  // The key of a line: looked up by the line in a table per record where
  // the line is one of its source's (a run at a time, millions of runs),
  // else in the map.
  std::uint32_t id(std::uint64_t code, const SourceFile* file, std::uint32_t line) {
    const std::size_t record = static_cast<std::size_t>(code >> 32);
    if (record >= by_line_.size()) by_line_.resize(record + 1);
    std::vector<std::uint32_t>& ids = by_line_[record];
    if (ids.empty() && file && file->source && !file->source->line_offsets.empty())
      ids.assign(line_count(*file->source) + 1, 0);
    std::uint32_t* slot = line < ids.size() ? &ids[line] : &ids_[code];
    if (*slot == 0) {
      keys_.emplace_back(files_.of(file), line);
      *slot = static_cast<std::uint32_t>(keys_.size());
    }
    return *slot - 1;
  }

  TextOut& out_;
  PageFiles files_;
  std::vector<std::vector<std::uint32_t>> by_line_;  // by record, then line: a key's position + 1, or 0
  std::unordered_map<std::uint64_t, std::uint32_t> ids_;  // likewise
  std::vector<std::pair<std::int32_t, std::uint32_t>> keys_;
  bool any_ = false;
};

// One element of "functions": [name, first row, last row, instructions],
// and the name as written when that is another.
void write_function(TextOut& out, std::size_t i, std::string_view name, std::uint64_t first, std::uint64_t last,
                    std::uint64_t insns, std::string_view mangled) {
  out << (i ? ",[" : "[");
  write_json_string(out, name, true);
  out << ',' << first << ',' << last << ',' << insns;
  if (mangled != name) {
    out << ',';
    write_json_string(out, mangled, true);
  }
  out << ']';
}

// The rows of a piece of the listing page's lines (views/line_pieces.h):
// each line as a JSON string, its kind as the view sorts it, where the
// stretches it begins begin, and the C++ names in it.
class PageLines {
 public:
  PageLines(const ListingModel& model, const DirectiveIndex& index, TextOut& output, const std::uint64_t& rows_before)
      : file_(64 * 1024), held_(file_), output_(output), rows_before_(rows_before), sorter_(model, index) {
    file_.keep_in(text_);
  }

  using Carry = LineSorter::State;
  Carry carry() const { return sorter_.state(); }
  bool guessed_right(const Carry& before) const { return sorter_.guessed_right(before); }
  void rebase(const Carry& before) { sorter_.rebase(before); }

  void clear(bool direct) {
    file_.commit();
    text_.clear();
    kinds_.clear();
    starts_.clear();
    symbols_.clear();
    rows_ = 0;
    direct_ = direct;
  }
  void begin(const LineRange& r, std::size_t) {
    starts_.emplace_back(rows_, r.first);
    sorter_.start(r.first);
  }
  void begin_guessing(std::uint64_t first, SectionKind section) { sorter_.start_guessing(first, section); }
  void resume(std::uint64_t first, const LineSorter::State& before) { sorter_.resume(first, before); }

  void line(std::uint64_t n, std::string_view line) {
    // Straight to the page, at its turn, after the rows before it.
    TextOut& o = direct_ ? output_ : held_;
    if (rows_ || (direct_ && rows_before_)) o << ',';
    const std::string_view text = without_cr(line, scratch_);
    write_json_string(o, text, true);
    collect_mangled(text, symbols_);
    switch (sorter_.sort(n, line)) {
      case ViewKind::kept:
      case ViewKind::label_and_code:
        kinds_ += 'i';
        break;
      case ViewKind::directive:
        kinds_ += 'd';
        break;
      case ViewKind::unused_label:
        kinds_ += 'u';
        break;
      case ViewKind::comment:
        kinds_ += 'c';
        break;
    }
    ++rows_;
  }

  /// What the piece holds (nothing of its rows' text when it went straight
  /// to the page).
  const std::string& text() {
    file_.commit();
    return text_;
  }
  const std::string& kinds() const { return kinds_; }
  const std::vector<std::pair<std::uint64_t, std::uint64_t>>& starts() const { return starts_; }
  const std::set<std::string>& symbols() const { return symbols_; }
  std::uint64_t rows() const { return rows_; }

 private:
  std::string text_;
  OutputFile file_;
  TextOut held_;
  TextOut& output_;
  const std::uint64_t& rows_before_;
  bool direct_ = false;
  LineSorter sorter_;
  std::string kinds_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> starts_;  // row in the piece, line
  std::set<std::string> symbols_;
  std::string scratch_;
  std::uint64_t rows_ = 0;
};

}  // namespace

void write_page(OutputFile& out, const std::function<void(TextOut&)>& write_data) {
  const std::string_view page(page_template);
  const std::size_t style_at = find_in(page, "<style>") + 7;
  const std::size_t style_end = find_in(page, "</style>", style_at);
  const std::size_t data_at = find_in(page, data_open) + data_open.size();
  const std::size_t data_end = find_in(page, "</script>", data_at);
  const std::size_t script_at = find_in(page, "<script>", data_end) + 8;
  const std::size_t script_end = find_in(page, "</script>", script_at);
  const std::size_t policy_at = find_in(page, "<!--WEAVASM_POLICY-->");
  const std::string policy =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'sha256-" +
      sha256_base64(page.substr(script_at, script_end - script_at)) + "'; style-src 'sha256-" +
      sha256_base64(page.substr(style_at, style_end - style_at)) + "'; img-src data:\">";
  TextOut text(out);
  text << page.substr(0, policy_at) << policy;
  const std::size_t after_policy = policy_at + std::string_view("<!--WEAVASM_POLICY-->").size();
  text << page.substr(after_policy, data_at - after_policy) << '{';
  write_data(text);
  text << '}' << page.substr(data_end);
}

void write_listing_page(const ListingFile& listing, const ListingModel& model, const DirectiveIndex& index,
                        OutputFile& out, const PageSelection* selection, const RemarkPlaces* remarks,
                        WorkerPool* pool, const PieceSizes& sizes) {
  // The stretches shown: the whole listing, or the selection's.
  const std::vector<LineRange> whole{LineRange{1, UINT64_MAX, 0, std::string_view()}};
  const std::vector<LineRange>& ranges = selection ? selection->ranges : whole;
  write_page(out, [&](TextOut& o) {
    o << "\"title\":";
    std::string title = listing.name();
    if (selection) {
      const std::size_t n = selection->functions.size();
      title += ": " + (n == 1 ? std::string(model.functions[selection->functions[0]].demangled())
                              : std::to_string(n) + " functions");
    }
    write_json_string(o, title, true);
    o << ",\"mode\":\"listing\",\"lines\":[";
    // Every line shown, and its kind as the view sorts it; where each
    // stretch begins among the rows.
    std::string kinds;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> starts;  // row, line
    std::set<std::string> symbols;
    std::uint64_t rows = 0;  // of the pieces handed over
    write_in_pieces<PageLines>(
        pool, sizes, listing, model, ranges, [&] { return std::unique_ptr<PageLines>(new PageLines(model, index, o, rows)); },
        [&](PageLines& piece) {
          if (!piece.text().empty()) o << (rows ? "," : "") << piece.text();
          kinds += piece.kinds();
          for (const auto& start : piece.starts()) starts.emplace_back(rows + start.first, start.second);
          symbols.insert(piece.symbols().begin(), piece.symbols().end());
          rows += piece.rows();
        });
    // The row of listing line `n` (one that is shown).
    const auto row_of = [&](std::uint64_t n) {
      auto it = std::upper_bound(starts.begin(), starts.end(), n,
                                 [](std::uint64_t x, const std::pair<std::uint64_t, std::uint64_t>& s) { return x < s.second; });
      --it;
      return it->first + (n - it->second);
    };
    const auto shown = [&](std::uint64_t n) {
      auto it = std::upper_bound(ranges.begin(), ranges.end(), n,
                                 [](std::uint64_t x, const LineRange& r) { return x < r.first; });
      return it != ranges.begin() && n <= (it - 1)->last;
    };
    o << "],\"kinds\":\"" << kinds << "\",";
    // Runs of instruction rows of one source line, next to each other.
    PageRuns runs(o);
    for (std::size_t i = 0; i < model.lines.size();) {
      const InstructionLine& l = model.lines[i];
      std::size_t j = i + 1;
      if (!shown(l.line)) {
        i = j;
        continue;
      }
      while (j < model.lines.size() && model.lines[j].source == l.source && model.lines[j].line == model.lines[j - 1].line + 1 &&
             shown(model.lines[j].line))
        ++j;
      if (l.source.line != 0)
        runs.add(row_of(l.line), row_of(model.lines[j - 1].line), (std::uint64_t{l.source.file} << 32) | l.source.line,
                 &index.source_files[l.source.file], l.source.line);
      i = j;
    }
    const std::string remark_data =
        remarks ? page_remarks(*remarks, index, [&](const SourceFile* f) { return runs.file(f); }) : std::string();
    runs.finish(&index, listing.name());
    o << ",\"functions\":[";
    const auto function = [&](std::size_t k, const Function& f) {
      write_function(o, k, f.demangled(), row_of(f.first), row_of(f.last), f.insns, f.name());
    };
    if (selection) {
      for (std::size_t k = 0; k < selection->functions.size(); ++k) function(k, model.functions[selection->functions[k]]);
    } else {
      for (std::size_t k = 0; k < model.functions.size(); ++k) function(k, model.functions[k]);
    }
    o << "],";
    write_symbols(o, symbols);
    if (selection) {
      o << ",\"numbers\":[";
      for (std::size_t k = 0; k < starts.size(); ++k) o << (k ? ",[" : "[") << starts[k].first << ',' << starts[k].second << ']';
      o << ']';
    }
    o << remark_data;
  });
}

void DiffPage::make(const FunctionPair& pair, const FunctionCode& a, const FunctionCode& b,
                    const std::vector<Edit>& edits, bool demangle, Piece& piece) {
  piece.rows.clear();
  piece.row_keys.clear();
  piece.symbols.clear();
  std::set<std::string> symbols;
  const Function& f = pair.new_f ? *pair.new_f : *pair.old_f;
  piece.name = shown_name(f, demangle);
  piece.insns = static_cast<std::uint32_t>(pair.new_f ? b.insns.size() : a.insns.size());
  const auto json = [](std::string& out, std::string_view text) { append_json_string(out, text, true); };
  const auto row = [&](char kind, const std::string_view* left, const std::string_view* right, SharedKey key) {
    if (left) collect_mangled(*left, symbols);
    if (right) collect_mangled(*right, symbols);
    piece.rows += "[\"";
    piece.rows += kind;
    piece.rows += "\",";
    if (left) json(piece.rows, *left);
    else piece.rows += "null";
    piece.rows += ',';
    if (right) json(piece.rows, *right);
    else piece.rows += "null";
    piece.rows += "],";
    piece.row_keys.push_back(key);
  };
  const auto heading = [&](char kind, const std::string& s) {
    piece.rows += "[\"";
    piece.rows += kind;
    piece.rows += "\",";
    json(piece.rows, s);
    piece.rows += "],";
    piece.row_keys.push_back(SharedKey{});
  };
  std::string head = "@@ " + piece.name + " @@  ";
  if (!pair.old_f) head += "added, +" + std::to_string(b.insns.size()) + " insns";
  else if (!pair.new_f) head += "removed, -" + std::to_string(a.insns.size()) + " insns";
  else head += "-" + std::to_string(a.insns.size()) + " +" + std::to_string(b.insns.size()) + " insns";
  heading('@', head);
  // The whole of both functions: an added or removed one is all edits.
  std::vector<Edit> all = edits;
  if (all.empty()) {
    if (!pair.old_f)
      for (std::uint32_t j = 0; j < b.insns.size(); ++j) all.push_back(Edit{Edit::ins, 0, j});
    else if (!pair.new_f)
      for (std::uint32_t i = 0; i < a.insns.size(); ++i) all.push_back(Edit{Edit::del, i, 0});
    else
      for (std::uint32_t i = 0; i < a.insns.size(); ++i) all.push_back(Edit{Edit::keep, i, i});
  }
  for (std::size_t i = 0; i < all.size();) {
    if (all[i].kind == Edit::keep) {
      const std::string_view l = a.line(all[i].a_at), r = b.line(all[i].b_at);
      row(' ', &l, &r, b.insns[all[i].b_at].key);
      ++i;
      continue;
    }
    // One source line's changes: its changed pairs side by side, then what
    // only one side has (as the text shows them under one heading).
    const ChangeGroup g = change_group(a, b, all, i);
    const SharedKey key = edit_key(a, b, all[i]);
    for (std::size_t k = 0; k < std::max(g.deleted(), g.inserted()); ++k) {
      const bool left = k < g.deleted(), right = k < g.inserted();
      std::string_view l, r;
      if (left) l = a.line(all[g.first + k].a_at);
      if (right) r = b.line(all[g.insertions + k].b_at);
      row(left && right ? '!' : left ? '-' : '+', left ? &l : nullptr, right ? &r : nullptr, key);
    }
    i = g.end;
  }
  piece.symbols.assign(symbols.begin(), symbols.end());
}

void DiffPage::add(const Piece& piece) {
  if (piece.rows.empty()) return;
  symbols_.insert(piece.symbols.begin(), piece.symbols.end());
  Heading h{piece.name, row_keys_.size(), 0, piece.insns};
  rows_ += piece.rows;
  row_keys_.insert(row_keys_.end(), piece.row_keys.begin(), piece.row_keys.end());
  h.last = row_keys_.size() - 1;
  functions_.push_back(h);
}

void DiffPage::write(const std::string& title, OutputFile& out, const std::string& newer_listing) const {
  write_page(out, [&](TextOut& o) {
    o << "\"title\":";
    write_json_string(o, title, true);
    o << ",\"mode\":\"diff\",\"rows\":[";
    if (!rows_.empty()) o << std::string_view(rows_).substr(0, rows_.size() - 1);
    o << "],";
    PageRuns runs(o);
    for (std::size_t i = 0; i < row_keys_.size();) {
      std::size_t j = i + 1;
      while (j < row_keys_.size() && row_keys_[j] == row_keys_[i]) ++j;
      const SharedKey& k = row_keys_[i];
      if (k.line != 0)
        runs.add(i, j - 1, (std::uint64_t{k.file} << 32) | k.line, k.file < newer_file_.size() ? newer_file_[k.file] : nullptr,
                 k.line);
      i = j;
    }
    const std::string remark_data = page_remark_changes(remarks_, [&](const SharedKey& k) {
      return runs.file(k.file < newer_file_.size() ? newer_file_[k.file] : nullptr);
    });
    runs.finish(nullptr, newer_listing);
    o << ",\"functions\":[";
    for (std::size_t i = 0; i < functions_.size(); ++i)
      write_function(o, i, functions_[i].name, functions_[i].first, functions_[i].last, functions_[i].insns,
                     functions_[i].name);
    o << "],";
    write_symbols(o, symbols_);
    o << remark_data;
  });
}

}  // namespace weavasm
