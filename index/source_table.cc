#include "index/source_table.h"

#include <utility>

#include "driver/platform.h"

namespace weavasm {

namespace {
// Source reads are a few lines around a window; 16 KiB blocks hold a typical
// source file's neighbourhood, and 256 of them bound the memory at 4 MiB.
constexpr std::size_t source_block = 16 * 1024;
constexpr std::size_t source_buffers = 256;
}  // namespace

SourceTable::SourceTable()
    : pool_(platform::source_stream_budget(), source_buffers, source_block) {}

SourceFile& SourceTable::append(std::uint32_t number, std::string name, bool is_builtin) {
  earliest_.reserve(earliest_.size() + 1);  // so a failure below leaves both unchanged
  SourceFile& rec = records_.emplace_back();
  rec.number = number;
  rec.name = std::move(name);
  rec.is_builtin = is_builtin;
  earliest_.emplace(number, records_.item_count() - 1);
  return rec;
}

SourceFile* SourceTable::find_source_file(std::uint32_t number) {
  // Runs of marks name one file; a found record stays the answer for good.
  if (last_found_ && number == last_number_) return last_found_;
  const auto it = earliest_.find(number);
  if (it == earliest_.end()) return nullptr;
  SourceFile& rec = records_[it->second];
  if (rec.is_builtin) return nullptr;
  last_number_ = number;
  last_found_ = &rec;
  return &rec;
}

}  // namespace weavasm
