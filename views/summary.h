// --summary: per function, the instructions each source line made,
// "INSNS  %  FILE:LINE  SOURCE TEXT", most first, the top ones of each
// function, and the share of its instructions from other files than its
// own (inlined code of headers and other sources).
//
//   main  prog.cc:23  12 instructions, 3 source lines, 25.0% from other files
//        6   50.0%  prog.cc:24  return hot(argc) + apply(argc);
//
// Thread contract: one thread, once the model is built and the sources the
// functions name are read.
#ifndef WEAVASM_VIEWS_SUMMARY_H
#define WEAVASM_VIEWS_SUMMARY_H

#include <cstddef>
#include <vector>

#include "functions/listing_model.h"
#include "index/source_table.h"
#include "views/function_list.h"
#include "views/text_out.h"

namespace weavasm {

void write_summary(const ListingModel& model, const DirectiveIndex& index, const std::vector<std::size_t>& functions,
                   const ReportOptions& options, TextOut& out);

}  // namespace weavasm

#endif
