/*
 * Prints a table of functions in two passes over the chosen positions: the first measures the
 * widest instruction count, line count and source place, the second writes the rows padded to
 * those widths. Each function's row is followed by rows for its aliases, which repeat its figures.
 * The positions index model.functions and are printed in the order given, so a caller that wants
 * the largest first must pass them through report_order beforehand.
 */
#include "views/function_list.h"

#include <algorithm>
#include <string>

#include "functions/structor_kind.h"

namespace weavasm {

std::vector<std::size_t> report_order(const ListingModel& model, std::vector<std::size_t> functions,
                                      const ReportOptions& options) {
  if (options.by_size)
    std::stable_sort(functions.begin(), functions.end(),
                     [&](std::size_t a, std::size_t b) { return model.functions[a].insns > model.functions[b].insns; });
  return functions;
}

std::string listed_name(std::string_view mangled, std::string_view shown, bool demangle) {
  std::string name(shown);
  // The symbols of one constructor or destructor demangle alike: their
  // kinds tell them apart.
  const std::string_view kind = demangle ? structor_kind(mangled) : std::string_view();
  // With demangling off, kind stays empty and the name gets no suffix.
  if (!kind.empty()) name.append(" [").append(kind).append("]");
  return name;
}

namespace {

std::size_t place_width(const DirectiveIndex& index, const SourceKey& key) {
  if (key.line == 0) return 4;  // ??:0
  return index.source_files[key.file].name.size() + 1 + TextOut::digits(key.line);
}

}  // namespace

void write_function_list(const ListingModel& model, const DirectiveIndex& index,
                         const std::vector<std::size_t>& functions, const ReportOptions& options, TextOut& out) {
  // Each function's aliases, after it.
  std::vector<std::vector<const FunctionAlias*>> aliases;
  if (!model.aliases.empty()) {
    // Sized by the whole model, not by the functions listed, since a target is a position in the
    // model.
    aliases.resize(model.functions.size());
    for (const FunctionAlias& a : model.aliases) aliases[a.target].push_back(&a);
  }
  std::size_t insns_width = 1, lines_width = 1, places_width = 1;
  for (std::size_t i : functions) {
    const Function& f = model.functions[i];
    insns_width = std::max(insns_width, TextOut::digits(f.insns));
    lines_width = std::max(lines_width, TextOut::digits(f.lines));
    places_width = std::max(places_width, place_width(index, f.source));
  }
  // The figures and place of `f`, then `name`.
  const auto row = [&](const Function& f, const std::string& name) {
    out.right(f.insns, insns_width);
    out << "  ";
    out.right(f.lines, lines_width);
    out << "  ";
    out.left(source_place(index, f.source), places_width);
    out << "  " << name;
  };
  for (std::size_t i : functions) {
    const Function& f = model.functions[i];
    const std::string name = listed_name(f.name(), shown_name(f, options.demangle), options.demangle);
    row(f, name);
    out << '\n';
    // The outer vector was never sized if the model has no aliases, so indexing it below would be
    // out of range.
    if (aliases.empty()) continue;
    // The same code under another name: its target's figures.
    for (const FunctionAlias* a : aliases[i]) {
      const std::string shown = options.demangle ? demangled_name(std::string(a->name)) : std::string(a->name);
      row(f, listed_name(a->name, shown, options.demangle));
      out << " (alias of " << name << ")\n";
    }
  }
}

}  // namespace weavasm
