/*
 * Ties each report's option to a writer, all of one signature, so that a caller can run any of
 * them through the table. The list and the summary first put the functions in report_order; the
 * map passes them on in the order given and takes only the remarks from the options.
 */
#include "views/reports.h"

#include "views/json_map.h"
#include "views/summary.h"

namespace weavasm {

namespace {

void list(const ListingModel& model, const DirectiveIndex& index, const std::vector<std::size_t>& functions,
          const ReportOptions& options, TextOut& out) {
  write_function_list(model, index, report_order(model, functions, options), options, out);
}

void summary(const ListingModel& model, const DirectiveIndex& index, const std::vector<std::size_t>& functions,
             const ReportOptions& options, TextOut& out) {
  write_summary(model, index, report_order(model, functions, options), options, out);
}

void map(const ListingModel& model, const DirectiveIndex& index, const std::vector<std::size_t>& functions,
         const ReportOptions& options, TextOut& out) {
  write_json_map(model, index, functions, out, options.remarks);
}

}  // namespace

const std::vector<ReportKind>& report_kinds() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<ReportKind> kinds = {
      {Report::function_list, "--list-functions", false, list},
      {Report::summary, "--summary", false, summary},
      {Report::json_map, "--json", true, map},
  };
  return kinds;
}

}  // namespace weavasm
