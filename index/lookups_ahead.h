// LookupsAhead: sources a listing names, looked up side by side before
// pass 1's rules reach their lines.
//
// Each `.file` line's lookup (a stat, an open and an fstat per candidate)
// would be made in turn on the one thread that applies the rules, and a
// listing of many sources names thousands. These lookups are made first,
// on other threads, for the names as `.file N "NAME"` lines give them; the
// rules take an answer only for the very name they would look up, and look
// up themselves for any other, so a name read otherwise here costs only
// time. Each answer is taken once; the descriptors of answers not taken are
// closed with the object.
//
// Thread contract: look(i) may run on any threads at once, each i once;
// everything else on one thread at a time, after every look has returned
// (the object may be made and looked up on one thread and taken from on
// another, handed over by the loop that joins them).
#ifndef WEAVASM_INDEX_LOOKUPS_AHEAD_H
#define WEAVASM_INDEX_LOOKUPS_AHEAD_H

#include <cstddef>
#include <string>
#include <vector>

#include "index/source_lookup.h"

namespace weavasm {

class LookupsAhead {
 public:
  /// Lookups by `lookup` of `names` (repeats counted once), at most `most`
  /// of them: each answer found holds a descriptor until it is taken.
  LookupsAhead(const SourceLookup& lookup, std::vector<std::string> names, std::size_t most);
  ~LookupsAhead();
  LookupsAhead(const LookupsAhead&) = delete;
  LookupsAhead& operator=(const LookupsAhead&) = delete;

  std::size_t count() const { return names_.size(); }
  /// Looks up name i.
  void look(std::size_t i);

  /// The answer for `name`, into `found` (its descriptor the caller's):
  /// false where there is none to take (another name, taken before, or the
  /// system ran out of descriptors or memory looking).
  bool take(const SourceName& name, FoundSource& found);

 private:
  const SourceLookup& lookup_;
  std::vector<std::string> names_;  // sorted
  std::vector<FoundSource> found_;
  std::vector<char> taken_;
};

}  // namespace weavasm

#endif
