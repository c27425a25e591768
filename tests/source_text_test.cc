#include "io/source_text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "io/line_reader.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::ScratchDir;
using testing::write_file;

// What LineHeads keeps of `bytes` given in pieces of `piece` bytes, each
// kept in place as SourceText does for a file read whole.
std::string heads(const std::string& bytes, std::size_t piece) {
  LineHeads h;
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    std::string chunk = bytes.substr(at, piece);
    chunk.resize(h.add(chunk.data(), chunk.size(), &chunk[0]));
    out += chunk;
  }
  return out;
}

struct HeadCase {
  const char* what;
  std::string bytes;
  std::string kept;
};

void PrintTo(const HeadCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

class LineHeadsCases : public ::testing::TestWithParam<HeadCase> {};

TEST_P(LineHeadsCases, KeepWhatALineCanShowWhateverThePieces) {
  for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{2049}, std::size_t{1} << 20})
    EXPECT_EQ(heads(GetParam().bytes, piece), GetParam().kept) << GetParam().what << ", pieces of " << piece;
}

const std::string a2048(2048, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, LineHeadsCases,
    ::testing::Values(
        HeadCase{"short lines stay as they are", "ab\r\ncd\n\nlast", "ab\r\ncd\n\nlast"},
        HeadCase{"2048 characters stay", a2048 + "\nz", a2048 + "\nz"},
        HeadCase{"the 2049th is dropped", a2048 + "b\nz", a2048 + "\nz"},
        HeadCase{"a long tail is dropped, its line feed kept", a2048 + std::string(9000, 'c') + "\r\nz\n",
                 a2048 + "\nz\n"},
        HeadCase{"carriage returns in the head are kept and not counted",
                 std::string(1000, 'a') + std::string(50, '\r') + std::string(1048, 'a') + "\rq\n",
                 std::string(1000, 'a') + std::string(50, '\r') + std::string(1048, 'a') + "\n"},
        HeadCase{"carriage returns after the limit go", a2048 + "\r\r\n", a2048 + "\n"},
        HeadCase{"an overlong last line without line feed", std::string(3000, 'd'), std::string(2048, 'd')},
        HeadCase{"NUL bytes are ordinary", std::string("a\0b\n", 4), std::string("a\0b\n", 4)}));

// Whatever the lines, the kept text reads as the file reads.
TEST(LineHeads, ReadsLikeTheFile) {
  std::mt19937 rng(31337);
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    const int lines = static_cast<int>(rng() % 8);
    for (int i = 0; i < lines; ++i) {
      const std::size_t len = rng() % 3 ? rng() % 40 : 2040 + rng() % 20;
      for (std::size_t k = 0; k < len; ++k) bytes += rng() % 9 ? static_cast<char>('a' + k % 26) : '\r';
      if (rng() % 5) bytes += '\n';
    }
    const std::string kept = heads(bytes, rng() % 3000 + 1);
    // The line reader over a plain string: the file, and what was kept of it.
    const auto lines_of = [](const std::string& text) {
      std::vector<std::string> out(1);
      for (char c : text) {
        if (c == '\n') out.emplace_back();
        else if (c != '\r' && out.back().size() < line_limit) out.back() += c;
      }
      return out;
    };
    ASSERT_EQ(lines_of(kept), lines_of(bytes)) << "round " << round;
  }
}

TEST(SourceText, IsReadOnceWhenFirstNeeded) {
  ScratchDir dir;
  write_file("a.c", "first\n");
  SourceText t;
  t.attach("a.c", testing::file_id("a.c"));
  write_file("a.c", "second\n");  // changed before the first window: this is read
  EXPECT_EQ(t.text(), "second\n");
  write_file("a.c", "third\n");  // changed after: the text stays
  EXPECT_EQ(t.text(), "second\n");
}

TEST(SourceText, AFileGoneBeforeItIsReadIsEmpty) {
  ScratchDir dir;
  write_file("a.c", "text\n");
  SourceText t;
  t.attach("a.c", testing::file_id("a.c"));
  ASSERT_EQ(::unlink("a.c"), 0);
  EXPECT_EQ(t.text(), "");
}

TEST(SourceText, ALargeFileIsReadInBlocksAndCostsOnlyItsLineHeads) {
  ScratchDir dir;
  // 40 MiB of NUL bytes (a sparse file), then two short lines: line 1 is
  // overlong, and is cut while the file is read.
  const std::int64_t hole = std::int64_t{40} << 20;
  ASSERT_GT(hole, SourceText::whole_read_max);
  {
    std::FILE* f = std::fopen("big.c", "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(::ftruncate(fileno(f), hole), 0);
    ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
    std::fputs("\nline two\nline three", f);
    std::fclose(f);
  }
  SourceText t;
  t.attach("big.c", testing::file_id("big.c"));
  EXPECT_EQ(t.text(), std::string(2048, '\0') + "\nline two\nline three");
}

}  // namespace
}  // namespace weavasm
