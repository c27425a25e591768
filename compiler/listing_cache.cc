#include "compiler/listing_cache.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <sstream>
#include <unordered_map>

#include "compiler/compile_database.h"
#include "io/file_store.h"
#include "io/output_file.h"
#include "io/platform.h"
#include "io/process.h"
#include "io/sha256.h"

namespace weavasm {

namespace {

// The manifest's first line: a cache of another layout is not read.
const char* const manifest_head = "weavasm listing cache 1";

struct Input {
  std::string path;
  platform::FileInfo state;
  std::string digest;
};

struct Manifest {
  std::string listing;  // the key of the listing
  std::string source;
  std::vector<Input> inputs;
};

bool read_manifest(const std::string& name, Manifest& m) {
  std::string text;
  if (!platform::read_whole_file(name, text)) return false;
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != manifest_head) return false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "listing") {
      words >> m.listing;
    } else if (word == "source") {
      std::getline(words >> std::ws, m.source);
    } else if (word == "input") {
      Input input;
      words >> input.state.size >> input.state.mtime_ns >> input.state.id.ino >> input.state.id.dev >> input.digest;
      input.state.id.known = true;
      std::getline(words >> std::ws, input.path);
      if (!words && !words.eof()) return false;
      m.inputs.push_back(std::move(input));
    }
  }
  return !m.listing.empty();
}

bool same_state(const platform::FileInfo& a, const platform::FileInfo& b) {
  return a.id == b.id && a.size == b.size && a.mtime_ns == b.mtime_ns;
}

// The listing's key: the command's, and every input's contents.
std::string listing_key(const std::string& command, const std::vector<Input>& inputs) {
  std::string all = command;
  for (const Input& i : inputs) all += '\0' + i.path + '\0' + i.digest;
  return sha256_hex(all);
}

std::string manifest_text(const std::string& listing, const std::string& source, const std::vector<Input>& inputs) {
  std::string text = std::string(manifest_head) + "\nlisting " + listing + "\nsource " + source + "\n";
  for (const Input& i : inputs)
    text += "input " + std::to_string(i.state.size) + " " + std::to_string(i.state.mtime_ns) + " " +
            std::to_string(i.state.id.ino) + " " + std::to_string(i.state.id.dev) + " " + i.digest + " " + i.path +
            "\n";
  return text;
}

bool write_whole(const std::string& name, const std::string& text) {
  try {
    OutputFile out;
    out.create(name);
    out.put(text.data(), text.size());
    out.commit();
    return true;
  } catch (...) {
    return false;
  }
}

bool is_key_name(const std::string& name, const char* extension) {
  const std::size_t dot = name.rfind('.');
  return dot == 64 && name.compare(dot, std::string::npos, extension) == 0;
}

}  // namespace

bool parse_cache_setting(const std::string& text, CacheSetting& setting) {
  if (text == "off" || text == "on") {
    setting.on = text == "on";
    return true;
  }
  std::uint64_t n = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (n > (std::uint64_t{1} << 50)) return false;
    n = n * 10 + static_cast<unsigned>(text[i] - '0');
  }
  if (i == 0) return false;
  const std::string unit = text.substr(i);
  const int shift = unit.empty() ? 0 : unit == "K" ? 10 : unit == "M" ? 20 : unit == "G" ? 30 : -1;
  if (shift < 0 || n == 0) return false;
  setting.on = true;
  setting.cap = n << shift;
  return true;
}

std::string command_key(const std::vector<std::string>& command, const std::string& directory) {
  std::string all = std::string(manifest_head) + '\0' + WEAVASM_VERSION + '\0' + directory;
  for (const std::string& w : command) all += '\0' + w;
  // The programs: launchers and the compiler, up to the first option.
  all += '\1';
  for (const std::string& w : command) {
    if (w.empty() || w[0] == '-' || w[0] == '@' || is_compiled_source(w)) break;
    const std::string found = platform::real_path(platform::find_program(w, directory));
    platform::FileInfo state;
    if (!found.empty() && platform::file_state(found, state))
      all += found + ' ' + std::to_string(state.size) + ' ' + std::to_string(state.mtime_ns) + '\0';
    else
      all += w + " (not found)" + '\0';
  }
  return sha256_hex(all);
}

ListingCache::ListingCache(const CacheSetting& setting) : cap_(setting.cap) {
  if (!setting.on) return;
  std::string dir = setting.dir;
  if (dir.empty()) {
    const std::string home = platform::cache_home();
    if (home.empty()) return;
    dir = home + "/weavasm";
  }
  int error = 0;
  if (platform::make_directories(dir, error)) dir_ = dir;
}

std::string ListingCache::find(const std::string& key, StatesBefore* states) {
  if (!on()) return std::string();
  const std::string name = dir_ + "/" + key + ".m";
  Manifest m;
  if (!read_manifest(name, m)) return std::string();
  // A file touched is compiled again, as a build would: only the states
  // are compared here, none of the contents read.
  bool same = true;
  for (const Input& i : m.inputs) {
    platform::FileInfo now;
    const bool there = platform::file_state(i.path, now);
    if (there && states) states->emplace_back(i.path, now);
    if (!there || !same_state(now, i.state)) same = false;
  }
  if (!same) return std::string();
  const std::string listing = dir_ + "/" + m.listing + ".s";
  platform::FileInfo kept;
  if (!platform::file_state(listing, kept)) return std::string();
  // The manifest says when its listing was last used: touching the
  // listing would change its times under another run reading it, which
  // then fails as a file changed while it was read.
  platform::mark_used(name);
  return listing;
}

