#include "views/function_list.h"

#include <algorithm>
#include <string>

namespace weavasm {

std::vector<std::size_t> report_order(const ListingModel& model, std::vector<std::size_t> functions,
                                      const ReportOptions& options) {
  if (options.by_size)
    std::stable_sort(functions.begin(), functions.end(),
                     [&](std::size_t a, std::size_t b) { return model.functions[a].insns > model.functions[b].insns; });
  return functions;
}

void write_function_list(const ListingModel& model, const DirectiveIndex& index,
                         const std::vector<std::size_t>& functions, const ReportOptions& options, TextOut& out) {
  std::size_t insns_width = 1, lines_width = 1, place_width = 1;
  std::vector<std::string> places;
  places.reserve(functions.size());
  for (std::size_t i : functions) {
    const Function& f = model.functions[i];
    insns_width = std::max(insns_width, TextOut::digits(f.insns));
    lines_width = std::max(lines_width, TextOut::digits(f.lines));
    places.push_back(source_place(index, f.source));
    place_width = std::max(place_width, places.back().size());
  }
  for (std::size_t k = 0; k < functions.size(); ++k) {
    const Function& f = model.functions[functions[k]];
    out.right(f.insns, insns_width);
    out << "  ";
    out.right(f.lines, lines_width);
    out << "  ";
    out.left(places[k], place_width);
    out << "  " << shown_name(f, options.demangle) << '\n';
  }
}

}  // namespace weavasm
