#include "source/line_offsets.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

#include "jobs/pipeline.h"
#include "io/failure.h"
#include "io/parallel.h"
#include "io/platform.h"
#include "source/window_reader.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::Capture;
using testing::ScratchDir;
using testing::write_file;

// A table holding one record for `name`, referenced from `smallest`, its
// sources read by the run's own read stage (the first time they are needed).
struct OneFile {
  SourceTable table;
  SourceFile* file;

  OneFile(const std::string& name, const std::string& bytes, std::uint32_t smallest) {
    write_file(name, bytes);
    platform::FileInfo info;
    int error = 0;
    const int fd = platform::open_regular(name.c_str(), &info, error);
    EXPECT_GE(fd, 0);
    file = &table.append(1, name, false);
    file->source = &table.add_source(name, name, fd, info);
    file->first_src_line = smallest;
    file->source->referenced = smallest != 0;
  }
  // With `workers` and blocks of `block` bytes: a source of two blocks or
  // more is read in blocks where there are workers.
  void read(std::size_t workers = 0, std::size_t block = SourceBlocking{}.block) {
    if (done) return;
    done = true;
    WorkerPool pool(workers);
    read_sources(pool, table, SourceBlocking{block, 1});
  }
  Source& source() {
    read();
    return *file->source;
  }
  bool done = false;
  std::string report() {
    read();
    Capture err;
    {
      Diagnostics diag(err.file());
      report_sources(table, diag, 3);
    }
    return err.text();
  }
};

struct ShortCase {
  const char* what;
  std::string bytes;
  std::uint32_t smallest;  // smallest referenced line
  std::uint32_t first;     // the first window line
  std::int64_t offset;     // where that line begins, or no_line
  bool message;
};

