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

// A text attached with the descriptor pass 1 opened, or with none (beyond
// the descriptors the run may keep: the name is opened again).
struct Attached {
  SourceText text;
  Attached(const char* name, bool keep_descriptor) {
    platform::FileInfo info;
    int error = 0;
    const int fd = platform::open_regular(name, &info, error);
    EXPECT_GE(fd, 0);
    if (!keep_descriptor) platform::close_fd(fd);
    text.attach(name, std::string("listed/") + name, keep_descriptor ? fd : -1, info);
  }
  // The text, or why it could not be read.
  std::string load() {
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
  ASSERT_GT(hole, SourceText::whole_read_max);
  {
    std::FILE* f = std::fopen("big.c", "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(::ftruncate(fileno(f), hole), 0);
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

// A file of a few megabytes (lines that cross the reads' block edges,
// overlong ones, carriage returns, no final line feed) read for some of
// its lines: every line begins where the whole text's line would, counted
// in what is kept, and a kept line reads as it does in the whole text.
TEST(SourceText, ReadForSomeLinesKeepsThoseAsTheWholeTextHasThem) {
  ScratchDir dir;
  std::mt19937 rng(4242);
  std::string bytes;
  while (bytes.size() < (std::size_t{3} << 20)) {
    const std::size_t len = rng() % 50 ? rng() % 80 : 2000 + rng() % 100000;
    for (std::size_t k = 0; k < len; ++k) bytes += rng() % 31 ? static_cast<char>('a' + k % 26) : '\r';
    bytes += '\n';
  }
  bytes += "no line feed";
  write_file("big.c", bytes);
  Attached whole("big.c", true);
  const std::string all = whole.load();
  std::vector<std::int64_t> all_starts{0};
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i] == '\n') all_starts.push_back(static_cast<std::int64_t>(i + 1));
  const std::size_t lines = all_starts.size();
  const auto line_of = [](const std::string& text, const std::vector<std::int64_t>& starts, std::size_t k) {
    const std::size_t at = static_cast<std::size_t>(starts[k]);
    const std::size_t end = k + 1 < starts.size() ? static_cast<std::size_t>(starts[k + 1]) - 1 : text.size();
    return text.substr(at, end - at);
  };

  struct Case {
    const char* what;
    std::function<bool(std::size_t)> kept;  // line k + 1
    std::size_t mask_size;
  };
  const Case cases[] = {
      {"none", [](std::size_t) { return false; }, 1},
      {"every third", [](std::size_t k) { return k % 3 == 0; }, lines},
      {"runs of seven", [](std::size_t k) { return k / 7 % 5 == 2; }, lines},
      {"the first line only", [](std::size_t k) { return k == 0; }, 1},
      {"the last line", [&](std::size_t k) { return k + 1 == lines; }, lines},
      {"a mask shorter than the file", [](std::size_t) { return true; }, lines / 2},
  };
  for (const Case& c : cases) {
    SourceText::LineMask mask(c.mask_size);
    for (std::size_t k = 0; k < mask.size(); ++k) mask[k] = c.kept(k);
    Attached part("big.c", true);
    std::vector<std::int64_t> starts;
    part.text.load_lines(mask, starts);
    const std::string text(part.text.text());
    ASSERT_EQ(starts.size(), lines) << c.what;
    std::size_t kept_bytes = 0;
    for (std::size_t k = 0; k < lines; ++k) {
      if (k >= mask.size() || !mask[k]) continue;
      ASSERT_EQ(line_of(text, starts, k), line_of(all, all_starts, k)) << c.what << ": line " << k + 1;
      kept_bytes += line_of(all, all_starts, k).size() + 1;
    }
    EXPECT_LE(text.size(), kept_bytes) << c.what << ": only the kept lines are held";
  }
}

}  // namespace
}  // namespace weavasm
