#include "index/source_lookup.h"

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

}  // namespace

SourceName full_source_name(const std::string& dir, const std::string& name, const std::string& comp_dir) {
  const std::string given = is_absolute(name) ? name : joined(dir, name);
  if (is_absolute(given) || comp_dir.empty()) return SourceName{given, std::string()};
  return SourceName{joined(comp_dir, given), given};
}

std::string source_key(const SourceName& name, const std::string& comp_dir, unsigned prefix_strip) {
  std::string key;
  const std::string& f = name.full;
  std::string dir = comp_dir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (!name.relative.empty()) {
    key = name.relative;
  } else if (!dir.empty() && f.size() > dir.size() && f.compare(0, dir.size(), dir) == 0 && f[dir.size()] == '/') {
    key = f.substr(dir.size() + 1);
  } else if (is_absolute(f) && prefix_strip > 0) {
    key = stripped(f, prefix_strip);
  } else {
    key = f;
  }
  // "./a.h" and "a.h" are one file.
  while (key.compare(0, 2, "./") == 0) key.erase(0, key.find_first_not_of('/', 2));
  return key;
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
