// The comparison of two builds, as text, as a table of sizes and as JSON.
//
// A changed function is one hunk:
//
//   @@ dot(float const*, float const*, int) @@  -37 +52 insns
//   vec.h:12   for (int i = 0; i < n; ++i)
//   -	addq	$4, %rax
//   +	addq	$16, %rax
//
// each stretch of instructions headed by the source line they come from
// (its text from the newer side's source; "only in new: " or "only in old:
// " before changes of a line the other side's function has no instruction
// of), with `context` unchanged instructions around each change. One
// source line's changes between two unchanged instructions are under one
// heading, the `-` lines first: the k-th `-` and `+` lines there are a
// changed pair (compare/function_diff.h). A function one side
// lacks is one line: "@@ NAME @@  added, +52 insns" or "removed, -37 insns".
//
// Thread contract: write_hunk and stat_of may run on any thread, each call
// with its own output, once the newer side's sources are read; the rest on
// one thread.
#ifndef WEAVASM_VIEWS_DIFF_REPORT_H
#define WEAVASM_VIEWS_DIFF_REPORT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compare/function_diff.h"
#include "index/source_table.h"
#include "views/text_out.h"

namespace weavasm {

/// What rendering needs of both sides.
struct DiffSetting {
  const SharedKeys* keys = nullptr;
  /// A record of the newer side for each shared file key, or null: where
  /// the source text comes from.
  std::vector<const SourceFile*> newer_file;
  std::size_t context = 3;
  bool demangle = true;
  /// Coloured as git colours a diff (views/text_style.h): the "@@" lines
  /// cyan, the source lines bold, "-" lines red and "+" lines green.
  bool color = false;
};

/// Appends the hunk of a pair (nothing for one without changes).
void write_hunk(const FunctionPair& pair, const FunctionCode& older, const FunctionCode& newer,
                const std::vector<Edit>& edits, const DiffSetting& setting, std::string& out);

/// A source line's instructions on each side.
struct LineCount {
  SharedKey key;
  std::uint32_t older = 0;
  std::uint32_t newer = 0;
  bool changed = false;
};

/// A pair's sizes, for --diff-stat and the JSON.
struct PairStat {
  std::string name;     // as shown
  std::string mangled;  // as written
  bool has_older = false, has_newer = false;
  std::uint32_t older = 0, newer = 0;
  bool changed = false;
  std::vector<LineCount> lines;  // every source line, in the order they first come
};

PairStat stat_of(const FunctionPair& pair, const FunctionCode& older, const FunctionCode& newer,
                 const std::vector<Edit>& edits, bool demangle);

/// The changed functions, most changed first, each with its changed source
/// lines, then the total of every function:
///   OLD  NEW  DELTA  NAME
/// With `color`, the heading bold and each delta green (more instructions)
/// or red (fewer), as git's --stat colours its bars.
void write_diff_stat(const std::vector<PairStat>& stats, const SharedKeys& keys, TextOut& out, bool color = false);

/// A count's change as the tables show it: "+3", "-2", "0".
std::string signed_number(long long n);
/// A shared key as "FILE:LINE", or "(no source line)" for line 0.
std::string place(const SharedKeys& keys, const SharedKey& key);

/// {"functions":[{"name","mangled","old","new","changed","lines":[{"file","line","old","new"}]}]}
/// `more` writes further members (each after a comma) before the end.
void write_diff_json(const std::vector<PairStat>& stats, const SharedKeys& keys, TextOut& out,
                     const std::function<void(TextOut&)>& more = {});

}  // namespace weavasm

#endif