void PrintTo(const ShortCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

class FirstWindowLine : public ::testing::TestWithParam<ShortCase> {};

TEST_P(FirstWindowLine, IsReportedWhenMoreThanOneLineIsMissing) {
  ScratchDir dir;
  const ShortCase& c = GetParam();
  OneFile f("s.c", c.bytes, c.smallest);
  EXPECT_EQ(first_window_line(*f.file, 3), c.first) << c.what;
  const std::string want = c.message ? "file name \"s.c\": has no line number " + std::to_string(c.first) + "\n" : "";
  EXPECT_EQ(f.report(), want) << c.what;
  EXPECT_EQ(find_line_pos(f.source(), c.first), c.offset) << c.what;
}

// Five lines of two characters: line k (k = 1..6) begins at 3 * (k - 1).
const std::string five_lf = "l1\nl2\nl3\nl4\nl5\n";
const std::string five_no_lf = "l1\nl2\nl3\nl4\nl5";

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstWindowLine,
    ::testing::Values(
        ShortCase{"line 1", five_lf, 1, 1, 0, false}, ShortCase{"line 4", five_lf, 4, 1, 0, false},
        ShortCase{"line 5", five_lf, 5, 2, 3, false}, ShortCase{"line 9: S = N + 1", five_lf, 9, 6, 15, false},
        ShortCase{"S = N + 2: no message", five_lf, 10, 7, no_line, false},
        ShortCase{"S = N + 3: message", five_lf, 11, 8, no_line, true},
        ShortCase{"no final LF, S = N", five_no_lf, 8, 5, 12, false},
        ShortCase{"no final LF, S = N + 1: no message", five_no_lf, 9, 6, no_line, false},
        ShortCase{"no final LF, S = N + 2: message", five_no_lf, 10, 7, no_line, true},
        ShortCase{"empty file, S = 2", "", 5, 2, no_line, false}, ShortCase{"empty file, S = 3", "", 6, 3, no_line, true},
        ShortCase{"CR LF counts its CRs", "ab\r\ncd\r\nef\r\n", 5, 2, 4, false},
        ShortCase{"line 10 of a long file", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n", 10, 7, 12, false}));

TEST(ReportSources, PassesOverUnreferencedAndBuiltInRecords) {
  ScratchDir dir;
  OneFile f("s.c", five_lf, 0);
  SourceFile& b = f.table.append(2, "<built-in>", true);
  b.first_src_line = 40;  // cannot happen; still nothing to read
  EXPECT_EQ(f.report(), "");
  EXPECT_TRUE(f.file->source->line_offsets.empty());  // not read
}

TEST(ReportSources, AReferencedRecordWithoutATextStopsTheRun) {
  SourceTable t;
  t.append(1, "ghost.c", false).first_src_line = 3;
  Capture err;
  Diagnostics diag(err.file());
  try {
    report_sources(t, diag, 3);
    FAIL() << "no failure";
  } catch (const Failure& e) {
    EXPECT_STREQ(e.what(), "zptr it->fi");
  }
}

TEST(FindLinePos, FinalLineFeedGivesOneMoreLineThenTheEnd) {
  ScratchDir dir;
  OneFile f("s.c", five_lf, 1);
  EXPECT_EQ(find_line_pos(f.source(), 1), 0);
  EXPECT_EQ(find_line_pos(f.source(), 3), 6);
  EXPECT_EQ(f.source().line_offsets.size(), 6u);  // every line, the empty last one too
  EXPECT_EQ(line_count(f.source()), 6u);
  EXPECT_EQ(find_line_pos(f.source(), 6), 15);  // the empty line after the final LF
  EXPECT_EQ(find_line_pos(f.source(), 7), no_line);
  EXPECT_EQ(find_line_pos(f.source(), 100), no_line);
  EXPECT_EQ(find_line_pos(f.source(), 4), 9);
}

TEST(FindLinePos, LastLineWithoutLineFeedHasNoLineAfterIt) {
  ScratchDir dir;
  OneFile f("s.c", five_no_lf, 1);
  EXPECT_EQ(find_line_pos(f.source(), 5), 12);
  EXPECT_EQ(find_line_pos(f.source(), 6), no_line);
  EXPECT_EQ(line_count(f.source()), 5u);
}

TEST(FindLinePos, AnEmptyFileHasOneEmptyLine) {
  ScratchDir dir;
  OneFile f("s.c", "", 1);
  EXPECT_EQ(line_count(f.source()), 1u);
  EXPECT_EQ(find_line_pos(f.source(), 1), 0);
  EXPECT_EQ(find_line_pos(f.source(), 2), no_line);
}

TEST(FindLinePos, TheFileIsReadOnce) {
  ScratchDir dir;
  OneFile f("s.c", five_lf, 1);
  EXPECT_EQ(find_line_pos(f.source(), 4), 9);
  write_file("s.c", "");  // read and indexed already: changes nothing now
  EXPECT_EQ(find_line_pos(f.source(), 2), 3);
  EXPECT_EQ(find_line_pos(f.source(), 5), 12);
  EXPECT_EQ(line_count(f.source()), 6u);
}

// The text is the file as it was found: removing or replacing its name
// afterwards changes nothing; writing to it is a failure, never another
// text.
TEST(FindLinePos, TheTextIsTheFileAsItWasFound) {
  ScratchDir dir;
  {
    OneFile f("s.c", five_lf, 1);
    std::remove("s.c");
    EXPECT_EQ(line_count(f.source()), 6u);
  }
  {
    OneFile f("s.c", five_lf, 1);
    write_file("new.c", "other\n");
    std::rename("new.c", "s.c");
    EXPECT_EQ(line_count(f.source()), 6u);
  }
  {
    // The failure waits for the source's turn among the messages.
    OneFile f("s.c", five_lf, 1);
    write_file("s.c", "l1\nl2\n");
    EXPECT_TRUE(f.source().read_error);
    try {
      f.report();
      FAIL() << "a changed source was read";
    } catch (const Failure& e) {
      EXPECT_STREQ(e.what(), "s.c");
      EXPECT_EQ(e.reason(), "changed while it was read");
    }
  }
}

// A source read in blocks on several threads is the source read whole on
// one: the same text, the same line starts, the same plainness, whatever
// the blocks' size against its lines (overlong ones cut, within a block
// or across blocks, carriage returns and NULs, no final line feed), and the
// same MD5.
struct BlockCase {
  const char* what;
  std::string bytes;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

class InBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(InBlocks, IsTheSourceReadWhole) {
  ScratchDir dir;
  OneFile whole("w.c", GetParam().bytes, 1);
  whole.file->source->fi.want_md5();
  whole.read();
  const Source& want = *whole.file->source;
  ASSERT_FALSE(want.read_error);
  for (std::size_t block : {1, 2, 3, 7, 2048, 2049, 4096}) {
    OneFile blocks("b.c", GetParam().bytes, 1);
    blocks.file->source->fi.want_md5();
    blocks.read(2, block);
    const Source& got = *blocks.file->source;
    ASSERT_FALSE(got.read_error) << GetParam().what << ", blocks of " << block;
    EXPECT_EQ(got.fi.text(), want.fi.text()) << GetParam().what << ", blocks of " << block;
    EXPECT_EQ(got.line_offsets, want.line_offsets) << GetParam().what << ", blocks of " << block;
    EXPECT_EQ(got.fi.plain(), want.fi.plain()) << GetParam().what << ", blocks of " << block;
    EXPECT_EQ(got.fi.digest(), want.fi.digest()) << GetParam().what << ", blocks of " << block;
  }
}

// Left in its file, on one thread or in blocks on two, a source's windows
// read as they do from the text read whole, for every line and radius,
// whatever the pieces its rows read at a time (rows within one piece or
// across several, overlong lines cut in one piece or over many).
TEST_P(InBlocks, LeftInItsFileReadsTheWindowsOfTheWholeText) {
  ScratchDir dir;
  OneFile whole("w.c", GetParam().bytes, 1);
  whole.file->source->fi.want_md5();
  whole.read();
  ASSERT_FALSE(whole.file->source->read_error);
  const std::uint64_t lines = line_count(*whole.file->source);
  for (std::size_t workers : {0, 2}) {
    for (std::size_t block : {1, 3, 2048, 2049, 1 << 20}) {
      OneFile left("b.c", GetParam().bytes, 1);
      left.file->source->left_in_file = true;
      left.file->source->fi.want_md5();
      left.read(workers, block);
      const Source& got = *left.file->source;
      const std::string what =
          std::string(GetParam().what) + ", " + std::to_string(workers) + " workers, blocks of " + std::to_string(block);
      ASSERT_FALSE(got.read_error) << what;
      EXPECT_TRUE(got.fi.in_file()) << what;
      EXPECT_EQ(got.fi.text(), "") << what << ": nothing held";
      EXPECT_EQ(line_count(got), lines) << what;
      EXPECT_EQ(got.fi.digest(), whole.file->source->fi.digest()) << what;
      for (std::size_t piece : {1, 2, 5, 64, 4096, 1 << 20}) {
        WindowRows want_rows, got_rows(piece);
        for (std::uint32_t line = 1; line <= lines + 4; ++line) {
          for (std::uint32_t radius = 0; radius <= 3; ++radius) {
            read_window(*whole.file, line, radius, want_rows);
            read_window(*left.file, line, radius, got_rows);
            const std::string where = what + ", pieces of " + std::to_string(piece) + ", line " + std::to_string(line) +
                                      ", radius " + std::to_string(radius);
            ASSERT_EQ(got_rows.size(), want_rows.size()) << where;
            for (std::size_t r = 0; r < want_rows.size(); ++r) {
              EXPECT_EQ(got_rows.line(r), want_rows.line(r)) << where;
              EXPECT_EQ(std::string(got_rows.text(r), got_rows.length(r)),
                        std::string(want_rows.text(r), want_rows.length(r)))
                  << where << ", row " << r;
            }
          }
        }
      }
    }
  }
}

// A record's place reads a window as the record does, where it reads one
// at all (a source held whole that reads as its bytes stand, a window in
// the file), for every line and radius; the rest it leaves to the record.
TEST_P(InBlocks, APlaceReadsTheWindowsTheRecordReads) {
  ScratchDir dir;
  for (const bool left_in_file : {false, true}) {
    OneFile one("p.c", GetParam().bytes, 2);
    one.file->source->left_in_file = left_in_file;
    one.read();
    ASSERT_FALSE(one.file->source->read_error);
    const std::vector<WindowPlace> places = window_places(one.table);
    ASSERT_EQ(places.size(), 1u);
    const WindowPlace& place = places[0];
    EXPECT_EQ(place.name, "p.c");
    const Source& source = *one.file->source;
    EXPECT_EQ(place.text != nullptr, !left_in_file && source.fi.plain()) << GetParam().what;
    const std::uint64_t lines = line_count(source);
    WindowRows want, got;
    for (std::uint32_t line = 1; line <= lines + 6; ++line) {
      for (std::uint32_t radius = 0; radius <= 3; ++radius) {
        const std::string where = std::string(GetParam().what) + (left_in_file ? ", in its file" : "") + ", line " +
                                  std::to_string(line) + ", radius " + std::to_string(radius);
        read_window(*one.file, line, radius, want);
        if (!read_window_at(place, line, radius, got)) {
          EXPECT_TRUE(!place.text || line > lines + radius) << where;
          continue;
        }
        ASSERT_EQ(got.size(), want.size()) << where;
        for (std::size_t r = 0; r < want.size(); ++r) {
          EXPECT_EQ(got.line(r), want.line(r)) << where;
          EXPECT_EQ(std::string(got.text(r), got.length(r)), std::string(want.text(r), want.length(r)))
              << where << ", row " << r;
        }
      }
    }
  }
}

const std::string long2049(2049, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, InBlocks,
    ::testing::Values(BlockCase{"short lines", "one\ntwo\n\nfour\nfive"},
                      BlockCase{"a final line feed", "a\nbb\nccc\n"},
                      BlockCase{"lines of the limit exactly", std::string(2048, 'a') + "\n" + std::string(2048, 'b')},
                      BlockCase{"an overlong line in the middle", "a\n" + long2049 + "\nb\n"},
                      BlockCase{"an overlong first line", long2049 + "\nb"},
                      BlockCase{"an overlong last line", "a\n" + long2049},
                      BlockCase{"carriage returns in a long line", std::string(2040, 'c') + "\r\r\r\r\r\r\r\r\r\n"},
                      BlockCase{"CR LF and NUL", std::string("a\r\nb\0c\r\n", 9)},
                      BlockCase{"nothing but line feeds", "\n\n\n\n"},
                      BlockCase{"an empty file", ""},
                      BlockCase{"carriage returns at the limit", std::string(2047, 'a') + "\r\rbc\r\nd"},
                      BlockCase{"an overlong line of carriage returns", std::string(5000, '\r') + "xy\nz\n"},
                      BlockCase{"a NUL in a long line", std::string(100, 'n') + std::string(1, '\0') + long2049}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::to_string(info.index); });

TEST(InBlocks, KnowsWhereEachLineBegins) {
  ScratchDir dir;
  OneFile f("s.c", "ab\ncd\n\nlast", 1);
  f.read(2, 2);
  EXPECT_EQ(f.file->source->fi.text(), "ab\ncd\n\nlast");
  EXPECT_EQ(f.file->source->line_offsets, (LineOffsets{0, 3, 6, 7}));
  // Left in its file: where they begin in the file, and no text.
  OneFile left("t.c", "ab\ncd\n\nlast", 1);
  left.file->source->left_in_file = true;
  left.read(2, 2);
  EXPECT_EQ(left.file->source->fi.text(), "");
  EXPECT_EQ(left.file->source->line_offsets, (LineOffsets{0, 3, 6, 7}));
}

// A source written to, or cut, after pass 1 found it fails as it does read
// whole: at its turn among the messages, never another text.
TEST(InBlocks, AChangedSourceFails) {
  ScratchDir dir;
  for (const char* now : {"l1\nl2\n", "l1\nl2\nl3\nl4\nl5\nl6\nl7\n", "", "l1\nl2\nl3\n", "l1\n"}) {
    OneFile f("s.c", five_lf, 1);
    if (std::string(now).size() % 2) f.file->source->left_in_file = true;
    write_file("s.c", now);
    f.read(2, 4);
    EXPECT_TRUE(f.file->source->read_error) << now;
    try {
      f.report();
      FAIL() << "a changed source was read: " << now;
    } catch (const Failure& e) {
      EXPECT_STREQ(e.what(), "s.c");
      EXPECT_EQ(e.reason(), "changed while it was read");
    }
  }
}

// Left in its file, a source that changes once it is read fails: when a
// window cannot read what it held, or once its windows are read. Never
// other bytes.
TEST(InBlocks, ASourceLeftInItsFileThatChangesAfterwardsFails) {
  ScratchDir dir;
  struct Case {
    const char* what;
    std::function<void()> change;
    bool window_fails;  // reading a window already
  };
  const Case cases[] = {
      {"cut", [] { ASSERT_EQ(::truncate("s.c", 4), 0); }, true},
      {"written to, the same size",
       [] {
         write_file("s.c", "L1\nL2\nL3\nL4\nL5\n");
         const struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, "s.c", later, 0), 0);
       },
       false},
      {"grown", [] { write_file("s.c", five_lf + "l6\n"); }, false},
  };
  for (const Case& c : cases) {
    OneFile f("s.c", five_lf, 1);
    f.file->source->left_in_file = true;
    EXPECT_EQ(f.report(), "") << c.what;
    c.change();
    WindowRows rows;
    bool failed = false;
    try {
      read_window(*f.file, 5, 3, rows);
    } catch (const Failure& e) {
      failed = true;
      EXPECT_EQ(e.reason(), "changed while it was read") << c.what;
    }
    EXPECT_EQ(failed, c.window_fails) << c.what;
    try {
      check_sources_unchanged(f.table);
      FAIL() << c.what << ": not seen";
    } catch (const Failure& e) {
      EXPECT_STREQ(e.what(), "s.c") << c.what;
      EXPECT_EQ(e.reason(), "changed while it was read") << c.what;
    }
  }
}

}  // namespace
}  // namespace weavasm
