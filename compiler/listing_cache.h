// The listing cache: listings of a compile database's entries, kept under
// $XDG_CACHE_HOME/weavasm (else ~/.cache/weavasm), so that asking again of
// a file that has not changed compiles nothing.
//
// A listing's key is the listing compile's command, its directory, the
// compiler's identity (each program word's whole path, size and time: the
// compiler, and launchers before it) and the contents of every file the
// compile read: the source and each header, as the listing compile's own
// -MD output lists them (written in a scratch directory and kept in the
// cache, never in the build). The first three make the command's key, the
// name of a manifest ("<command key>.m") that lists the inputs with their
// states and digests and names the listing ("<key>.s", by the contents).
// A request whose inputs all have the states recorded is answered from the
// manifest alone, without reading them; one whose input was touched
// (another size, time or file) compiles again, as a build would. A compile
// during which an input changed is not kept.
//
// Every file is written beside its place and renamed into it
// (io/output_file.h), so runs at the same time never see half a file; the
// last to finish wins, and either is right. The cache holds at most its
// size cap: once past it, the files used longest ago go (a use marks a
// file used), until it is three quarters full.
//
// Thread contract: one thread.
#ifndef WEAVASM_COMPILER_LISTING_CACHE_H
#define WEAVASM_COMPILER_LISTING_CACHE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "io/platform.h"

namespace weavasm {

struct CacheSetting {
  bool on = true;
  /// The size cap, in bytes.
  std::uint64_t cap = std::uint64_t{1} << 30;
  /// Where; empty: $XDG_CACHE_HOME/weavasm, else ~/.cache/weavasm.
  std::string dir;
};

/// --cache's value: "off", "on", or a size cap ("500M", "2G", "64K" or
/// bytes). False for anything else.
bool parse_cache_setting(const std::string& text, CacheSetting& setting);

/// The key of a listing compile's command: `command` as run (its
/// listing and dependency file named as `listing_name` and `deps_name`
/// stand for, the same on every run) in `directory`.
std::string command_key(const std::vector<std::string>& command, const std::string& directory);

/// Files and their states as they were before a compile began.
using StatesBefore = std::vector<std::pair<std::string, platform::FileInfo>>;

class ListingCache {
 public:
  /// Off where the setting says so, or where its directory cannot be
  /// made.
  explicit ListingCache(const CacheSetting& setting);

  bool on() const { return !dir_.empty(); }

  /// The kept listing of the command `key` whose inputs are as they were;
  /// empty when there is none. `states` gets the states of the inputs it
  /// looked at, for store() to tell what a compile begun now read.
  std::string find(const std::string& key, StatesBefore* states = nullptr);

  /// The inputs recorded for the command `key` (for a listing written
  /// elsewhere, to tell whether it is newer than all of them).
  std::vector<std::string> inputs_of(const std::string& key) const;

  /// Keeps the listing at `listing`, compiled from `source` (whole) by the
  /// command `key`, which read `inputs` and began at `started_ns`; then
  /// keeps the cache within its cap. An input is known unchanged by the
  /// compile when its time is before the start, or its state is the one
  /// `before` gives (files are stamped a clock tick at a time: one written
  /// just before the start may bear its time). Returns where it is kept;
  /// empty when it was not kept (an input that may have changed during the
  /// compile, or a write that failed).
  std::string store(const std::string& key, const std::string& source, const std::string& listing,
                    const std::vector<std::string>& inputs, std::int64_t started_ns,
                    const StatesBefore& before = StatesBefore());

  /// The sources whose kept dependency lists name `header`, most recent
  /// first.
  std::vector<std::string> includers(const std::string& header) const;

 private:
  void trim();

  std::string dir_;
  std::uint64_t cap_;
};

}  // namespace weavasm

#endif
