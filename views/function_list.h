// --list-functions: one line per function, "INSNS  LINES  FILE:LINE  NAME",
// columns aligned.
//
// Thread contract: one thread, once the model is built.
#ifndef WEAVASM_VIEWS_FUNCTION_LIST_H
#define WEAVASM_VIEWS_FUNCTION_LIST_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "functions/listing_model.h"
#include "functions/remark_places.h"
#include "index/source_table.h"
#include "views/text_out.h"

namespace weavasm {

struct ReportOptions {
  bool demangle = true;
  /// Functions by their instructions, most first (ties in listing order),
  /// instead of in listing order.
  bool by_size = false;
  /// --summary: the source lines shown per function.
  std::size_t top = 20;
  /// The compiler's remarks, for --summary and --json; none when null.
  const RemarkPlaces* remarks = nullptr;
};

/// `functions` (positions in model.functions, in listing order) as the
/// options order them.
std::vector<std::size_t> report_order(const ListingModel& model, std::vector<std::size_t> functions,
                                      const ReportOptions& options);

/// A function's name as the reports list it: as shown (demangled or
/// not), and when demangled, a constructor's or destructor's kind after it
/// ("Foo::Foo() [base]").
std::string listed_name(std::string_view mangled, std::string_view shown, bool demangle);

/// One row per function, and one per alias of it after it, naming it.
void write_function_list(const ListingModel& model, const DirectiveIndex& index,
                         const std::vector<std::size_t>& functions, const ReportOptions& options, TextOut& out);

}  // namespace weavasm

#endif
