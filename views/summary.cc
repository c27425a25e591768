/*
 * Writes a head line for each chosen function, then its source lines with the most instructions,
 * then one row for the rest. The model's per-line counts are gone through twice: once to add up
 * what comes from other files, once as a copy that can be sorted. Every percentage is a share of
 * the function's own instruction count.
 */
#include "views/summary.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "source/window_reader.h"
#include "views/remark_views.h"

namespace weavasm {

namespace {

// The file a source line is in: its source, shared by every number naming
// it, or its record when it has none.
const void* file_of(const DirectiveIndex& index, const SourceKey& key) {
  // Indexes by key.file, so callers first check that the line is not 0. The address returned
  // serves only for comparison.
  const SourceFile& f = index.source_files[key.file];
  return f.source ? static_cast<const void*>(f.source) : static_cast<const void*>(&f);
}

}  // namespace

void write_summary(const ListingModel& model, const DirectiveIndex& index, const std::vector<std::size_t>& functions,
                   const ReportOptions& options, TextOut& out) {
  WindowRows rows;
  bool first = true;
  // Indexed by position in the model, not in `functions`; empty without remarks, and then never
  // read.
  const std::vector<RemarkCounts> remarks =
      options.remarks ? remark_counts(*options.remarks, model) : std::vector<RemarkCounts>();
  for (std::size_t i : functions) {
    const Function& f = model.functions[i];
    std::uint64_t other = 0;
    // A function without a source line has no own file to compare with, so its share stays 0.0%.
    // Entries without a line are not counted as foreign either.
    if (f.source.line != 0) {
      const void* own = file_of(index, f.source);
      for (const SourceLineCount& entry : model.by_line(f))
        if (entry.first.line != 0 && file_of(index, entry.first) != own) other += entry.second;
    }
    if (!first) out << '\n';
    first = false;
    out << listed_name(f.name(), shown_name(f, options.demangle), options.demangle) << "  " << source_place(index, f.source) << "  "
        << std::uint64_t{f.insns} << (f.insns == 1 ? " instruction, " : " instructions, ") << std::uint64_t{f.lines}
        << (f.lines == 1 ? " source line, " : " source lines, ");
    out.percent(other, f.insns, true);
    out << " from other files";
    if (options.remarks) write_remark_counts(remarks[i], out);
    out << '\n';

    const LineCounts counts = model.by_line(f);
    std::vector<SourceLineCount> lines(counts.begin(), counts.end());
    // The stable sort keeps lines with equal counts in the order by_line gave them.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    const std::size_t width = TextOut::digits(f.insns);
    const std::size_t shown = std::min(lines.size(), options.top);
    for (std::size_t k = 0; k < shown; ++k) {
      const SourceKey& key = lines[k].first;
      out << "  ";
      out.right(lines[k].second, width);
      out << "  ";
      out.percent(lines[k].second, f.insns);
      out << "  ";
      if (key.line == 0) {
        out << "(no source line)\n";
        continue;
      }
      out << source_place(index, key);
      std::string_view text;
      // If the text can't be read, the row just ends after its place.
      if (read_source_line(index.source_files[key.file], key.line, rows, text)) out << "  " << trimmed(text);
      out << '\n';
    }
    if (shown < lines.size()) {
      // Sums what the top rows left out: with 5 lines and a top of 3, the last 2 are added up and
      // shown as "(2 more)".
      std::uint64_t rest = 0;
      for (std::size_t k = shown; k < lines.size(); ++k) rest += lines[k].second;
      out << "  ";
      out.right(rest, width);
      out << "  ";
      out.percent(rest, f.insns);
      out << "  (" << std::uint64_t{lines.size() - shown} << " more)\n";
    }
  }
}

}  // namespace weavasm
