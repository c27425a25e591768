#include "index/source_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::ScratchDir;
using testing::write_file;

std::string found(const SourceLookup& lookup, const std::string& name) {
  std::string path;
  platform::FileInfo info;
  return lookup.find(name, path, info) ? path : "(none)";
}

TEST(SourceLookup, TriesEachPlaceInTurn) {
  ScratchDir dir;
  namespace fs = std::filesystem;
  for (const char* d : {"comp/sub", "one", "two/abs/path", "pre/path"}) fs::create_directories(d);
  write_file("here.c", "");
  write_file("comp/sub/c.c", "");
  write_file("one/d.c", "");
  write_file("two/abs/path/e.c", "");
  write_file("two/f.c", "");
  write_file("pre/path/g.c", "");
  write_file("here2.c", "");
  SourceLookup l;
  l.comp_dir = "comp";
  l.source_dirs = {"one", "two"};
  l.prefix = "pre";
  l.prefix_strip = 2;
  EXPECT_EQ(found(l, "here.c"), "here.c");               // the name itself
  EXPECT_EQ(found(l, "sub/c.c"), "comp/sub/c.c");        // under the compilation directory
  EXPECT_EQ(found(l, "d.c"), "one/d.c");                 // a source directory
  EXPECT_EQ(found(l, "/abs/path/e.c"), "two/abs/path/e.c");  // an absolute name without its root
  EXPECT_EQ(found(l, "/elsewhere/x/f.c"), "two/f.c");     // a source directory, by the base name
  EXPECT_EQ(found(l, "/a/b/path/g.c"), "pre/path/g.c");  // --prefix after two directories are cut
  EXPECT_EQ(found(l, "missing.c"), "(none)");
  EXPECT_EQ(found(l, ""), "(none)");
  // The name itself comes before the source directories.
  write_file("one/here2.c", "");
  EXPECT_EQ(found(l, "here2.c"), "here2.c");
}

}  // namespace
}  // namespace weavasm