std::vector<std::string> ListingCache::inputs_of(const std::string& key) const {
  std::vector<std::string> out;
  Manifest m;
  if (on() && read_manifest(dir_ + "/" + key + ".m", m))
    for (const Input& i : m.inputs) out.push_back(i.path);
  return out;
}

std::string ListingCache::store(const std::string& key, const std::string& source, const std::string& listing,
                                const std::vector<std::string>& inputs, std::int64_t started_ns,
                                const StatesBefore& before) {
  if (!on()) return std::string();
  std::vector<Input> read;
  for (const std::string& path : inputs) {
    // A name the manifest's lines cannot hold is not kept.
    if (path.find('\n') != std::string::npos) return std::string();
    Input i;
    i.path = path;
    std::string text;
    if (!platform::file_state(path, i.state) || !platform::read_whole_file(path, text)) return std::string();
    // Changed since the compile began: the listing may be of the old text.
    const auto was = std::find_if(before.begin(), before.end(), [&](const auto& b) { return b.first == path; });
    const bool unchanged = was != before.end() && was->second.same_state(i.state);
    if (i.state.mtime_ns >= started_ns && !unchanged) return std::string();
    i.digest = sha256_hex(text);
    read.push_back(std::move(i));
  }
  std::string text;
  if (!platform::read_whole_file(listing, text)) return std::string();
  const std::string listing_name = listing_key(key, read);
  const std::string kept = dir_ + "/" + listing_name + ".s";
  // A listing of that name has these contents already, and may be being
  // read: it is never replaced. A new one takes its name whole, by a link
  // from a name of this run's own.
  platform::FileInfo there;
  if (!platform::file_state(kept, there)) {
    std::random_device random;
    const std::string mine = kept + "." + std::to_string(random()) + std::to_string(random()) + ".tmp";
    if (!write_whole(mine, text)) return std::string();
    int error = 0;
    const bool named = platform::add_name(mine, kept, error) || error == EEXIST;
    platform::remove_file(mine);
    if (!named) return std::string();
  }
  if (!write_whole(dir_ + "/" + key + ".m", manifest_text(listing_name, source, read))) return std::string();
  trim();
  // Trimmed away at once (a cap smaller than the listing): it is not kept.
  platform::FileInfo state;
  return platform::file_state(kept, state) ? kept : std::string();
}

std::vector<std::string> ListingCache::includers(const std::string& header) const {
  std::vector<std::pair<std::int64_t, std::string>> found;
  if (!on()) return {};
  for (const platform::StoredFile& f : platform::files_in(dir_)) {
    if (!is_key_name(f.name, ".m")) continue;
    Manifest m;
    if (!read_manifest(dir_ + "/" + f.name, m)) continue;
    for (const Input& i : m.inputs)
      if (i.path == header && m.source != header) found.emplace_back(f.mtime_ns, m.source);
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> out;
  for (const auto& f : found)
    if (std::find(out.begin(), out.end(), f.second) == out.end()) out.push_back(f.second);
  return out;
}

void ListingCache::trim() {
  std::vector<platform::StoredFile> files = platform::files_in(dir_);
  std::uint64_t total = 0;
  for (const platform::StoredFile& f : files) total += static_cast<std::uint64_t>(f.size);
  if (total <= cap_) return;
  // A listing was used when a manifest that names it last was.
  std::unordered_map<std::string, std::int64_t> used;
  for (const platform::StoredFile& f : files) {
    Manifest m;
    if (!is_key_name(f.name, ".m") || !read_manifest(dir_ + "/" + f.name, m)) continue;
    std::int64_t& t = used[m.listing + ".s"];
    t = std::max(t, f.mtime_ns);
  }
  for (platform::StoredFile& f : files) {
    const auto u = used.find(f.name);
    if (u != used.end()) f.mtime_ns = std::max(f.mtime_ns, u->second);
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.mtime_ns < b.mtime_ns; });
  const std::uint64_t goal = cap_ / 4 * 3;
  const std::int64_t hour_ago = platform::now_ns() - std::int64_t{3600} * 1000000000;
  for (const platform::StoredFile& f : files) {
    // A name a run killed before it was done left behind.
    const bool left = f.name.size() > 4 && f.name.compare(f.name.size() - 4, 4, ".tmp") == 0 && f.mtime_ns < hour_ago;
    if (left && platform::remove_file(dir_ + "/" + f.name)) total -= static_cast<std::uint64_t>(f.size);
  }
  for (const platform::StoredFile& f : files) {
    if (total <= goal) break;
    if (!is_key_name(f.name, ".s") && !is_key_name(f.name, ".m")) continue;  // only the cache's own
    if (platform::remove_file(dir_ + "/" + f.name)) total -= static_cast<std::uint64_t>(f.size);
  }
}

}  // namespace weavasm
