/*
 * Narrows a remark set to what a view shows. Kind lists and pass patterns become a mask and a
 * matcher beforehand; select_remarks then walks the set once, testing kind, pass and file in that
 * order, and folds equal remarks into a count. Its results point into the set, so the set must
 * outlive them and stay unchanged.
 */
#include "remarks/remark_filter.h"

#include <re2/re2.h>

#include <memory>
#include <unordered_map>

namespace weavasm {

namespace {

/// `path`'s components with "." and ".." resolved as text; false for a
/// relative name.
bool absolute_parts(std::string_view path, std::vector<std::string_view>& parts) {
  // The parts are views into path, which must outlive them. "/usr/lib/gcc/../x.h" gives usr, lib,
  // x.h; a ".." at the root is dropped.
  parts.clear();
  if (path.empty() || path[0] != '/') return false;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    const std::string_view part = path.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  return true;
}

// Whole components are compared, so /usr/include2 is not under /usr/include. An empty dir is
// refused, or a sysroot of "/" would take in every absolute name.
bool under(const std::vector<std::string_view>& path, const std::vector<std::string_view>& dir) {
  if (dir.empty() || path.size() < dir.size()) return false;
  for (std::size_t i = 0; i < dir.size(); ++i)
    if (path[i] != dir[i]) return false;
  return true;
}

struct SameRemark {
  const RemarkSet* set;
  bool operator()(const Remark* a, const Remark* b) const {
    if (a->file != b->file || a->line != b->line || a->column != b->column || a->kind != b->kind ||
        a->pass != b->pass || a->name != b->name || a->message != b->message || a->function != b->function ||
        a->chain_size != b->chain_size)
      return false;
    // The chain_size check above lets one index run over both lists.
    const RemarkSet::Sites x = set->sites(*a), y = set->sites(*b);
    for (std::size_t i = 0; i < x.size(); ++i) {
      const InlineSite& s = x.first[i];
      const InlineSite& t = y.first[i];
      if (s.function != t.function || s.file != t.file || s.line != t.line || s.column != t.column) return false;
    }
    return true;
  }
};

// Name and chain are left out, so remarks that differ only there collide and SameRemark tells them
// apart. Texts are hashed by identity: equal texts must share one within the set, or duplicates
// would not be merged.
struct HashRemark {
  std::size_t operator()(const Remark* r) const {
    std::size_t h = std::hash<const void*>()(r->message.identity());
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<const void*>()(r->file.identity()));
    mix(std::hash<const void*>()(r->pass.identity()));
    mix(std::hash<const void*>()(r->function.identity()));
    mix(r->line);
    mix(r->column);
    mix(static_cast<std::size_t>(r->kind));
    return h;
  }
};

}  // namespace

// The mask is stored only at the end, so a failed parse leaves kinds as it was. An empty word is
// an error: in "passed|" the second word starts at 7, the text's size, and comes out empty.
bool parse_kinds(std::string_view text, unsigned& kinds, std::string& error) {
  unsigned mask = 0;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = text.find_first_of("|,", at);
    const std::string_view word = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (word == "passed") mask |= kind_bit(RemarkKind::passed);
    else if (word == "missed") mask |= kind_bit(RemarkKind::missed);
    else if (word == "analysis") mask |= kind_bit(RemarkKind::analysis);
    else if (word == "all") mask |= all_kinds;
    else {
      error = "not a kind of remark: '" + std::string(word) + "' (passed, missed, analysis or all)";
      return false;
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  kinds = mask;
  return true;
}

bool pass_pattern(const std::string& pattern, PassMatcher& matcher, std::string& error) {
  RE2::Options options;
  options.set_log_errors(false);
  // A std::function must be copyable and an RE2 is not, so copies of the matcher share one
  // compiled pattern, which lives as long as the last of them.
  auto re = std::make_shared<RE2>(pattern, options);
  if (!re->ok()) {
    error = re->error();
    return false;
  }
  matcher = [re](std::string_view pass) { return RE2::PartialMatch(re2::StringPiece(pass.data(), pass.size()), *re); };
  return true;
}

bool is_system_header(std::string_view file, const std::vector<std::string>& sysroots) {
  std::vector<std::string_view> parts;
  if (!absolute_parts(file, parts)) return false;
  static const std::vector<std::vector<std::string_view>> dirs = {
      {"usr", "include"}, {"usr", "local", "include"}, {"usr", "lib", "gcc"}, {"usr", "lib", "clang"}};
  for (const auto& dir : dirs)
    if (under(parts, dir)) return true;
  // The size test asks for something after the dash: "llvm-17" passes with 7 characters, a bare
  // "llvm-" has 5 and does not.
  if (parts.size() >= 3 && parts[0] == "usr" && parts[1] == "lib" && parts[2].size() > 5 &&
      parts[2].compare(0, 5, "llvm-") == 0)
    return true;
  std::vector<std::string_view> root;
  for (const std::string& sysroot : sysroots)
    if (absolute_parts(sysroot, root) && under(parts, root)) return true;
  return false;
}

std::vector<ShownRemark> select_remarks(const RemarkSet& set, const RemarkFilter& filter) {
  std::vector<ShownRemark> shown;
  // Maps a remark to its index in shown rather than to an element, because push_back may move the
  // elements.
  std::unordered_map<const Remark*, std::size_t, HashRemark, SameRemark> seen(16, HashRemark(), SameRemark{&set});
  // The decisions per text, made once: a record names few passes and files.
  std::unordered_map<const void*, bool> pass_ok, file_ok;
  for (const Remark& r : set.remarks()) {
    if (!(filter.kinds & kind_bit(r.kind))) continue;
    if (filter.pass) {
      // The matcher runs once per pass identity; later remarks of that pass reuse the stored
      // answer, and file_ok does the same for files.
      auto found = pass_ok.find(r.pass.identity());
      if (found == pass_ok.end()) found = pass_ok.emplace(r.pass.identity(), filter.pass(r.pass.view())).first;
      if (!found->second) continue;
    }
    if (!filter.system_headers) {
      auto found = file_ok.find(r.file.identity());
      if (found == file_ok.end())
        found = file_ok.emplace(r.file.identity(), !is_system_header(r.file.view(), filter.sysroots)).first;
      if (!found->second) continue;
    }
    // The size offered is the index a new remark is about to take; for a repeat, emplace keeps the
    // old entry and gives its index. For A, B, A the third finds 0, so A is counted 2 and stays
    // ahead of B.
    auto [at, fresh] = seen.emplace(&r, shown.size());
    if (fresh) shown.push_back(ShownRemark{&r, 1});
    else ++shown[at->second].count;
  }
  return shown;
}

std::string inlined_from(const RemarkSet& set, const Remark& remark) {
  std::string text;
  const RemarkSet::Sites sites = set.sites(remark);
  // Starting at 1 skips the chain's first site and yields an empty text for a chain of none or
  // one. A site without a file gives only its function, and a line of 0 is left out.
  for (std::size_t i = 1; i < sites.size(); ++i) {
    const InlineSite& s = sites.first[i];
    if (!text.empty()) text += ", ";
    text += "inlined from ";
    text += s.function.view();
    if (!s.file.empty()) {
      text += " at ";
      text += s.file.view();
      if (s.line) text += ':' + std::to_string(s.line);
    }
  }
  return text;
}

}  // namespace weavasm
