#include "io/output_file.h"

#include <gtest/gtest.h>

#include <string>

#include "io/failure.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::read_file;
using testing::ScratchDir;

// Pieces of every size around the capacity, and single characters, written
// through a tiny buffer: every hand-off keeps its place in the file.
std::string write_pieces(OutputFile& out) {
  std::string want;
  for (int i = 0; i < 400; ++i) {
    const std::string piece(static_cast<std::size_t>(i * 7 % 53), static_cast<char>('a' + i % 26));
    out.put(piece.data(), piece.size());
    out.put(static_cast<char>('0' + i % 10));
    want += piece;
    want += static_cast<char>('0' + i % 10);
  }
  return want;
}

TEST(OutputFile, KeepsTheOrderOfEveryHandOff) {
  ScratchDir dir;
  for (const bool threaded : {true, false}) {
    OutputFile out(16, threaded);
    out.create("out.sss");
    const std::string want = write_pieces(out);
    out.commit();
    EXPECT_EQ(read_file("out.sss"), want) << (threaded ? "threaded" : "one thread");
  }
}

TEST(OutputFile, AFailedWriteIsReportedOnceWithTheName) {
  ScratchDir dir;
  for (const bool threaded : {true, false}) {
    testing::FileSizeLimit limit(1000);
    OutputFile out(64, threaded);
    out.create("out.sss");
    int thrown = 0;
    for (int i = 0; i < 500; ++i) {
      try {
        out.put("0123456789", 10);
      } catch (const Failure& f) {
        EXPECT_STREQ(f.what(), "out.sss");
        ++thrown;
      }
    }
    try {
      out.commit();
    } catch (const Failure&) {
      ++thrown;
    }
    EXPECT_EQ(thrown, 1) << (threaded ? "threaded" : "one thread");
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
