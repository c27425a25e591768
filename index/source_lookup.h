// Where a source file named by a listing is found.
//
// A listing names its sources as the compiler saw them: relative to the
// directory it ran in, or absolute paths of the machine it ran on. Each
// source has a full name F: the directive's DIR/NAME joined, and a name that
// is still relative joined to the compilation directory (which a DWARF 5
// listing gives in its `.file 0` line). Where F lies under the compilation
// directory it also has a name R relative to it: the relative name F was
// joined from, or for an absolute F, what follows the compilation directory
// (for a directive whose DIR is the compilation directory or under it, that
// part of DIR and NAME; else F's, compared lexically). Candidates, the first
// that is a readable regular file wins:
//   (a) with --prefix, for an absolute F: PREFIX and F without its first
//       prefix_strip directories (as objdump -S does);
//   (b) F itself;
//   (c) R, from the current directory;
//   (d) for each source directory D in turn: D and each tail of F's
//       components, the longest first.
// So the compilation directory comes before the current directory, a
// listing compiled elsewhere finds its sources from a copy of the tree, and
// a source directory finds a file by its place in a tree however the
// listing named the tree's root.
//
// Thread contract: none needed; the scanner's thread uses it.
#ifndef WEAVASM_INDEX_SOURCE_LOOKUP_H
#define WEAVASM_INDEX_SOURCE_LOOKUP_H

#include <string>
#include <vector>

#include "io/platform.h"

namespace weavasm {

/// How a `.file` directive names its source.
struct SourceName {
  /// F: the name to look for.
  std::string full;
  /// R: F relative to the compilation directory, or empty where F does
  /// not lie under it (or it is unknown).
  std::string relative;
};

/// F and R for a directive's DIR (empty when it gives none) and NAME, with
/// the compilation directory `comp_dir` (empty when unknown).
SourceName full_source_name(const std::string& dir, const std::string& name, const std::string& comp_dir);

/// The name two builds of one program give the same file, wherever they
/// were built, and however their compilers spelt it: relative to the
/// compilation directory where the name is (joined to it, or under it), else
/// the absolute name less its first `prefix_strip` directories; lexically
/// normal (see lexically_normal).
std::string source_key(const SourceName& name, const std::string& comp_dir, unsigned prefix_strip);

/// `path` without "." components, repeated or trailing '/', and each
/// "DIR/.." ("/usr/bin/../lib" is "/usr/lib"): a name, not a lookup, so
/// links are not followed. A leading ".." of a relative path stays; "/.."
/// is "/"; "a/.." is "".
std::string lexically_normal(const std::string& path);

/// One place to look: the path, and the directory it is shown as in
/// "looked in" lists.
struct Candidate {
  std::string path;
  std::string shown_dir;
};

/// What a lookup found.
struct FoundSource {
  bool found = false;
  std::string path;
  int fd = -1;  // open on the file, owned by the caller
  platform::FileInfo info;
  /// Set when a candidate is there but the system ran out of descriptors or
  /// memory opening it: the lookup stopped there.
  int resource_error = 0;
};

struct SourceLookup {
  std::vector<std::string> source_dirs;
  std::string prefix;
  unsigned prefix_strip = 0;

  /// The candidates for `name`, in the order they are tried.
  std::vector<Candidate> candidates(const SourceName& name) const;

  /// Tries the candidates in turn (a name is tested with stat before it is
  /// opened; what is not a regular file is never opened).
  FoundSource find(const SourceName& name) const;
};

}  // namespace weavasm

#endif
