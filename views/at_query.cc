#include "views/at_query.h"

#include <algorithm>
#include <limits>

#include "io/file_store.h"
#include "io/output_file.h"
#include "source/window_reader.h"
#include "views/json_map.h"

namespace weavasm {

namespace {

// "src/x.c" matches "x.c" but "ax.c" does not, as the tail has to start after a '/'. The size test
// comes first: it keeps the subtractions from wrapping and makes sure there is a character before
// the tail.
bool ends_with_part(const std::string& name, const std::string& tail) {
  return name == tail ||
         (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
          name[name.size() - tail.size() - 1] == '/');
}

// The instructions of function `f` among `lines` (in listing order).
template <class Lines>
std::pair<typename Lines::const_iterator, typename Lines::const_iterator> lines_of(const Lines& lines,
                                                                                   const Function& f) {
  // The start is found by binary search and the end by walking, since f.last is itself part of the
  // function. A function without instructions gives an empty range.
  const auto less = [](const InstructionLine& l, std::uint64_t n) { return l.line < n; };
  const auto a = std::lower_bound(lines.begin(), lines.end(), f.first, less);
  auto b = a;
  while (b != lines.end() && b->line <= f.last) ++b;
  return {a, b};
}

}  // namespace

// Splitting at the last colon lets a file name hold colons: "a:b.c:12" gives "a:b.c" and 12. On
// false, file and line are left as they were.
bool parse_source_at(const std::string& text, std::string& file, std::uint32_t& line) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  std::uint64_t n = 0;
  for (std::size_t i = colon + 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + static_cast<unsigned>(text[i] - '0');
    // Tested at each digit, so n is below 2^32 before the next multiplication and cannot overflow
    // 64 bits however long the text; "4294967296" is refused here.
    if (n > std::numeric_limits<std::uint32_t>::max()) return false;
  }
  if (n == 0) return false;
  file = text.substr(0, colon);
  line = static_cast<std::uint32_t>(n);
  return true;
}

std::vector<std::uint32_t> records_of(const DirectiveIndex& index, const std::string& file) {
  platform::FileInfo wanted;
  // When the state of the file cannot be had, records with a found source cannot match, but those
  // without one are still compared by name.
  const bool known = platform::file_state(file, wanted);
  std::vector<std::uint32_t> out;
  const SourceTable& table = index.source_files;
  for (std::size_t i = 0; i < table.item_count(); ++i) {
    const SourceFile& f = table[i];
    if (f.is_builtin) continue;
    platform::FileInfo found;
    const bool same = f.source ? known && platform::file_state(f.source->path, found) && found.id == wanted.id
                               : ends_with_part(f.name, file);
    if (same) out.push_back(static_cast<std::uint32_t>(i));
  }
  return out;
}

std::vector<std::uint64_t> AtAnswer::marked() const {
  std::vector<std::uint64_t> out;
  for (const InstructionLine& l : lines) out.push_back(l.line);
  return out;
}

// Goes through each candidate function once, collecting the instructions of the line. With
// `within`, every function given is kept, even one without a hit, and the narrowest-span fallback
// is not used.
AtAnswer answer_at(const ListingModel& model, const std::vector<std::uint32_t>& files, std::uint32_t line,
                   const std::vector<std::size_t>* within) {
  AtAnswer answer;
  const auto in_file = [&](const SourceKey& k) {
    return k.line != 0 && std::find(files.begin(), files.end(), k.file) != files.end();
  };
  // The narrowest span of the file's lines around `line`, where no function
  // has instructions of the line itself.
  std::size_t narrowest = model.functions.size();
  std::uint64_t narrowest_span = std::numeric_limits<std::uint64_t>::max();
  const auto look = [&](std::size_t i) {
    const auto range = lines_of(model.lines, model.functions[i]);
    bool has = false;
    // The bounds start crossed, so a function with no instruction from the files fails the span
    // test below.
    std::uint32_t low = std::numeric_limits<std::uint32_t>::max(), high = 0;
    for (auto l = range.first; l != range.second; ++l) {
      if (!in_file(l->source)) continue;
      low = std::min(low, l->source.line);
      high = std::max(high, l->source.line);
      if (l->source.line == line) {
        has = true;
        answer.lines.push_back(*l);
      }
    }
    if (has || within) {
      answer.functions.push_back(i);
    } else if (low <= line && line <= high && high - low < narrowest_span) {
      narrowest = i;
      narrowest_span = high - low;
    }
  };
  if (within) {
    for (std::size_t i : *within) look(i);
  } else {
    for (std::size_t i = 0; i < model.functions.size(); ++i) look(i);
    if (answer.functions.empty() && narrowest < model.functions.size()) answer.functions.push_back(narrowest);
  }
  return answer;
}

