/*
 * Turns function patterns into positions in the model, positions into line ranges, and ranges or
 * positions into marks on the source files they use. choose_functions() parses and matches the
 * patterns; selected_ranges() takes the resulting positions and follows symbols from the code into
 * data, and from that data into more data. Both reference_sources() overloads clear the shared
 * referenced flags before setting them, so the last call decides what is marked.
 */
#include "functions/selection.h"

#include <algorithm>
#include <unordered_set>

#include "io/failure.h"
#include "io/listing_lines.h"

namespace weavasm {

// The first text that does not parse ends the work with a Failure, so a returned vector has one
// parsed pattern for each text, in the same order.
std::vector<FunctionPattern> parse_patterns(const std::vector<std::string>& texts) {
  std::vector<FunctionPattern> patterns(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string why;
    if (!patterns[i].parse(texts[i], why)) throw Failure("invalid --function '" + texts[i] + "': " + why);
  }
  return patterns;
}

// For pattern "ma" with near names "main" and "map" the text is "no function matches 'ma'; the
// closest: main, map".
std::string no_match_text(const std::string& pattern, const Functions& functions) {
  std::string text = "no function matches '" + pattern + "'";
  const std::vector<std::string> near = closest_names(functions, pattern, 3);
  if (near.empty()) text += " (the listing has no functions)";
  for (std::size_t i = 0; i < near.size(); ++i) text += (i ? ", " : "; the closest: ") + near[i];
  return text;
}

// No texts means every function. Otherwise each text must match at least one function, or the call
// throws.
std::vector<std::size_t> choose_functions(const ListingModel& model, const std::vector<std::string>& texts) {
  std::vector<std::size_t> all;
  if (texts.empty()) {
    for (std::size_t i = 0; i < model.functions.size(); ++i) all.push_back(i);
    return all;
  }
  const std::vector<FunctionPattern> patterns = parse_patterns(texts);
  std::vector<const FunctionPattern*> unmatched;
  std::vector<std::size_t> chosen = select_functions(model, patterns, unmatched);
  // Only the first unmatched pattern is reported. The pointer leads into the local patterns
  // vector, which is still alive here.
  if (!unmatched.empty()) throw Failure(no_match_text(unmatched[0]->text(), model.functions));
  return chosen;
}

// The result is in listing order with each function once, however many patterns match it. The
// pointers put in unmatched lead into patterns, so the caller must keep that vector alive and
// unchanged while using them.
std::vector<std::size_t> select_functions(const ListingModel& model, const std::vector<FunctionPattern>& patterns,
                                          std::vector<const FunctionPattern*>& unmatched) {
  std::vector<bool> matched(patterns.size(), false);
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < model.functions.size(); ++i) {
    // The inner loop does not stop at the first match: a later pattern that matches the same
    // function must be marked too, or it would be reported as unmatched.
    bool any = false;
    for (std::size_t k = 0; k < patterns.size(); ++k)
      if (patterns[k].matches(model.functions[i])) any = matched[k] = true;
    if (any) chosen.push_back(i);
  }
  unmatched.clear();
  for (std::size_t k = 0; k < patterns.size(); ++k)
    if (!matched[k]) unmatched.push_back(&patterns[k]);
  return chosen;
}

