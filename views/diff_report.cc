/*
 * Reports how the functions of two builds differ: as hunks of instructions under their source
 * lines, as a table of sizes, or as JSON. write_hunk and stat_of each take one pair of functions
 * with the code of both sides and the edits between them; the PairStats that stat_of makes then go
 * to write_diff_stat or write_diff_json. Keys of both sides are compared directly, so they must
 * share one numbering of files. An empty edit list means that a pair is unchanged; a list of
 * nothing but keeps would count as a change.
 */
#include "views/diff_report.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "source/window_reader.h"
#include "views/json_map.h"
#include "views/text_style.h"

namespace weavasm {

namespace {

std::uint64_t key_code(const SharedKey& k) { return (std::uint64_t{k.file} << 32) | k.line; }

void append_number(std::string& out, std::uint64_t n) { out += std::to_string(n); }

// At least one side has to be there; the newer one is preferred.
const Function& shown_function(const FunctionPair& pair) { return pair.new_f ? *pair.new_f : *pair.old_f; }

}  // namespace

// A negative number brings its own sign and zero gets none: "+3", "-3", "0".
std::string signed_number(long long n) { return (n > 0 ? "+" : "") + std::to_string(n); }

// Appends to `out`, keeping what is there. A function that only one side has gets just its heading
// line with the instruction count; a pair without edits adds nothing.
void write_hunk(const FunctionPair& pair, const FunctionCode& a, const FunctionCode& b, const std::vector<Edit>& edits,
                const DiffSetting& setting, std::string& out) {
  // A line's colour begins after its line feed and ends before the next.
  const auto begin = [&](Style style) {
    if (setting.color) out += style_start(style);
  };
  const auto end = [&] { out += setting.color ? "\033[m\n" : "\n"; };
  const std::string name(shown_name(shown_function(pair), setting.demangle));
  if (!pair.old_f || !pair.new_f) {
    begin(Style::hunk);
    out += "@@ " + name + " @@  ";
    out += pair.new_f ? "added, +" + std::to_string(b.insns.size()) : "removed, -" + std::to_string(a.insns.size());
    out += " insns";
    end();
    return;
  }
  if (edits.empty()) return;
  begin(Style::hunk);
  out += "@@ " + name + " @@  -";
  append_number(out, a.insns.size());
  out += " +";
  append_number(out, b.insns.size());
  out += " insns";
  end();
  // The source lines each side has, for "only in".
  // (Sorted codes, not a hash map: a node per line of every pair is most
  // of the time of two unrelated builds, and the threads' allocations
  // contend.)
  const auto codes = [](const FunctionCode& c) {
    std::vector<std::uint64_t> out;
    out.reserve(c.insns.size());
    for (const auto& i : c.insns) out.push_back(key_code(i.key));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };
  const std::vector<std::uint64_t> in_a = codes(a), in_b = codes(b);
  const auto has = [](const std::vector<std::uint64_t>& in, std::uint64_t code) {
    return std::binary_search(in.begin(), in.end(), code);
  };
  // What is shown: every change, and `context` unchanged instructions
  // around each.
  const std::size_t n = edits.size();
  std::vector<bool> shown(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    if (edits[i].kind == Edit::keep) continue;
    // The test comes before the subtraction because the indices are unsigned. With a context of 3,
    // ten edits and a change at 1, the range is 0 to 4. The list is not empty here, so n - 1
    // cannot wrap.
    const std::size_t lo = i >= setting.context ? i - setting.context : 0;
    const std::size_t hi = std::min(n - 1, i + setting.context);
    for (std::size_t k = lo; k <= hi; ++k) shown[k] = true;
  }
  WindowRows rows;
  bool have_header = false, gap = false;
  SharedKey last;
  for (std::size_t i = 0; i < n; ++i) {
    if (!shown[i]) {
      // Left-out instructions before the first heading are no gap, as that heading is written in
      // any case.
      gap = have_header;
      continue;
    }
    const Edit& e = edits[i];
    // Only a deleted instruction takes its key from the old side. A kept one goes by its new line,
    // which may differ from its old one.
    const SharedKey key = e.kind == Edit::del ? a.insns[e.a_at].key : b.insns[e.b_at].key;
    // A heading is repeated after a gap even for the same source line, so that instructions on
    // either side of the gap do not read as neighbours. `last` means nothing until the first
    // heading is written, hence the order of the tests.
    if (!have_header || gap || key != last) {
      // "only in" heads changes: an unchanged instruction is in both, though
      // the older side may give it another line.
      const bool change = e.kind != Edit::keep;
      const bool only_new = change && !has(in_a, key_code(key)), only_old = change && !has(in_b, key_code(key));
      begin(Style::heading);
      if (only_new) out += "only in new: ";
      if (only_old) out += "only in old: ";
      if (key.line == 0) {
        out += "(no source line)";
      } else {
        out += setting.keys->name(key.file);
        out += ':';
        append_number(out, key.line);
        // The table may be shorter than the file numbers in use or hold null for a file; either
        // way the heading goes without text.
        const SourceFile* file = key.file < setting.newer_file.size() ? setting.newer_file[key.file] : nullptr;
        std::string_view text;
        // The text is read from the newer source, where the number of a line found only in the old
        // side would point at something else.
        if (!only_old && file && read_source_line(*file, key.line, rows, text)) {
          out += "   ";
          out += trimmed(text);
        }
      }
      end();
      have_header = true;
      gap = false;
      last = key;
    }
    switch (e.kind) {
      case Edit::del:
        begin(Style::removed);
        out += '-';
        out += a.line(e.a_at);
        end();
        break;
      case Edit::ins:
        begin(Style::added);
        out += '+';
        out += b.line(e.b_at);
        end();
        break;
      case Edit::keep:
        out += ' ';
        out += b.line(e.b_at);
        out += '\n';
        break;
    }
  }
}

// Counts each source line's instructions on both sides in one sorted list, which avoids a map per
// function. The lines come out in the order they first appear in the newer code, followed by those
// only the older code has.
PairStat stat_of(const FunctionPair& pair, const FunctionCode& a, const FunctionCode& b, const std::vector<Edit>& edits,
                 bool demangle) {
  PairStat s;
  const Function& f = shown_function(pair);
  s.name = shown_name(f, demangle);
  s.mangled = std::string(f.name());
  s.has_older = pair.old_f != nullptr;
  s.has_newer = pair.new_f != nullptr;
  s.older = static_cast<std::uint32_t>(a.insns.size());
  s.newer = static_cast<std::uint32_t>(b.insns.size());
  s.changed = !s.has_older || !s.has_newer || !edits.empty();
  // Every instruction's line, with the side and whether an edit touched
  // it, sorted by line and then put back in the order the lines first come.
  struct Entry {
    std::uint64_t key;
    std::uint32_t order;
    bool newer, changed;
  };
  std::vector<Entry> entries;
  entries.reserve(a.insns.size() + b.insns.size());
  std::uint32_t order = 0;
  // The newer side has to go in first: `order` then ranks its lines ahead, and the edits below
  // find an entry by position, b_at for the newer side and b.insns.size() + a_at for the older.
  for (const auto& i : b.insns) entries.push_back(Entry{key_code(i.key), order++, true, false});
  for (const auto& i : a.insns) entries.push_back(Entry{key_code(i.key), order++, false, false});
  // A one-sided pair counts as changed throughout, whatever its edit list holds.
  const bool all_changed = !s.has_older || !s.has_newer;
  for (const Edit& e : edits) {
    if (e.kind == Edit::ins) entries[e.b_at].changed = true;
    if (e.kind == Edit::del) entries[b.insns.size() + e.a_at].changed = true;
  }
  // Must follow the marking of edits, since sorting breaks the positions they use. The tie on
  // `order` puts the earliest entry of each line at the head of its run, where `first` is read.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& x, const Entry& y) { return x.key != y.key ? x.key < y.key : x.order < y.order; });
  std::vector<std::pair<std::uint32_t, LineCount>> lines;  // first order, counts
  for (std::size_t i = 0; i < entries.size();) {
    LineCount l;
    l.key = SharedKey{static_cast<std::uint32_t>(entries[i].key >> 32), static_cast<std::uint32_t>(entries[i].key)};
    const std::uint32_t first = entries[i].order;
    std::size_t j = i;
    for (; j < entries.size() && entries[j].key == entries[i].key; ++j) {
      ++(entries[j].newer ? l.newer : l.older);
      l.changed = l.changed || entries[j].changed || all_changed;
    }
    lines.emplace_back(first, l);
    i = j;
  }
  std::sort(lines.begin(), lines.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  s.lines.reserve(lines.size());
  for (const auto& l : lines) s.lines.push_back(l.second);
  return s;
}

namespace {

// Widened to signed before subtracting, as 3 - 5 in 32 unsigned bits would wrap to a huge size.
long long delta_of(const PairStat& s) { return static_cast<long long>(s.newer) - static_cast<long long>(s.older); }
long long delta_of(const LineCount& l) { return static_cast<long long>(l.newer) - static_cast<long long>(l.older); }

}  // namespace

std::string place(const SharedKeys& keys, const SharedKey& k) {
  if (k.line == 0) return "(no source line)";
  return keys.name(k.file) + ":" + std::to_string(k.line);
}

// The totals take in every pair, but only changed ones get a row, so the rows need not add up to
// the total sizes.
void write_diff_stat(const std::vector<PairStat>& stats, const SharedKeys& keys, TextOut& out, bool color) {
  std::vector<const PairStat*> changed;
  std::uint64_t total_old = 0, total_new = 0;
  for (const PairStat& s : stats) {
    total_old += s.older;
    total_new += s.newer;
    if (s.changed) changed.push_back(&s);
  }
  // Biggest change first, growth or shrinkage alike; the sort is stable, so equal changes keep the
  // order of `stats`.
  std::stable_sort(changed.begin(), changed.end(),
                   [](const PairStat* x, const PairStat* y) { return std::llabs(delta_of(*x)) > std::llabs(delta_of(*y)); });
  // The rows, in order, to `row(older, newer, delta, name, key)`: the
  // older and newer sizes (-1: the side lacks the function), and a
  // function's name or, for a source line's row, its key. Gone through
  // twice, for the widths and for the text, so that no row's text is kept:
  // a comparison of big builds has hundreds of thousands.
  const auto rows = [&](auto&& row) {
    std::vector<const LineCount*> lines;
    for (const PairStat* s : changed) {
      row(s->has_older ? static_cast<long long>(s->older) : -1LL, s->has_newer ? static_cast<long long>(s->newer) : -1LL,
          delta_of(*s), &s->name, nullptr);
      lines.clear();
      for (const LineCount& l : s->lines)
        if (l.changed) lines.push_back(&l);
      std::stable_sort(lines.begin(), lines.end(), [](const LineCount* x, const LineCount* y) {
        return std::llabs(delta_of(*x)) > std::llabs(delta_of(*y));
      });
      for (const LineCount* l : lines)
        row(static_cast<long long>(l->older), static_cast<long long>(l->newer), delta_of(*l), nullptr, &l->key);
    }
  };
  const auto width = [](long long n, bool sign) {
    // Without a sign column a negative number is the -1 of a missing function, printed as a single
    // "-". With one, -12 and +12 both take 3 and 0 takes 1.
    if (n < 0) return sign ? TextOut::digits(static_cast<std::uint64_t>(-n)) + 1 : std::size_t{1};  // "-"
    return TextOut::digits(static_cast<std::uint64_t>(n)) + (sign && n > 0 ? 1 : 0);
  };
  const long long total_delta = static_cast<long long>(total_new) - static_cast<long long>(total_old);
  // The minimums are the lengths of the column titles. The totals are measured here because their
  // row is written apart from `rows`.
  std::size_t w1 = std::max<std::size_t>(3, width(static_cast<long long>(total_old), false));  // OLD
  std::size_t w2 = std::max<std::size_t>(3, width(static_cast<long long>(total_new), false));  // NEW
  std::size_t w3 = std::max<std::size_t>(5, width(total_delta, true));                         // DELTA
  rows([&](long long o, long long n, long long d, const std::string*, const SharedKey*) {
    w1 = std::max(w1, width(o, false));
    w2 = std::max(w2, width(n, false));
    w3 = std::max(w3, width(d, true));
  });
  const auto put = [&](const std::string& s, std::size_t w) {
    for (std::size_t k = s.size(); k < w; ++k) out << ' ';
    out << s;
  };
  const auto size = [](long long n) { return n < 0 ? std::string("-") : std::to_string(n); };
  if (color) out << style_start(Style::heading);
  put("OLD", w1);
  out << "  ";
  put("NEW", w2);
  out << "  ";
  put("DELTA", w3);
  out << "  NAME" << (color ? style_end : std::string_view()) << '\n';
  const auto line = [&](long long o, long long n, long long d, const std::string* name, const SharedKey* key) {
    put(size(o), w1);
    out << "  ";
    put(size(n), w2);
    out << "  ";
    // A delta in the colour of the lines that made it.
    const std::string delta = signed_number(d);
    const bool styled = color && d != 0;
    // The padding is done by hand, ahead of the escape, so that the escape's bytes do not count as
    // width and columns line up with colour on or off.
    for (std::size_t k = delta.size(); k < w3; ++k) out << ' ';
    if (styled) out << style_start(d < 0 ? Style::removed : Style::added);
    out << delta;
    if (styled) out << style_end;
    out << "  ";
    // Exactly one of name and key is set. A source line's row is indented two more columns to sit
    // under its function.
    if (name) out << *name;
    else out << "  " << place(keys, *key);
    out << '\n';
  };
  // The second pass gives the same rows in the same order, now that the widths are final.
  rows(line);
  const std::string total = "total";
  line(static_cast<long long>(total_old), static_cast<long long>(total_new), total_delta, &total, nullptr);
}

// Writes every pair, unchanged ones too. `more` is called between the end of the functions array
// and the closing brace, so any member it adds has to begin with its own comma.
void write_diff_json(const std::vector<PairStat>& stats, const SharedKeys& keys, TextOut& out,
                     const std::function<void(TextOut&)>& more) {
  out << json_opening() << "\"functions\":[";
  std::size_t count = 0;
  for (const PairStat& s : stats) {
    out << (count++ ? ",\n" : "\n") << "{\"name\":";
    write_json_string(out, s.name);
    out << ",\"mangled\":";
    write_json_string(out, s.mangled);
    out << ",\"old\":";
    // Null tells a side that lacks the function from one that has it with no instructions, which
    // gives 0.
    if (s.has_older) out << std::uint64_t{s.older};
    else out << "null";
    out << ",\"new\":";
    if (s.has_newer) out << std::uint64_t{s.newer};
    else out << "null";
    out << ",\"changed\":" << (s.changed ? "true" : "false") << ",\"lines\":[";
    for (std::size_t i = 0; i < s.lines.size(); ++i) {
      const LineCount& l = s.lines[i];
      out << (i ? "," : "") << "{\"file\":";
      // Without a source line the file number is not looked up: the file is null and the line is
      // written as 0.
      if (l.key.line == 0) out << "null";
      else write_json_string(out, keys.name(l.key.file));
      out << ",\"line\":" << std::uint64_t{l.key.line} << ",\"old\":" << std::uint64_t{l.older}
          << ",\"new\":" << std::uint64_t{l.newer} << '}';
    }
    out << "]}";
  }
  out << ']';
  if (more) more(out);
  out << "}\n";
}

}  // namespace weavasm
