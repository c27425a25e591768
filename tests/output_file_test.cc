#include "io/output_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "io/failure.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::read_file;
using testing::write_file;
using testing::ScratchDir;

// Pieces of every size around the capacity, and single characters, written
// through a tiny buffer: buffered, written straight, every piece keeps its
// place in the file.
TEST(OutputFile, KeepsTheOrderOfEveryPiece) {
  ScratchDir dir;
  OutputFile out(16);
  out.create("out.sss");
  std::string want;
  for (int i = 0; i < 400; ++i) {
    const std::string piece(static_cast<std::size_t>(i * 7 % 53), static_cast<char>('a' + i % 26));
    const char digit = static_cast<char>('0' + i % 10);
    out.put(piece.data(), piece.size());
    out.put(&digit, 1);
    want += piece;
    want += digit;
  }
  out.commit();
  EXPECT_EQ(read_file("out.sss"), want);
}

// Puts `count` pieces, the i-th of i * stride % modulo letters, every
// `whole`-th one whole and the others copied; returns what was put.
std::string put_pieces(OutputFile& out, int count, int stride, int modulo, int whole) {
  std::string put;
  for (int i = 0; i < count; ++i) {
    const std::string piece(static_cast<std::size_t>(i * stride % modulo), static_cast<char>('a' + i % 26));
    if (i % whole == 0) out.put_whole(piece.data(), piece.size());
    else out.put(piece.data(), piece.size());
    put += piece;
  }
  return put;
}

// The same with whole pieces among them (written with what is buffered, or
// buffered when smaller than the buffer), as the annotated listing hands
// over its chunks.
TEST(OutputFile, WholePiecesKeepTheirPlaceToo) {
  ScratchDir dir;
  OutputFile out(16);
  out.create("out.sss");
  const std::string want = put_pieces(out, 300, 11, 71, 3);
  out.commit();
  EXPECT_EQ(read_file("out.sss"), want);
}

// Replacing a file, with the disk's writing started at every step (of one
// byte, a few, more than the buffer): the same bytes, and the old file as it
// was until the commit.
TEST(OutputFile, AFileReplacedKeepsItsBytesWhileItsWritingIsStarted) {
  ScratchDir dir;
  for (const std::uint64_t step : {std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{100}}) {
    write_file("out.sss", "the old output\n");
    OutputFile out(16, step);
    out.create("out.sss");
    const std::string want = put_pieces(out, 200, 13, 41, 4);
    EXPECT_EQ(read_file("out.sss"), "the old output\n") << step;
    out.commit();
    EXPECT_EQ(read_file("out.sss"), want) << step;
  }
}

// A new file larger than a step of blocks allocated ahead (ext4; elsewhere
// none are): its bytes, and no more blocks than the same bytes written
// plainly take (one more for the map of its extents at most).
TEST(OutputFile, ANewFileAllocatedAheadKeepsNoBlocksPastItsEnd) {
  ScratchDir dir;
  const auto blocks = [](const char* name) {
    struct stat st {};
    EXPECT_EQ(::stat(name, &st), 0) << name;
    return static_cast<long long>(st.st_blocks) * 512;
  };
  for (const std::uint64_t step : {std::uint64_t{64} << 10, std::uint64_t{1} << 20}) {
    ::unlink("out.sss");
    OutputFile out(4096, 16u << 20, step);
    out.create("out.sss");
    const std::string want = put_pieces(out, 3000, 997, 4001, 3);
    out.commit();
    EXPECT_EQ(read_file("out.sss"), want) << step;
    write_file("plain", want);
    EXPECT_LE(blocks("out.sss"), blocks("plain") + 4096) << step;
  }
}

TEST(OutputFile, AFailedWriteIsReportedOnceWithTheName) {
  ScratchDir dir;
  for (const std::size_t capacity : {std::size_t{8}, std::size_t{64}, std::size_t{4096}}) {
    testing::FileSizeLimit limit(1000);
    OutputFile out(capacity);
    out.create("out.sss");
    int thrown = 0;
    for (int i = 0; i < 500; ++i) {
      try {
        out.put("0123456789", 10);
      } catch (const Failure& f) {
        EXPECT_STREQ(f.what(), "out.sss");
        EXPECT_EQ(f.reason(), "File too large");
        ++thrown;
      }
    }
    try {
      out.commit();
    } catch (const Failure&) {
      ++thrown;
    }
    EXPECT_EQ(thrown, 1) << capacity;
  }
}

TEST(OutputFile, AFailureAtTheEndIsReported) {
  ScratchDir dir;
  testing::FileSizeLimit limit(3);
  OutputFile out(1024);
  out.create("out.sss");
  out.put("more than three", 15);
  EXPECT_THROW(out.commit(), Failure);
}

TEST(OutputFile, ANameThatCannotBeCreatedIsTheFailure) {
  ScratchDir dir;
  OutputFile out;
  try {
    out.create("no/such/dir.sss");
    FAIL() << "created";
  } catch (const Failure& f) {
    EXPECT_STREQ(f.what(), "no/such/dir.sss");
  }
}

}  // namespace
}  // namespace weavasm