namespace {

// The symbols the instructions and data directives of a stretch name (but
// for data in sections no reader needs: exception tables name the types
// they catch); the last line of the stretch that holds either (or its
// first line).
std::uint64_t symbols_of(const Dialect& dialect, const ListingFile& listing, const LineRange& range,
                         std::vector<std::string>& out) {
  // Reading starts at the byte offset while n counts from range.first, so the two must describe
  // the same line.
  ListingLines in(listing, range.offset, listing.size());
  std::string_view line;
  std::uint64_t last = range.first;
  SectionKind kind = SectionKind::code;
  std::string_view name, rest;
  // A data range starts after its section directive, so that directive's text is classified here
  // to get the starting kind. A range without section text, as function_ranges() makes, starts as
  // code.
  if (!range.section.empty() &&
      classify_line(dialect, range.section.data(), range.section.data() + range.section.size(), name, rest) ==
          LineKind::directive)
    section_directive(name, rest, kind);
  SectionState sections(kind);
  for (std::uint64_t n = range.first; n <= range.last && in.next(line); ++n) {
    const auto note = [&](std::string_view symbol) { out.emplace_back(symbol); };
    switch (classify_line(dialect, line.data(), line.data() + line.size(), name, rest)) {
      case LineKind::instruction: {
        last = n;
        // Here name holds the whole instruction; the search for symbols starts at the first blank
        // so that the mnemonic is not taken for one. An instruction without operands still moves
        // last.
        std::size_t w = name.find_first_of(" \t");
        if (w != std::string_view::npos) for_each_symbol(dialect, name.substr(w), note);
        break;
      }
      case LineKind::directive:
        if (sections.apply(name, rest)) break;
        if (directive_word(name) == Word::data && sections.kind() != SectionKind::noise) {
          last = n;
          for_each_symbol(dialect, rest, note, nullptr, is_text_directive(name));
        }
        break;
      case LineKind::label: {
        std::string_view more_name, more_rest;
        // What follows a label is classified again, so for "1: jmp foo" the line counts as code
        // and foo is noted.
        if (classify_line(dialect, rest.data(), rest.data() + rest.size(), more_name, more_rest) ==
            LineKind::instruction) {
          last = n;
          const std::size_t w = more_name.find_first_of(" \t");
          if (w != std::string_view::npos) for_each_symbol(dialect, more_name.substr(w), note);
        }
        break;
      }
      default:
        break;
    }
  }
  return last;
}

}  // namespace

// Ranges keep the order of the positions given, and their empty section makes symbols_of() start
// in code.
std::vector<LineRange> function_ranges(const ListingModel& model, const std::vector<std::size_t>& functions) {
  std::vector<LineRange> ranges;
  for (std::size_t i : functions) {
    const Function& f = model.functions[i];
    ranges.push_back(LineRange{f.first, f.last, f.first_offset, std::string_view()});
  }
  return ranges;
}

std::vector<LineRange> selected_ranges(const ListingFile& listing, const ListingModel& model,
                                       const std::vector<std::size_t>& functions) {
  std::vector<LineRange> ranges = function_ranges(model, functions);
  // The data named, and what that names in turn.
  std::vector<std::string> pending;
  // The returned last line is ignored: a function keeps the end the model gives it.
  for (const LineRange& r : ranges) symbols_of(*model.dialect, listing, r, pending);
  std::unordered_set<const DataBlock*> seen;
  std::vector<LineRange> data;
  while (!pending.empty()) {
    // The symbol is moved out before the pop because symbols_of() appends to pending further down.
    const std::string symbol = std::move(pending.back());
    pending.pop_back();
    const auto it = model.data.find(symbol);
    // Names without a data block are dropped. Blocks are remembered by address, so the loop ends
    // even on cycles: if a names b and b names a, each is added once.
    if (it == model.data.end() || !seen.insert(&it->second).second) continue;
    const DataBlock& d = it->second;
    data.push_back(LineRange{d.first, d.last, d.first_offset, d.section});
    // The stretch ends with its last data (the model may not know where).
    data.back().last = symbols_of(*model.dialect, listing, data.back(), pending);
  }
  // Blocks were found in stack order, so they are sorted by line. They still come after all
  // functions, so the result as a whole need not be in line order.
  std::sort(data.begin(), data.end(), [](const LineRange& a, const LineRange& b) { return a.first < b.first; });
  ranges.insert(ranges.end(), data.begin(), data.end());
  return ranges;
}

namespace {

void clear_references(DirectiveIndex& index) {
  for (std::size_t i = 0; i < index.source_files.source_count(); ++i) index.source_files.source(i).referenced = false;
}

// A record without a source has nothing to mark.
void reference(DirectiveIndex& index, std::uint32_t file_index) {
  SourceFile& f = index.source_files[file_index];
  if (f.source) f.source->referenced = true;
}

}  // namespace

void reference_sources(DirectiveIndex& index, const std::vector<LineRange>& ranges) {
  clear_references(index);
  const auto& marks = index.loc_marks;
  for (const LineRange& r : ranges) {
    for (std::size_t i = first_mark_from(marks, r.first); i < marks.item_count() && marks[i].line() <= r.last; ++i)
      reference(index, marks[i].file_index);
  }
}

void reference_sources(DirectiveIndex& index, const ListingModel& model, const std::vector<std::size_t>& functions) {
  clear_references(index);
  for (std::size_t i : functions)
    for (const SourceLineCount& entry : model.by_line(model.functions[i]))
      if (entry.first.line != 0) reference(index, entry.first.file);
}

}  // namespace weavasm
