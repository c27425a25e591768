#include "index/source_table.h"

#include <utility>

#include "driver/platform.h"

namespace weavasm {

namespace {
// Source reads are a few lines around a window: 4 KiB blocks hold a
// window's neighbourhood, and 1024 of them (4 MiB) keep the recent places of
// many files at once.
constexpr std::size_t source_block = 4 * 1024;
constexpr std::size_t source_buffers = 1024;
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
  // A found record stays the answer for good (records are never removed, and
  // the earliest one decides), so recent answers are kept in a small table.
  Recent& slot = recent_[number & (recent_size - 1)];
  if (slot.file && slot.number == number) return slot.file;
  const auto it = earliest_.find(number);
  if (it == earliest_.end()) return nullptr;
  SourceFile& rec = records_[it->second];
  if (rec.is_builtin) return nullptr;
  slot.number = number;
  slot.file = &rec;
  return &rec;
}

}  // namespace weavasm
