/*
 * Checks that text taken from a source file is the file as it was when first opened, with overlong
 * lines cut. LineHeads is run alone over strings split in pieces, then SourceText over real files
 * in a scratch directory: attached, perhaps changed in the meantime, and loaded or read by blocks.
 * Reading by blocks goes through begin_blocks, read_block, check_blocks and end_in_file in that
 * order, after which read_at fetches bytes from the file.
 */
#include "io/source_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "io/failure.h"
#include "io/line_reader.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::ScratchDir;
using testing::write_file;

// What LineHeads keeps of `bytes` given in pieces of `piece` bytes, each
// kept in place as SourceText does for a file read whole.
std::string heads(const std::string& bytes, std::size_t piece) {
  // One LineHeads serves all the pieces, since the count of characters in the current line has to
  // carry over from one piece to the next.
  LineHeads h;
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    std::string chunk = bytes.substr(at, piece);
    // Input and output are the same buffer. add returns how many bytes it kept, and resize drops
    // the leftovers behind them.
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
  // Pieces of 1 byte put a cut between any two bytes, such as "\r" and "\n"; 2049 ends the first
  // piece one byte past the limit; 1 << 20 is longer than every case, so nothing is split.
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
      // About a third of the lines get 2040 to 2059 bytes, on both sides of the 2048 limit; the
      // others stay under 40.
      const std::size_t len = rng() % 3 ? rng() % 40 : 2040 + rng() % 20;
      for (std::size_t k = 0; k < len; ++k) bytes += rng() % 9 ? static_cast<char>('a' + k % 26) : '\r';
      // One line feed in five is left out, so a line may run on into the next one, and the text
      // may end without a line feed.
      if (rng() % 5) bytes += '\n';
    }
    const std::string kept = heads(bytes, rng() % 3000 + 1);
    // The line reader over a plain string: the file, and what was kept of it.
    const auto lines_of = [](const std::string& text) {
      // Starting with one empty line makes "a\n" read as two lines, "a" and "", so a line feed
      // lost at the end of the kept text would show.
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

// A text attached with the descriptor pass 1 opened, or with none (beyond
// the descriptors the run may keep: the name is opened again).
struct Attached {
  SourceText text;
  Attached(const char* name, bool keep_descriptor) {
    platform::FileInfo info;
    int error = 0;
    const int fd = platform::open_regular(name, &info, error);
    EXPECT_GE(fd, 0);
    // With the descriptor closed and -1 passed on, load has only the name to go by; info still
    // describes the file first opened, so a replacement can be told from it.
    if (!keep_descriptor) platform::close_fd(fd);
    // The second name differs from the one opened, so the expected failures prove which of the two
    // is reported.
    text.attach(name, std::string("listed/") + name, keep_descriptor ? fd : -1, info);
  }
  // The text, or why it could not be read.
  std::string load() {
    // A failure becomes a string as well, so one column of the case table can hold either outcome.
    try {
      text.load();
      return std::string(text.text());
    } catch (const Failure& e) {
      return std::string("failure: ") + e.what() + ": " + e.reason();
    }
  }
};

TEST(SourceText, IsTheFileAsPass1FoundIt) {
  ScratchDir dir;
  struct Case {
    const char* what;
    bool keep_descriptor;
    std::function<void()> meanwhile;
    const char* result;
  };
  // A held descriptor still reaches the first file after its name is removed or taken by another,
  // so those cases succeed; by name alone they fail. Writing in place changes the very file the
  // descriptor holds, here from 6 bytes to 7, and fails both ways.
  const Case cases[] = {
      {"kept, unchanged", true, [] {}, "first\n"},
      {"reopened, unchanged", false, [] {}, "first\n"},
      {"kept, name removed", true, [] { ::unlink("a.c"); }, "first\n"},
      {"kept, name replaced", true, [] { write_file("b.c", "other\n"); std::rename("b.c", "a.c"); }, "first\n"},
      {"reopened, name removed", false, [] { ::unlink("a.c"); }, "failure: listed/a.c: changed while it was read"},
      {"reopened, name replaced", false, [] { write_file("b.c", "other\n"); std::rename("b.c", "a.c"); },
       "failure: listed/a.c: changed while it was read"},
      {"reopened, a directory now", false, [] { ::unlink("a.c"); ::mkdir("a.c", 0700); },
       "failure: listed/a.c: changed while it was read"},
      {"kept, written to", true, [] { write_file("a.c", "second\n"); }, "failure: listed/a.c: changed while it was read"},
      {"reopened, written to", false, [] { write_file("a.c", "second\n"); },
       "failure: listed/a.c: changed while it was read"},
  };
  for (const Case& c : cases) {
    // Clears what the last case left under the name, which may be a directory, so that a.c starts
    // as a new file.
    std::filesystem::remove_all("a.c");
    write_file("a.c", "first\n");
    Attached t("a.c", c.keep_descriptor);
    c.meanwhile();
    EXPECT_EQ(t.load(), c.result) << c.what;
  }
}

TEST(SourceText, ALargeFileIsReadInBlocksAndCostsOnlyItsLineHeads) {
  ScratchDir dir;
  // 40 MiB of NUL bytes (a sparse file), then two short lines: line 1 is
  // overlong, and is cut while the file is read.
  const std::int64_t hole = std::int64_t{40} << 20;
  // Guards the premise: at or below whole_read_max the file would not be large enough to test
  // reading in blocks.
  ASSERT_GT(hole, SourceText::whole_read_max);
  {
    std::FILE* f = std::fopen("big.c", "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(::ftruncate(fileno(f), hole), 0);
    // ftruncate extends the file but leaves the stream's position at 0; without the seek the two
    // lines would land at the start of the hole.
    ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
    std::fputs("\nline two\nline three", f);
    std::fclose(f);
  }
  Attached t("big.c", true);
  EXPECT_EQ(t.load(), std::string(2048, '\0') + "\nline two\nline three");
}

}  // namespace
}  // namespace weavasm