AtAnswer answer_at_asm(const ListingModel& model, std::uint64_t n) {
  AtAnswer answer;
  const auto f = std::upper_bound(model.functions.begin(), model.functions.end(), n,
                                  [](std::uint64_t line, const Function& fn) { return line < fn.first; });
  if (f != model.functions.begin() && std::prev(f)->last >= n)
    answer.functions.push_back(static_cast<std::size_t>(std::prev(f) - model.functions.begin()));
  const auto l = std::lower_bound(model.lines.begin(), model.lines.end(), n,
                                  [](const InstructionLine& x, std::uint64_t k) { return x.line < k; });
  if (l != model.lines.end() && l->line == n && l->source.line != 0) answer.lines.push_back(*l);
  return answer;
}

namespace {

void write_nullable(TextOut& out, std::uint64_t n) {
  if (n == 0) out << "null";
  else out << n;
}

// The view of `ranges` as JSON elements: each line's text, as --view writes
// it, beside what it shows.
void write_view_lines(const ListingFile& listing, const ListingModel& model, const DirectiveIndex& index,
                      const std::vector<LineRange>& ranges, const ViewOptions& keep, const std::string& title,
                      TextOut& out) {
  std::string text = title;
  // The entries of `shown` and the lines of `text` are paired by position below, so the title
  // needs an entry of its own before write_view adds the others.
  std::vector<ViewLine> shown(1);  // the title: a line of the view's own
  {
    OutputFile kept;
    kept.keep_in(text);
    TextOut into(kept);
    // Marks would change the text, so they are taken off a copy and the caller's options stay as
    // they are.
    ViewOptions unmarked = keep;
    unmarked.marked = nullptr;
    write_view(listing, model, index, ranges, unmarked, into, false, &shown);
    kept.commit();
  }
  out << "[";
  std::size_t at = 0;
  for (std::size_t i = 0; i < shown.size() && at < text.size(); ++i) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out << (i ? ",\n" : "\n") << "{\"text\":";
    write_json_string(out, std::string_view(text).substr(at, end - at));
    out << ",\"asm\":";
    write_nullable(out, shown[i].listing_line);
    if (shown[i].source.line == 0) {
      out << ",\"file\":null,\"line\":null}";
    } else {
      out << ",\"file\":" << std::uint64_t{shown[i].source.file} << ",\"line\":" << std::uint64_t{shown[i].source.line}
          << '}';
    }
    // Steps over the line feed. After a last line without one, this lands past the end of the text
    // and the loop stops.
    at = end + 1;
  }
  out << "]";
}

}  // namespace

void write_at_json(const ListingFile& listing, const ListingModel& model, const DirectiveIndex& index,
                   const AtQuestion& question, const AtAnswer& answer, const std::vector<LineRange>& ranges,
                   const ViewOptions& keep, const std::string* view_title, TextOut& out) {
  out << json_opening() << "\"at\":";
  // An empty file name is what tells a listing-line question from a FILE:LINE one.
  if (question.file.empty()) {
    out << "{\"asm\":" << question.asm_line << '}';
  } else {
    out << "{\"file\":";
    write_json_string(out, question.file);
    out << ",\"line\":" << std::uint64_t{question.line} << '}';
  }
  out << ",\n";
  write_json_files(index, out);
  out << ",\n\"functions\":[";
  std::size_t count = 0;
  for (std::size_t i : answer.functions) {
    out << (count++ ? ",\n" : "\n");
    write_json_function(model.functions[i], out);
  }
  out << "],\n\"lines\":[";
  count = 0;
  for (const InstructionLine& l : answer.lines) {
    out << (count++ ? ",\n" : "\n");
    write_json_line(l, out);
  }
  out << "]";
  if (view_title) {
    out << ",\n\"view\":";
    write_view_lines(listing, model, index, ranges, keep, *view_title, out);
  }
  out << "}\n";
}

void write_at_asm_text(const DirectiveIndex& index, const AtAnswer& answer, TextOut& out) {
  // Also keeps front() below from being called on an empty list. An answer from answer_at_asm has
  // one line at most.
  if (answer.lines.empty()) {
    out << "??:0\n";
    return;
  }
  const SourceKey& k = answer.lines.front().source;
  out << source_place(index, k);
  std::string_view text;
  WindowRows rows;
  // When the source text cannot be read, the place is still written, without the colon and text.
  if (read_source_line(index.source_files[k.file], k.line, rows, text)) out << ": " << trimmed(text);
  out << '\n';
}

}  // namespace weavasm
