#include "index/source_lookup.h"

#include <filesystem>

namespace weavasm {

namespace {

std::string joined(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool is_absolute(const std::string& name) { return !name.empty() && name[0] == '/'; }

// `name` (absolute) without its root and its first `n` directories.
std::string stripped(const std::string& name, unsigned n) {
  std::size_t at = name.find_first_not_of('/');
  for (unsigned i = 0; i < n && at != std::string::npos; ++i) {
    const std::size_t slash = name.find('/', at);
    if (slash == std::string::npos) break;  // the file name itself stays
    at = name.find_first_not_of('/', slash);
  }
  return at == std::string::npos ? std::string() : name.substr(at);
}

// Where absolute `path` lies at or under absolute `dir`, compared
// lexically: sets `rest` to what follows `dir` ("" for `dir` itself).
bool lies_under(const std::string& path, const std::string& dir, std::string& rest) {
  if (!is_absolute(path) || !is_absolute(dir)) return false;
  const std::string p = lexically_normal(path), d = lexically_normal(dir);
  if (d == "/") {
    rest = p.substr(1);
    return true;
  }
  if (p.compare(0, d.size(), d) != 0 || (p.size() > d.size() && p[d.size()] != '/')) return false;
  rest = p.size() > d.size() ? p.substr(d.size() + 1) : std::string();
  return true;
}

// Whether `path` is lexically normal as it stands: no empty, "." or ".."
// component, and no '/' at the end. Nearly every name a listing gives is,
// and std::filesystem takes a microsecond to say so.
bool is_plainly_normal(const std::string& path) {
  if (path.empty() || path.back() == '/') return false;
  for (std::size_t at = path[0] == '/' ? 1 : 0; at < path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::size_t n = end - at;
    if (n == 0 || (path[at] == '.' && (n == 1 || (n == 2 && path[at + 1] == '.')))) return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

std::string lexically_normal(const std::string& path) {
  if (is_plainly_normal(path)) return path;
  std::string out = std::filesystem::path(path).lexically_normal().string();
  if (out == ".") return std::string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

SourceName full_source_name(const std::string& dir, const std::string& name, const std::string& comp_dir) {
  const std::string given = is_absolute(name) ? name : joined(dir, name);
  if (comp_dir.empty()) return SourceName{given, std::string()};
  if (!is_absolute(given)) return SourceName{joined(comp_dir, given), given};
  // An absolute name under the compilation directory: a directive's DIR
  // there keeps NAME as written ("../inc/u.h" of DIR "/build/src" is still
  // found beside a copy of src/).
  std::string rest;
  if (!is_absolute(name) && lies_under(dir, comp_dir, rest)) return SourceName{given, joined(rest, name)};
  if (lies_under(given, comp_dir, rest) && !rest.empty()) return SourceName{given, rest};
  return SourceName{given, std::string()};
}

std::string source_key(const SourceName& name, const std::string& comp_dir, unsigned prefix_strip) {
  std::string key;
  const std::string f = lexically_normal(name.full);
  std::string rest;
  if (!name.relative.empty()) {
    key = name.relative;
  } else if (lies_under(f, comp_dir, rest) && !rest.empty()) {
    key = rest;
  } else if (is_absolute(f) && prefix_strip > 0) {
    key = stripped(f, prefix_strip);
  } else {
    key = f;
  }
  // "./a.h" and "a.h" are one file, and so are gcc's "/usr/include/..."
  // and clang's "/usr/bin/../lib/gcc/.../../../../include/...".
  return lexically_normal(key);
}

std::vector<Candidate> SourceLookup::candidates(const SourceName& name) const {
  std::vector<Candidate> out;
  const std::string& f = name.full;
  if (f.empty()) return out;
  const auto add = [&](const std::string& path) { out.push_back(Candidate{path, platform::directory_of(path)}); };
  if (!prefix.empty() && is_absolute(f)) add(joined(prefix, stripped(f, prefix_strip)));
  add(f);
  if (!name.relative.empty()) add(name.relative);
  // The tails of F's components, longest first.
  std::vector<std::size_t> starts;
  for (std::size_t at = f.find_first_not_of('/'); at != std::string::npos;) {
    starts.push_back(at);
    const std::size_t slash = f.find('/', at);
    if (slash == std::string::npos) break;
    at = f.find_first_not_of('/', slash);
  }
  for (const std::string& dir : source_dirs)
    for (const std::size_t at : starts) out.push_back(Candidate{joined(dir, f.substr(at)), dir});
  return out;
}

FoundSource SourceLookup::find(const SourceName& name) const {
  FoundSource found;
  for (const Candidate& c : candidates(name)) {
    int error = 0;
    const int fd = platform::open_regular(c.path.c_str(), &found.info, error);
    if (fd >= 0) {
      found.found = true;
      found.path = c.path;
      found.fd = fd;
      return found;
    }
    if (platform::is_resource_error(error)) {
      found.resource_error = error;
      return found;
    }
  }
  return found;
}

}  // namespace weavasm