namespace weavasm {
namespace {

// Left in its file: read_at gives the file's bytes, the MD5 is the whole
// read's, and a file cut afterwards fails where it is read, never giving
// other bytes.
TEST(SourceText, LeftInItsFileReadsItsBytesWhereAsked) {
  ScratchDir dir;
  std::string bytes;
  // Every seventh line ends in "\r\n". The text comes to 29,319 bytes, which is seven full blocks
  // of 4096 and a last one of 647.
  for (int i = 0; i < 3000; ++i) bytes += "line " + std::to_string(i) + (i % 7 ? "\n" : "\r\n");
  write_file("big.c", bytes);
  Attached whole("big.c", true);
  // Asked for before the text is read; the digest of this whole read is what both readings by
  // blocks must match.
  whole.text.want_md5();
  ASSERT_EQ(whole.load(), bytes);
  for (bool keep : {true, false}) {
    Attached left("big.c", keep);
    left.text.want_md5();
    constexpr std::size_t block = 4096;
    std::vector<SourceText::BlockFacts> facts(left.text.begin_blocks(block));
    // One block's room is reused for every block, so no copy of the whole text builds up.
    std::vector<char> room(block);
    for (std::size_t i = 0; i < facts.size(); ++i) left.text.read_block(i, facts[i], room.data());
    left.text.check_blocks(facts);
    left.text.end_in_file(true);
    EXPECT_TRUE(left.text.in_file());
    // Once left in its file the text is not held in memory: text() is empty and the bytes come
    // through read_at.
    EXPECT_EQ(left.text.text(), "");
    EXPECT_FALSE(left.text.plain());
    EXPECT_EQ(left.text.digest(), whole.text.digest()) << "descriptor kept: " << keep;
    const std::size_t size = bytes.size();
    // The ranges are the start, two bytes on either side of the first block border (4095 and
    // 4096), the last byte, and the whole file.
    for (const auto& range : {std::make_pair<std::size_t, std::size_t>(0, 10), {block - 1, 2}, {size - 1, 1}, {0, size}}) {
      std::string got(range.second, '?');
      left.text.read_at(static_cast<std::int64_t>(range.first), &got[0], got.size());
      EXPECT_EQ(got, bytes.substr(range.first, range.second)) << range.first;
    }
    EXPECT_NO_THROW(left.text.check_unchanged());
  }
  Attached left("big.c", true);
  // A block of 1 MiB is larger than the file, so block 0 covers all of it.
  std::vector<SourceText::BlockFacts> facts(left.text.begin_blocks(1 << 20));
  std::vector<char> room(1 << 20);
  left.text.read_block(0, facts[0], room.data());
  left.text.check_blocks(facts);
  left.text.end_in_file(false);
  ASSERT_EQ(::truncate("big.c", 100), 0);
  char got[20];
  // Bytes 80 to 99 are the last ones before the cut at 100.
  EXPECT_NO_THROW(left.text.read_at(80, got, 20));  // still there
  try {
    // Bytes 90 to 109 cross the cut. The ten that remain must not be handed over as if they were
    // the whole answer.
    left.text.read_at(90, got, 20);
    FAIL() << "read past the cut";
  } catch (const Failure& e) {
    EXPECT_STREQ(e.what(), "listed/big.c");
    EXPECT_EQ(e.reason(), "changed while it was read");
  }
  EXPECT_THROW(left.text.check_unchanged(), Failure);
}

}  // namespace
}  // namespace weavasm
