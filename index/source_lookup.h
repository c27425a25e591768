// Where a source file named by a listing is found.
//
// A listing names its sources as the compiler saw them: relative to the
// directory it ran in, or absolute paths of the machine it ran on. A name is
// tried, in this order, until one is a readable regular file:
//   1. for an absolute name, with --prefix: PREFIX and the name without its
//      first prefix_strip directories (as objdump -S does);
//   2. the name itself, relative to the current directory;
//   3. for a relative name, relative to the compilation directory (which a
//      DWARF 5 listing gives in its `.file 0` line);
//   4. in each source directory: DIR/NAME for a relative name, DIR/NAME
//      without its root for an absolute one, then DIR/basename.
#ifndef WEAVASM_INDEX_SOURCE_LOOKUP_H
#define WEAVASM_INDEX_SOURCE_LOOKUP_H

#include <string>
#include <vector>

#include "io/platform.h"

namespace weavasm {

struct SourceLookup {
  std::vector<std::string> source_dirs;
  std::string prefix;
  unsigned prefix_strip = 0;
  std::string comp_dir;

  /// The path by which `name` can be read, with what platform::can_read
  /// found; false when no place has it.
  bool find(const std::string& name, std::string& path, platform::FileInfo& info) const;
};

}  // namespace weavasm

#endif
