/*
 * Turns a finished comparison of two builds' remarks into four outputs: text hunks, lines for the
 * comparison's page, a table of counts and a JSON array. Each walks the same nesting, functions,
 * then their changed source lines, then the changes on a line, though the table stops at the lines
 * and shows their counts. The hunks and the page share one wording of a change, so they read
 * alike; the JSON writes the two sides as separate objects instead. Nothing here alters the
 * comparison, which is passed as const throughout.
 */
#include "views/remark_diff_report.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "source/window_reader.h"
#include "views/json_map.h"
#include "views/remark_views.h"

namespace weavasm {

namespace {

// The empty name is tested first, so remarks without a function get the placeholder whether or not
// demangling is on.
std::string shown_function(const FunctionRemarks& f, bool demangle) {
  if (f.name.empty()) return "(no function)";
  return demangle ? demangled_name(f.name) : f.name;
}

// A remark's text without its count: two builds' remarks compare once.
std::string remark_line(const RemarkPlaces& places, const RemarkPlaces::Entry& entry) {
  // The count is set on a copy, as the entry belongs to the comparison.
  RemarkPlaces::Entry once = entry;
  once.count = 1;
  return remark_text(places, once);
}

// Both counts are widened before subtracting: 5 to 3 gives -2, where unsigned 32-bit arithmetic
// would wrap to 4294967294.
long long delta(std::uint32_t older, std::uint32_t newer) {
  return static_cast<long long>(newer) - static_cast<long long>(older);
}

// A null `e` is the side a change lacks; `places` is read only past that test.
void json_remark(TextOut& out, const RemarkPlaces::Entry* e, const RemarkPlaces* places) {
  if (!e) {
    out << "null";
    return;
  }
  const Remark& r = *e->remark;
  out << '{';
  write_json_remark_text(out, r);
  out << ",\"inlined\":";
  write_json_inlined(out, places->set(), r);
  out << '}';
}

}  // namespace

// A change must have at least one side: with `newer` null, `older` is dereferenced unchecked. Each
// side's text is made with that side's own places.
std::string remark_change_line(const RemarkComparison& comparison, const RemarkChange& change) {
  if (!change.newer) return "-" + remark_line(*comparison.older_places(), *change.older);
  if (!change.older) return "+" + remark_line(*comparison.newer_places(), *change.newer);
  const Remark& a = *change.older->remark;
  const Remark& b = *change.newer->remark;
  std::string text = "~remark: ";
  // The pass is named once, from the older remark, and stands for both sides of the pair.
  if (!a.pass.empty()) {
    text += a.pass.view();
    text += ": ";
  }
  text += kind_prefix(a.kind);
  text += remark_detail(comparison.older_places()->set(), a);
  // The arrow as UTF-8 bytes; the space after it also ends the last hex escape.
  text += " \xe2\x86\x92 ";
  text += kind_prefix(b.kind);
  text += remark_detail(comparison.newer_places()->set(), b);
  return text;
}

void write_remark_hunk(const RemarkComparison& comparison, const FunctionRemarks& function,
                       const DiffSetting& setting, std::string& out) {
  out += "@@ " + shown_function(function, setting.demangle) + " @@  -" + std::to_string(function.older) + " +" +
         std::to_string(function.newer) + " remarks\n";
  WindowRows rows;
  for (const RemarkLine& line : function.lines) {
    out += place(*setting.keys, line.key);
    // A file key past the end of the table, or a null entry in it, means no source text: the
    // heading is then just the place, and the changes still follow.
    const SourceFile* file = line.key.file < setting.newer_file.size() ? setting.newer_file[line.key.file] : nullptr;
    std::string_view text;
    if (file && read_source_line(*file, line.key.line, rows, text)) {
      out += "   ";
      out += trimmed(text);
    }
    out += '\n';
    for (const RemarkChange& change : line.changes) out += remark_change_line(comparison, change) + "\n";
  }
}

void write_remark_hunks(const RemarkComparison& comparison, const FunctionPair& pair, const DiffSetting& setting,
                        OutputFile& out) {
  std::string text;
  // The newer function gives the name looked up; the older one serves only when the function is
  // gone from the newer side. A name the comparison doesn't find writes no hunk.
  const Function* f = pair.new_f ? pair.new_f : pair.old_f;
  if (f) {
    if (const FunctionRemarks* changed = comparison.find(f->name())) write_remark_hunk(comparison, *changed, setting, text);
  } else {
    for (const FunctionRemarks& changed : comparison.functions())
      if (!changed.in_listing) write_remark_hunk(comparison, changed, setting, text);
  }
  out.put(text.data(), text.size());
}

void add_remark_changes(const RemarkComparison& comparison, DiffPage& page) {
  for (const FunctionRemarks& f : comparison.functions())
    for (const RemarkLine& l : f.lines)
      for (const RemarkChange& c : l.changes) page.add_remark(l.key, remark_change_line(comparison, c));
}

// All rows are made before any is written, since the column widths depend on the longest cell.
void write_remark_stat(const RemarkComparison& comparison, const DiffSetting& setting, TextOut& out) {
  struct Row {
    std::string older, newer, delta, name;
  };
  std::vector<const FunctionRemarks*> changed;
  for (const FunctionRemarks& f : comparison.functions()) changed.push_back(&f);
  // Largest change first, in either direction: -5 comes before +2. The sort is stable, so ties
  // keep the comparison's order, and it moves pointers, leaving the comparison as it was.
  std::stable_sort(changed.begin(), changed.end(), [](const FunctionRemarks* x, const FunctionRemarks* y) {
    return std::llabs(delta(x->older, x->newer)) > std::llabs(delta(y->older, y->newer));
  });
  std::vector<Row> rows;
  for (const FunctionRemarks* f : changed) {
    rows.push_back(Row{std::to_string(f->older), std::to_string(f->newer), signed_number(delta(f->older, f->newer)),
                       shown_function(*f, setting.demangle)});
    std::vector<const RemarkLine*> lines;
    for (const RemarkLine& l : f->lines) lines.push_back(&l);
    // Lines are ranked the same way, but within their function, so they stay under its row.
    std::stable_sort(lines.begin(), lines.end(), [](const RemarkLine* x, const RemarkLine* y) {
      return std::llabs(delta(x->older, x->newer)) > std::llabs(delta(y->older, y->newer));
    });
    for (const RemarkLine* l : lines)
      rows.push_back(Row{std::to_string(l->older), std::to_string(l->newer), signed_number(delta(l->older, l->newer)),
                         "  " + place(*setting.keys, l->key)});
  }
  rows.push_back(Row{std::to_string(comparison.older_total()), std::to_string(comparison.newer_total()),
                     signed_number(delta(comparison.older_total(), comparison.newer_total())), "total"});
  // The starting widths are the lengths of OLD, NEW and DELTA, so the header fits even over
  // one-digit counts.
  std::size_t w1 = 3, w2 = 3, w3 = 5;
  for (const Row& r : rows) {
    w1 = std::max(w1, r.older.size());
    w2 = std::max(w2, r.newer.size());
    w3 = std::max(w3, r.delta.size());
  }
  // Pads on the left, so numbers line up at their last digit.
  const auto put = [&](const std::string& s, std::size_t w) {
    for (std::size_t k = s.size(); k < w; ++k) out << ' ';
    out << s;
  };
  const auto row = [&](const Row& r) {
    put(r.older, w1);
    out << "  ";
    put(r.newer, w2);
    out << "  ";
    put(r.delta, w3);
    out << "  " << r.name << '\n';
  };
  row(Row{"OLD", "NEW", "DELTA", "REMARKS"});
  for (const Row& r : rows) row(r);
}

void write_remark_json(const RemarkComparison& comparison, const DiffSetting& setting, TextOut& out) {
  // The leading comma needs an earlier member already written in the object still open.
  out << ",\n\"remarks\":[";
  std::size_t count = 0;
  for (const FunctionRemarks& f : comparison.functions()) {
    for (const RemarkLine& l : f.lines) {
      for (const RemarkChange& c : l.changes) {
        // The count is zero only for the first change, which thus gets no comma; without changes
        // the array is `[]`.
        out << (count++ ? ",\n" : "\n") << "{\"function\":";
        // Remarks without a function get JSON null, not the text's placeholder, and names are
        // written as stored, whatever `setting.demangle` says.
        if (f.name.empty()) out << "null";
        else write_json_string(out, f.name);
        out << ",\"file\":";
        write_json_string(out, setting.keys->name(l.key.file));
        out << ",\"line\":" << std::uint64_t{l.key.line} << ",\"old\":";
        json_remark(out, c.older, comparison.older_places());
        out << ",\"new\":";
        json_remark(out, c.newer, comparison.newer_places());
        out << '}';
      }
    }
  }
  out << ']';
}

}  // namespace weavasm
