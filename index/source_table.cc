#include "index/source_table.h"

#include <utility>

namespace weavasm {

namespace {
// Built-in first records answer "not found" for good.
constexpr std::uint32_t dense_builtin = static_cast<std::uint32_t>(-1);
}  // namespace

SourceFile& SourceTable::append(std::uint32_t number, std::string name, bool is_builtin) {
  // Make room first, so that a failure leaves the table as it was.
  const bool dense = number < dense_limit;
  const bool first = dense ? number >= dense_.size() || dense_[number] == 0 : sparse_.count(number) == 0;
  if (first) {
    if (dense && number >= dense_.size()) dense_.resize(std::size_t{number} + 1 + dense_.size() / 2, 0);
    if (!dense) sparse_.reserve(sparse_.size() + 1);
  }
  SourceFile& rec = records_.emplace_back();
  rec.number = number;
  rec.name = std::move(name);
  rec.is_builtin = is_builtin;
  if (first) {
    const std::size_t index = records_.item_count() - 1;
    if (dense) dense_[number] = is_builtin ? dense_builtin : static_cast<std::uint32_t>(index + 1);
    else sparse_.emplace(number, is_builtin ? not_found : index);
  }
  return rec;
}

std::size_t SourceTable::find_source_file(std::uint32_t number) const {
  if (number < dense_limit) {
    if (number >= dense_.size()) return not_found;
    const std::uint32_t v = dense_[number];
    return v == 0 || v == dense_builtin ? not_found : v - 1;
  }
  const auto it = sparse_.find(number);
  return it == sparse_.end() ? not_found : it->second;
}

}  // namespace weavasm
