/*
 * Checks how a listing's bytes are cut into lines. Each case is written to a scratch file, opened
 * as a ListingFile and read through a ListingReader with a chosen block size. The table cases read
 * whole files to the end at several block sizes and expect the same lines each time. The last two
 * tests call read_line_head directly, to pin its result, the length it gives, the reader's
 * position and its end-of-file state.
 */
#include "io/line_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "io/listing_file.h"
#include "io/listing_reader.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::ScratchDir;
using testing::write_file;

// Reads every line's head: test the end-of-file indicator, then read, and
// read past the rest of a line that is longer than the limit. Small blocks
// put line ends, carriage returns and the limit on block boundaries.
std::vector<std::string> read_all(const std::string& bytes, std::size_t block, std::uint32_t limit = line_limit) {
  write_file("in.s", bytes);
  ListingFile file;
  EXPECT_TRUE(file.open("in.s"));
  ListingReader in(file.descriptor(), 0, block);
  std::vector<std::string> lines;
  // One more than the limit, for the NUL that ends the stored string: the lines are taken from
  // here as C strings, so one holding "ab\0cd" comes out as "ab".
  std::vector<char> buf(limit + 1, 'x');
  // The end shows only once a read has met it, so an empty file still gives one empty line, and
  // "a\nb\n" gives a third after "b".
  while (!in.eof()) {
    testing::read_line(buf.data(), limit, in);
    lines.emplace_back(buf.data());
  }
  return lines;
}

struct LineCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

class LineReaderCases : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReaderCases, YieldsTheLinesOfTheFile) {
  ScratchDir dir;
  // Blocks of 1 put each byte at a block's edge; 65536 holds any of the cases whole.
  for (std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{65536}}) {
    EXPECT_EQ(read_all(GetParam().bytes, block), GetParam().lines) << GetParam().what << ", block " << block;
  }
}

const std::string long2048(2048, 'a');

// The limit counts the characters kept: 1000 and 1048 with 50 carriage returns between them make
// exactly 2048, so nothing is cut. Texts with a NUL inside give their length, or they would end at
// it.
INSTANTIATE_TEST_SUITE_P(
    Edges, LineReaderCases,
    ::testing::Values(
        LineCase{"empty file gives one empty line", "", {""}},
        LineCase{"final line feed gives one more empty line", "a\nb\n", {"a", "b", ""}},
        LineCase{"last line without line feed", "a\nb", {"a", "b"}},
        LineCase{"CR LF reads like LF", "a\r\nb\r\n", {"a", "b", ""}},
        LineCase{"CR alone does not end a line", "a\rb\n", {"ab", ""}},
        LineCase{"line of only a CR is empty", "\r\n", {"", ""}},
        LineCase{"empty lines count", "\n\n", {"", "", ""}},
        LineCase{"NUL ends the stored string", std::string("ab\0cd\nx", 7), {"ab", "x"}},
        LineCase{"leading NUL reads as empty", std::string("\0zz\n", 4), {"", ""}},
        LineCase{"byte 255 is ordinary", "\xff\xff\n\xff", {"\xff\xff", "\xff"}},
        LineCase{"2048 characters are kept", long2048 + "\nz", {long2048, "z"}},
        LineCase{"2049 characters lose the last", long2048 + "b\nz", {long2048, "z"}},
        LineCase{"much longer line is cut and consumed", long2048 + std::string(10000, 'c') + "\nz", {long2048, "z"}},
        LineCase{"CRs do not count against the limit", long2048 + "\r\nz", {long2048, "z"}},
        LineCase{"CRs inside a long line are dropped first",
                 std::string(1000, 'a') + std::string(50, '\r') + std::string(1048, 'a') + "\rq\n", {long2048, ""}},
        LineCase{"overlong last line without line feed", std::string(3000, 'd'), {std::string(2048, 'd')}}));

TEST(LineReader, ReadingTheLastLineWithoutLineFeedSetsEndOfFile) {
  ScratchDir dir;
  write_file("in.s", "a\nlast");
  ListingFile file;
  ASSERT_TRUE(file.open("in.s"));
  ListingReader in(file.descriptor(), 0, 3);
  char buf[8];
  std::uint32_t n = 0;
  EXPECT_TRUE(read_line_head(buf, 7, in, n));
  EXPECT_FALSE(in.eof());
  // Just past the line feed, although a block of 3 reaches one byte into the next line.
  EXPECT_EQ(in.tell(), 2);
  EXPECT_TRUE(read_line_head(buf, 7, in, n));
  EXPECT_EQ(std::string(buf, n), "last");
  EXPECT_TRUE(in.eof());
  EXPECT_EQ(in.tell(), 6);
}

TEST(LineReader, ReadLineHeadStopsAtTheLimitAndLeavesTheRest) {
  ScratchDir dir;
  write_file("in.s", "abcdef\nxy");
  ListingFile file;
  ASSERT_TRUE(file.open("in.s"));
  ListingReader in(file.descriptor(), 0, 2);
  char buf[8];
  std::uint32_t n = 0;
  // False because the limit came before the line's end; the next call goes on from "d".
  EXPECT_FALSE(read_line_head(buf, 3, in, n));
  EXPECT_EQ(std::string(buf, n), "abc");
  EXPECT_EQ(in.tell(), 3);
  EXPECT_TRUE(read_line_head(buf, 8, in, n));  // the rest of the line
  EXPECT_EQ(std::string(buf, n), "def");
  EXPECT_TRUE(read_line_head(buf, 3, in, n));
  EXPECT_EQ(std::string(buf, n), "xy");
  EXPECT_TRUE(in.eof());
}

}  // namespace
}  // namespace weavasm
