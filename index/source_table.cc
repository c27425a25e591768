#include "index/source_table.h"

#include <algorithm>
#include <utility>

namespace weavasm {

namespace {
// Descriptors left free for what the run opens later: sources opened again
// when they are read.
constexpr std::size_t descriptors_spared = 16;

// Room for one more element, made before anything changes. Doubled when it
// runs out: a reserve for just one more rehashes the whole map every few
// elements (9 ms of 5,120 sources' lookups).
template <class Map>
void room_for_one(Map& m) {
  if (static_cast<float>(m.size() + 1) > m.max_load_factor() * static_cast<float>(m.bucket_count()))
    m.reserve(2 * (m.size() + 1));
}
}  // namespace

SourceTable::SourceTable() {
  const std::size_t free = platform::descriptors_free();
  // At most what a table of descriptors of a few hundred KiB holds.
  descriptor_budget_ = free > descriptors_spared ? std::min<std::size_t>(free - descriptors_spared, 1 << 16) : 0;
  platform::reserve_descriptors(descriptor_budget_ + descriptors_spared);
}

std::uint32_t SourceTable::lookup(std::uint32_t number) const {
  if (number < dense_limit) return number < dense_.size() ? dense_[number] : 0;
  const auto it = sparse_.find(number);
  return it == sparse_.end() ? 0 : it->second;
}

void SourceTable::set(std::uint32_t number, std::uint32_t value) {
  if (number < dense_limit) {
    if (number >= dense_.size()) dense_.resize(std::size_t{number} + 1 + dense_.size() / 2, 0);
    dense_[number] = value;
  } else {
    sparse_[number] = value;
  }
}

SourceFile& SourceTable::append(std::uint32_t number, std::string name, bool is_builtin) {
  // Make room first, so that a failure leaves the table as it was.
  if (number < dense_limit) {
    if (number >= dense_.size()) dense_.resize(std::size_t{number} + 1 + dense_.size() / 2, 0);
  } else {
    room_for_one(sparse_);
  }
  SourceFile& rec = records_.emplace_back();
  rec.number = number;
  rec.name = std::move(name);
  rec.is_builtin = is_builtin;
  set(number, is_builtin ? builtin_mark : static_cast<std::uint32_t>(records_.item_count()));
  return rec;
}

Source& SourceTable::add_source(const std::string& path, const std::string& name, int fd,
                                const platform::FileInfo& info) {
  if (Source* known = find_source(info.id)) {
    platform::close_fd(fd);
    return *known;
  }
  struct Closer {  // until the text owns it
    int fd;
    ~Closer() { platform::close_fd(fd); }
  } closer{fd};
  room_for_one(by_file_);
  Source& src = sources_.emplace_back();
  src.path = path;
  by_file_.emplace(info.id, sources_.item_count() - 1);
  int kept = -1;
  if (descriptors_kept_ < descriptor_budget_) {
    kept = fd;
    ++descriptors_kept_;
  } else {
    platform::close_fd(fd);
  }
  closer.fd = kept;
  src.fi.attach(path, name, kept, info);
  closer.fd = -1;
  return src;
}

Source* SourceTable::find_source(const platform::FileId& id) {
  const auto known = by_file_.find(id);
  return known == by_file_.end() ? nullptr : &sources_[known->second];
}

std::size_t SourceTable::find_source_file(std::uint32_t number) const {
  const std::uint32_t v = lookup(number);
  return v == 0 || v == builtin_mark || v == missing_mark ? not_found : v - 1;
}

void SourceTable::mark_missing(std::uint32_t number) {
  if (lookup(number) == 0) set(number, missing_mark);
}

}  // namespace weavasm
