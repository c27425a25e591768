#include "source/line_offsets.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "io/failure.h"
#include "io/platform.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::Capture;
using testing::ScratchDir;
using testing::write_file;

// A table holding one record for `name`, referenced from `smallest`.
struct OneFile {
  SourceTable table;
  SourceFile* file;
  std::string messages;

  OneFile(const std::string& name, const std::string& bytes, std::uint32_t smallest) {
    write_file(name, bytes);
    file = &table.append(1, name, false);
    file->fi.attach(file->name.c_str(), platform::file_id(name.c_str()));
    file->first_src_line = smallest;
  }
  void seed() {
    Capture err;
    {
      Diagnostics diag(err.file());
      seed_line_offsets(table, diag);
    }
    messages = err.text();
  }
};

struct SeedCase {
  const char* what;
  std::string bytes;
  std::uint32_t smallest;       // smallest referenced line
  std::uint32_t first;          // first_src_line after seeding
  std::int64_t offset;          // the one element
  bool message;
};

void PrintTo(const SeedCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

class Seeding : public ::testing::TestWithParam<SeedCase> {};

TEST_P(Seeding, PlacesTheCacheAtTheFirstWindowLine) {
  ScratchDir dir;
  const SeedCase& c = GetParam();
  OneFile f("s.c", c.bytes, c.smallest);
  f.seed();
  EXPECT_EQ(f.file->first_src_line, c.first) << c.what;
  ASSERT_EQ(f.file->line_offsets.size(), 1u) << c.what;
  EXPECT_EQ(f.file->line_offsets[0], c.offset) << c.what;
  const std::string want = c.message ? "file name \"s.c\": has no line number " + std::to_string(c.first) + "\n" : "";
  EXPECT_EQ(f.messages, want) << c.what;
}

// Five lines of two characters: line k (k = 1..6) begins at 3 * (k - 1).
const std::string five_lf = "l1\nl2\nl3\nl4\nl5\n";
const std::string five_no_lf = "l1\nl2\nl3\nl4\nl5";

INSTANTIATE_TEST_SUITE_P(
    Cases, Seeding,
    ::testing::Values(
        SeedCase{"line 1", five_lf, 1, 1, 0, false}, SeedCase{"line 4", five_lf, 4, 1, 0, false},
        SeedCase{"line 5", five_lf, 5, 2, 3, false}, SeedCase{"line 9: S = N + 1", five_lf, 9, 6, 15, false},
        SeedCase{"S = N + 2: no message, the size", five_lf, 10, 7, 15, false},
        SeedCase{"S = N + 3: message", five_lf, 11, 8, 15, true},
        SeedCase{"no final LF, S = N", five_no_lf, 8, 5, 12, false},
        SeedCase{"no final LF, S = N + 1: no message", five_no_lf, 9, 6, 14, false},
        SeedCase{"no final LF, S = N + 2: message", five_no_lf, 10, 7, 14, true},
        SeedCase{"empty file, S = 2", "", 5, 2, 0, false}, SeedCase{"empty file, S = 3", "", 6, 3, 0, true},
        SeedCase{"CR LF counts its CRs", "ab\r\ncd\r\nef\r\n", 5, 2, 4, false},
        SeedCase{"line 10 of a long file", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n", 10, 7, 12, false}));

TEST(Seeding, SkipsUnreferencedAndBuiltInRecords) {
  ScratchDir dir;
  OneFile f("s.c", five_lf, 0);
  SourceFile& b = f.table.append(2, "<built-in>", true);
  f.seed();
  EXPECT_TRUE(f.file->line_offsets.empty());
  EXPECT_EQ(f.file->first_src_line, 0u);
  EXPECT_TRUE(b.line_offsets.empty());
  EXPECT_EQ(f.messages, "");
}

TEST(Seeding, ARecordWithoutAStreamStopsTheRun) {
  SourceTable t;
  t.append(1, "ghost.c", false).first_src_line = 3;
  Capture err;
  Diagnostics diag(err.file());
  try {
    seed_line_offsets(t, diag);
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_STREQ(f.what(), "zptr it->fi");
  }
}

TEST(FindLinePos, FinalLineFeedGivesOneMoreLineThenTheEnd) {
  ScratchDir dir;
  OneFile f("s.c", five_lf, 1);
  f.seed();
  EXPECT_EQ(find_line_pos(*f.file, 1), 0);
  EXPECT_EQ(find_line_pos(*f.file, 3), 6);
  EXPECT_EQ(f.file->line_offsets.size(), 3u);  // one element per line read
  EXPECT_EQ(find_line_pos(*f.file, 6), 15);          // the empty line after the final LF
  EXPECT_EQ(find_line_pos(*f.file, 7), no_line);
  EXPECT_EQ(find_line_pos(*f.file, 7), no_line);  // again, and the cache is kept
  EXPECT_EQ(find_line_pos(*f.file, 100), no_line);
  EXPECT_EQ(f.file->line_offsets.size(), 6u);
  EXPECT_EQ(find_line_pos(*f.file, 4), 9);
}

TEST(FindLinePos, LastLineWithoutLineFeedHasNoLineAfterIt) {
  ScratchDir dir;
  OneFile f("s.c", five_no_lf, 1);
  f.seed();
  EXPECT_EQ(find_line_pos(*f.file, 5), 12);
  EXPECT_EQ(find_line_pos(*f.file, 6), no_line);
}

TEST(FindLinePos, CachedLookupReadsNothing) {
  ScratchDir dir;
  OneFile f("s.c", five_lf, 1);
  f.seed();
  EXPECT_EQ(find_line_pos(*f.file, 4), 9);
  testing::write_file("s.c", "");  // read once already: changes nothing now
  EXPECT_EQ(find_line_pos(*f.file, 2), 3);
  EXPECT_EQ(find_line_pos(*f.file, 5), 12);
  EXPECT_EQ(f.file->line_offsets.size(), 5u);
}

TEST(FindLinePos, ShortFileKeepsTheEndForItsFirstLine) {
  ScratchDir dir;
  OneFile f("s.c", five_lf, 13);  // first_src_line 10, beyond the end
  f.seed();
  EXPECT_EQ(f.messages, "file name \"s.c\": has no line number 10\n");
  EXPECT_EQ(find_line_pos(*f.file, 10), 15);
  EXPECT_EQ(find_line_pos(*f.file, 11), no_line);
}

TEST(FindLinePos, GuardsItsPreconditionsInOrder) {
  ScratchDir dir;
  OneFile f("s.c", five_lf, 0);  // never seeded: empty cache, first_src_line 0
  f.file->first_src_line = 5;
  try {
    find_line_pos(*f.file, 2);
    FAIL();
  } catch (const Failure& e) {
    EXPECT_STREQ(e.what(), "find_line_pos \"first_src_line\" overflow");
  }
  try {
    find_line_pos(*f.file, 5);
    FAIL();
  } catch (const Failure& e) {
    EXPECT_STREQ(e.what(), "find_line_pos empty");
  }
}

}  // namespace
}  // namespace weavasm
