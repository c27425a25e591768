// Which remarks a view shows, and how it names an inlining chain.
//
// select_remarks(set, filter) gives the remarks the filter lets through,
// each distinct remark once, with how many times the record has it, in the
// order of their first occurrence. Distinct: the same file, line, column,
// kind, pass, name, message, function and inlining chain (a loop of an
// inline function vectorized in each of its two callers is two remarks;
// gcc saying the same thing twice at one place is one, counted 2).
//
// The filter:
//   - kinds: a mask of RemarkKind (parse_kinds reads "passed", "missed",
//     "analysis", "all", joined by '|' or ','); passed and missed unless
//     told;
//   - a pass matcher (empty: every pass); pass_pattern makes one from an
//     RE2 pattern, which matches anywhere in the pass's name
//     ("vect" matches "loop-vectorize" and "vect"; "^inline$" only
//     "inline");
//   - remarks in system headers left out unless system_headers is set.
//     A file is a system header when its name, made absolute against
//     nothing (a relative name never is) and with "." and ".." resolved as
//     text, lies under /usr/include, /usr/local/include, /usr/lib/gcc,
//     /usr/lib/llvm-* or /usr/lib/clang, or under one of `sysroots` (the
//     compiler's sysroot, as -print-sysroot gives it; "/" and "" are
//     ignored).
//
// inlined_from(set, remark): "inlined from outer at w.c:6" for each site
// after the first of the remark's chain, joined by ", "; empty when it has
// none.
//
// Thread contract: none of these change anything shared; a filter's pass
// matcher is called on the caller's thread.
#ifndef WEAVASM_REMARKS_REMARK_FILTER_H
#define WEAVASM_REMARKS_REMARK_FILTER_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "remarks/remark_set.h"

namespace weavasm {

/// Bits of a kind mask.
constexpr unsigned kind_bit(RemarkKind kind) { return 1u << static_cast<unsigned>(kind); }
constexpr unsigned all_kinds =
    kind_bit(RemarkKind::passed) | kind_bit(RemarkKind::missed) | kind_bit(RemarkKind::analysis);

/// The mask `text` names ("missed|passed", "all"); false, with `error`
/// naming the word that is not a kind, when it names none.
bool parse_kinds(std::string_view text, unsigned& kinds, std::string& error);

using PassMatcher = std::function<bool(std::string_view pass)>;

/// A matcher for the RE2 `pattern` (found anywhere in the pass's name);
/// false, with RE2's `error`, when the pattern is not valid.
bool pass_pattern(const std::string& pattern, PassMatcher& matcher, std::string& error);

struct RemarkFilter {
  unsigned kinds = kind_bit(RemarkKind::passed) | kind_bit(RemarkKind::missed);
  PassMatcher pass;
  bool system_headers = false;
  std::vector<std::string> sysroots;
};

/// Whether `file` is a system header by the rule above.
bool is_system_header(std::string_view file, const std::vector<std::string>& sysroots = {});

struct ShownRemark {
  const Remark* remark;
  std::uint32_t count;
};

/// The remarks `filter` lets through, each once with its count.
std::vector<ShownRemark> select_remarks(const RemarkSet& set, const RemarkFilter& filter);

/// "inlined from F at FILE:LINE, inlined from G at FILE:LINE", or empty.
std::string inlined_from(const RemarkSet& set, const Remark& remark);

}  // namespace weavasm

#endif
