#include "remarks/record_place.h"

#include <algorithm>

#include "io/platform.h"

namespace weavasm {

namespace {

/// Where the last component of `path` begins.
std::size_t base_at(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

/// The extension of `path`'s last component, without its dot; "" when it
/// has none (a leading dot, as in ".c", is no extension).
std::string extension(const std::string& path) {
  const std::size_t base = base_at(path);
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= base || dot + 1 == path.size()) return std::string();
  return path.substr(dot + 1);
}

}  // namespace

std::vector<std::string> record_candidates(const std::string& listing, const std::string& source) {
  std::vector<std::string> names;
  if (listing == "-" || extension(listing).empty()) return names;
  const std::string stem = listing.substr(0, listing.rfind('.'));
  names.push_back(stem + ".opt.yaml");
  std::vector<std::string> exts;
  const std::string own = extension(source);
  if (!own.empty()) exts.push_back(own);
  for (const char* e : {"c", "cc", "cpp", "cxx", "c++", "cp", "C", "CPP", "i", "ii", "m", "mm", "f", "f90", "f95", "F",
                        "F90"})
    if (std::find(exts.begin(), exts.end(), e) == exts.end()) exts.push_back(e);
  for (const std::string& e : exts) names.push_back(stem + "." + e + ".opt-record.json.gz");
  return names;
}

std::string find_record(const std::string& listing, const std::string& source) {
  for (const std::string& name : record_candidates(listing, source))
    if (platform::kind_of(name.c_str()) == platform::Kind::regular) return name;
  return std::string();
}

}  // namespace weavasm
