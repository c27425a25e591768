// A function's instructions as two builds are compared: each instruction's
// line as written, its normal form, and the source line it comes from.
//
// The normal form folds white space (runs to one space, none around
// commas, none at the ends), drops comments, and renumbers local labels
// (`.L...`, and numeric labels' references such as 1b) in the order the
// function first names them, so that builds that number their labels apart
// compare equal. It writes one spelling for the AT&T spellings of one
// instruction (the table in function_code.cc, shown in the manual): without
// a size suffix the operands or the mode fix (`retq`, `callq`, `pushq`,
// `popl`, ... are `ret`, `call`, `push`, `pop`), one condition code for
// its synonyms after `j`, `set` and `cmov` (`jnb` and `jnc` are `jae`, `jz`
// is `je`, `cmovlq` is `cmovl`), `shl` for `sal`, `rep` for `repe` and
// `repz`; a word after a prefix is a mnemonic too. The text shown stays as
// written. It may also hide registers, immediates or every symbol
// (Ignore). Directives (`.loc`, `.cfi_*`, alignment, ...) are no
// instructions: they are left out, but for those the target's assembler
// makes instructions of (.inst, MIPS's .cpload), as the model counts them.
//
// Thread contract: read_function_code may run on any thread, each call with
// its own FunctionCode; the listing, the index and the key table are only
// read.
#ifndef WEAVASM_COMPARE_FUNCTION_CODE_H
#define WEAVASM_COMPARE_FUNCTION_CODE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "functions/listing_model.h"
#include "index/source_table.h"
#include "io/listing_file.h"
#include "io/listing_lines.h"

namespace weavasm {

/// What the normal form leaves out besides white space, comments and label
/// numbers.
struct Ignore {
  bool registers = false;   // %rax and %r12d are one
  bool immediates = false;  // $1 and $2 are one
  bool labels = false;      // every symbol is one
};

/// --diff-ignore's kinds: the name each is given by, and what it ignores.
struct IgnoreKind {
  std::string_view name;
  bool Ignore::*flag;
};
const std::vector<IgnoreKind>& ignore_kinds();

/// A source line as both sides name it: an index into a table of file keys
/// shared by the two listings, and a line (0: none).
struct SharedKey {
  std::uint32_t file = 0;
  std::uint32_t line = 0;
  bool operator==(const SharedKey& o) const { return file == o.file && line == o.line; }
  bool operator!=(const SharedKey& o) const { return !(*this == o); }
};

class LabelNumbers;

struct FunctionCode {
  struct Instruction {
    SharedKey key;
    std::uint32_t text_at, text_len;  // in `text`: the line as written
    std::uint32_t norm_at, norm_len;  // in `norms`
    std::uint64_t hash;               // of the normal form
  };
  std::vector<Instruction> insns;
  std::string text;
  std::string norms;

  std::string_view line(std::size_t i) const { return std::string_view(text).substr(insns[i].text_at, insns[i].text_len); }
  std::string_view norm(std::size_t i) const { return std::string_view(norms).substr(insns[i].norm_at, insns[i].norm_len); }
  bool same(std::size_t i, const FunctionCode& other, std::size_t j) const {
    return insns[i].hash == other.insns[j].hash && norm(i) == other.norm(j);
  }
};

/// The normal form of one instruction's text (its mnemonic and operands),
/// appended to `out`; `labels` numbers the local labels met so far.
void normalise_instruction(const Dialect& dialect, std::string_view insn, const Ignore& ignore, LabelNumbers& labels,
                           std::string& out);

class LabelNumbers {
 public:
  /// The number of local label `name`, given in the order names come.
  std::uint32_t number(std::string_view name);
  /// Forgets every name, keeping the room they took (no allocation from
  /// one function to the next).
  void clear();

 private:
  // Open addressing over the names, which lie one after another in names_.
  struct Slot {
    std::uint32_t at = 0, len = 0, number = 0;  // number 0: empty
  };
  void grow();
  std::vector<Slot> slots_;
  std::string names_;
  std::uint32_t count_ = 0;
};

/// Reads function `f` of `listing` (its model made from `index`) with
/// `in`, a reader of that listing: its instructions, each with the source
/// line of the `.loc` before it, whose file is `file_keys[record]`.
/// `labels` is scratch space, kept from call to call.
void read_function_code(const Dialect& dialect, ListingLines& in, const Function& f, const DirectiveIndex& index,
                        const std::vector<std::uint32_t>& file_keys, const Ignore& ignore, LabelNumbers& labels,
                        FunctionCode& out);

}  // namespace weavasm

#endif
