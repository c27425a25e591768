// The reports on a listing's model, in one table: the option that asks for
// each, and how it is written. The text reports go one after another to
// the main output, a blank line between; the JSON map to a file of its own.
//
// Thread contract: one thread, once the model is built and the sources it
// needs are read.
#ifndef WEAVASM_VIEWS_REPORTS_H
#define WEAVASM_VIEWS_REPORTS_H

#include <cstddef>
#include <string_view>
#include <vector>

#include "functions/listing_model.h"
#include "index/source_table.h"
#include "views/function_list.h"
#include "views/text_out.h"

namespace weavasm {

enum class Report { function_list, summary, json_map };

struct ReportKind {
  Report id;
  /// The option that asks for it.
  std::string_view option;
  /// Whether it is written to a file of its own (the option names it).
  bool own_file;
  /// Writes it of `functions` (positions in model.functions, in listing
  /// order).
  void (*write)(const ListingModel& model, const DirectiveIndex& index, const std::vector<std::size_t>& functions,
                const ReportOptions& options, TextOut& out);
};

/// --list-functions, --summary, --json, in that order.
const std::vector<ReportKind>& report_kinds();

}  // namespace weavasm

#endif
