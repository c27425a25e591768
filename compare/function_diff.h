// Comparing two builds of a program, function by function.
//
// Functions are paired by their names as written (the k-th function of a
// name on one side with the k-th on the other); one found on one side only
// is added or removed. Two functions compare by their instructions' normal
// forms (function_code.h). Where those differ, the instructions are grouped
// into runs of one source line, the runs' source lines are aligned by the
// shortest edit script, the instructions of each aligned pair of runs are
// then compared in turn, and those of runs between two aligned pairs as
// one stretch (so that code whose lines moved, as below a patch that added
// lines, still matches instruction by instruction). Last, each stretch of
// changes (between two kept instructions) is compared once more whatever
// the lines: an instruction it both deletes and inserts is kept (gcc gives
// a `ret` the closing brace's line, clang the last statement's), the rest
// staying in its order.
//
// A change group is a longest run of deletions and insertions of one
// source line with no kept instruction between; the script is arranged so
// that a group's deletions come before its insertions (each side's in its
// order). A group's k-th deletion and its k-th insertion are a changed
// pair, the rest removed or added: the text shows a group under one
// heading, its `-` lines before its `+` lines, and the page shows the
// pairs as changed rows. Deletions and insertions of different source
// lines are never a pair.
//
// Thread contract: pair_functions and SharedKeys run on one thread;
// diff_functions may then run on any thread, each call with its own
// arguments.
#ifndef WEAVASM_COMPARE_FUNCTION_DIFF_H
#define WEAVASM_COMPARE_FUNCTION_DIFF_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "compare/edit_script.h"
#include "compare/function_code.h"
#include "functions/listing_model.h"
#include "index/source_table.h"

namespace weavasm {

/// A function of the older side and its counterpart of the newer (either
/// may be missing, not both).
struct FunctionPair {
  const Function* old_f = nullptr;
  const Function* new_f = nullptr;
};

/// Every function, paired: the newer side's in its order (added ones among
/// them), then those only the older side has, in its order.
std::vector<FunctionPair> pair_functions(const ListingModel& older, const ListingModel& newer);

/// The file keys of both sides in one table: a record's key is its
/// SourceFile::key (for a name that is no file, the name).
class SharedKeys {
 public:
  /// The shared index of every record of `table`, by its position.
  std::vector<std::uint32_t> add(const SourceTable& table);
  const std::string& name(std::uint32_t file) const { return names_[file]; }

 private:
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::uint32_t> ids_;
};

/// Consecutive instructions of one source line.
struct LineRun {
  SharedKey key;
  std::uint32_t first, count;
};

/// The room a comparison of two functions works in, kept from call to call
/// (see EditWork).
struct DiffWork {
  EditWork edits;
  std::vector<LineRun> older_runs, newer_runs;
  std::vector<Edit> aligned, stretch, kept, same;
  struct Item {
    Edit e;
    std::size_t at;  // in the stretch as it was
  };
  std::vector<Item> dels, inss;
};

/// The edits that turn `older` into `newer`, into `out` (empty when every
/// instruction is the same), arranged for showing.
void diff_functions(const FunctionCode& older, const FunctionCode& newer, DiffWork& work, std::vector<Edit>& out);
/// The same, with room of its own.
std::vector<Edit> diff_functions(const FunctionCode& older, const FunctionCode& newer);

/// The source line an edit shows: a deletion's on the older side, else the
/// newer side's.
inline SharedKey edit_key(const FunctionCode& older, const FunctionCode& newer, const Edit& e) {
  return e.kind == Edit::del ? older.insns[e.a_at].key : newer.insns[e.b_at].key;
}

/// Puts each change group's deletions before its insertions, each side's in
/// its order (each edit's place on the other side follows the new order).
void deletions_first(const FunctionCode& older, const FunctionCode& newer, std::vector<Edit>& edits);

/// The change group that begins at edits[first] (a deletion or an
/// insertion): its deletions are [first, insertions), its insertions
/// [insertions, end).
struct ChangeGroup {
  std::size_t first, insertions, end;
  std::size_t deleted() const { return insertions - first; }
  std::size_t inserted() const { return end - insertions; }
};
ChangeGroup change_group(const FunctionCode& older, const FunctionCode& newer, const std::vector<Edit>& edits,
                         std::size_t first);

}  // namespace weavasm

#endif
