/*
 * Looks up a sorted, duplicate-free list of names and hands each answer out once; names_, found_
 * and taken_ share one index, so look(i) writes only its own slot.
 */
#include "index/lookups_ahead.h"

#include <algorithm>

namespace weavasm {

LookupsAhead::LookupsAhead(const SourceLookup& lookup, std::vector<std::string> names, std::size_t most)
    : lookup_(lookup), names_(std::move(names)) {
  std::sort(names_.begin(), names_.end());
  names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
  // The cut follows the sort, so the names kept are the first in byte order, not in listing order.
  if (names_.size() > most) names_.resize(most);
  found_.resize(names_.size());
  taken_.assign(names_.size(), 0);
}

LookupsAhead::~LookupsAhead() {
  for (FoundSource& f : found_) platform::close_fd(f.fd);
}

void LookupsAhead::look(std::size_t i) { found_[i] = lookup_.find(SourceName{names_[i], std::string()}); }

bool LookupsAhead::take(const SourceName& name, FoundSource& found) {
  // Only a name as `.file N "NAME"` gives it, outside a compilation directory.
  if (!name.relative.empty()) return false;
  const auto it = std::lower_bound(names_.begin(), names_.end(), name.full);
  if (it == names_.end() || *it != name.full) return false;
  const std::size_t i = static_cast<std::size_t>(it - names_.begin());
  if (taken_[i] || found_[i].resource_error) return false;
  taken_[i] = 1;
  found = std::move(found_[i]);
  // The move may leave the number behind, and the destructor would then close the caller's
  // descriptor.
  found_[i].fd = -1;
  return true;
}

}  // namespace weavasm
