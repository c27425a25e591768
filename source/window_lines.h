// Which lines of a source the windows of its marks show: the lines a
// source too large to hold whole is read for (SourceText::load_lines).
//
// Thread contract: a plain function of the index, called once the listing
// is scanned and before the sources are read.
#ifndef WEAVASM_SOURCE_WINDOW_LINES_H
#define WEAVASM_SOURCE_WINDOW_LINES_H

#include <cstdint>

#include "index/source_table.h"

namespace weavasm {

/// Sources larger than this are read only for the lines their windows show.
constexpr std::int64_t whole_source_max = std::int64_t{64} << 20;

/// Sets the shown_lines of every referenced source larger than `largest`:
/// the lines the windows of `radius` around its marks show. For jobs that
/// read no other lines.
void limit_to_windows(DirectiveIndex& index, std::uint32_t radius, std::int64_t largest = whole_source_max);

}  // namespace weavasm

#endif
