#include "index/source_lookup.h"

namespace weavasm {

namespace {

std::string joined(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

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

bool SourceLookup::find(const std::string& name, std::string& path, platform::FileInfo& info) const {
  const auto try_path = [&](const std::string& candidate) {
    if (candidate.empty() || !platform::can_read(candidate.c_str(), &info)) return false;
    path = candidate;
    return true;
  };
  const bool absolute = !name.empty() && name[0] == '/';
  if (absolute && !prefix.empty() && try_path(joined(prefix, stripped(name, prefix_strip)))) return true;
  if (try_path(name)) return true;
  if (!absolute && !comp_dir.empty() && !name.empty() && try_path(joined(comp_dir, name))) return true;
  if (name.empty()) return false;
  const std::size_t slash = name.rfind('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  for (const std::string& dir : source_dirs) {
    if (try_path(joined(dir, absolute ? stripped(name, 0) : name))) return true;
    if (!base.empty() && try_path(joined(dir, base))) return true;
  }
  return false;
}

}  // namespace weavasm
