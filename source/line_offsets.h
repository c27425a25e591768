// The source line offset index: where each source line begins.
//
// Once the listing is scanned, each referenced source is read (read_source)
// and the offset of every line start recorded in line_offsets: element k is
// the offset of line k + 1 (carriage returns counted). Line 1 begins at 0,
// and after every line feed a line begins, so the position just after a
// final line feed begins one more, empty, line.
//
// A large source is read and indexed in blocks instead (SourceBlocks), its
// blocks on several threads at once. One too large to hold, for a job that
// shows only its marks' windows, is left in its file (leave_in_files): its
// offsets are in the file, and its windows read from it.
//
// Thread contract: leave_in_files, and check_sources_unchanged, on one
// thread, before the sources are read and once no thread reads their
// windows. read_source may run for different sources at once, each on its
// own thread; a SourceBlocks' step for different blocks at once, each on
// its own thread, between its settles. After that stage the offsets are
// only read, by any number of threads.
#ifndef WEAVASM_SOURCE_LINE_OFFSETS_H
#define WEAVASM_SOURCE_LINE_OFFSETS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "index/source_table.h"
#include "io/diagnostics.h"

namespace weavasm {

/// find_line_pos's answer when the file ends before the line begins.
constexpr std::int64_t no_line = -1;

/// How many lines a window shows on each side of the referenced line, at
/// most and unless told otherwise (--context).
constexpr std::uint32_t context_radius = 3;

/// The first line any window of `file` can need: `radius` lines before its
/// smallest referenced line, never below 1.
std::uint32_t first_window_line(const SourceFile& file, std::uint32_t radius);

/// Reads `source`'s text and indexes its lines. Throws what reading it
/// throws.
void index_lines(Source& source);

/// index_lines, keeping what it throws in source.read_error, to be raised
/// at the source's turn in report_sources.
void read_source(Source& source) noexcept;

/// read_source for many sources side by side, in steps: the heap has one
/// lock for every thread, so what a source takes from it is taken on one
/// thread (the constructor, settle) and only filled on many (read, then
/// index, for each source). Failures are kept as read_source keeps them.
class SourcesRead {
 public:
  explicit SourcesRead(std::vector<Source*> sources);
  std::size_t count() const { return sources_.size(); }
  void read(std::size_t i) noexcept;
  void settle();
  void index(std::size_t i) noexcept;

 private:
  std::vector<Source*> sources_;
  std::vector<std::uint64_t> feeds_;  // the line feeds of each text read whole
};

/// How a large source is read in blocks: the blocks' size (each thread
/// holds one at a time), and the sources read so, at least this large.
struct SourceBlocking {
  std::size_t block = std::size_t{256} << 10;
  std::int64_t smallest = std::int64_t{8} << 20;
};

/// index_lines for a large source, a block at a time: step(i, thread) for
/// every block, on `threads` threads, as long as settle(), between two
/// rounds, asks for another. First each block is read to learn its lines,
/// then again to place them: the file whole, into its text, or for a
/// source left in its file only where its lines begin. A file with an
/// overlong line is read by index_lines instead, on one thread, unless it
/// is left in its file. The constructor and settle throw what reading the
/// source throws; step never throws.
class SourceBlocks {
 public:
  /// Whether `source` is read so, on `threads` threads: a source left in
  /// its file always, on one thread too.
  static bool wanted(const Source& source, const SourceBlocking& blocking, std::size_t threads);

  SourceBlocks(Source& source, std::size_t block, std::size_t threads);
  std::size_t count() const { return facts_.size(); }
  void step(std::size_t i, std::size_t thread);
  /// Once every block has taken the step: whether there is another.
  bool settle();

 private:
  enum class Round { learn, place };
  // Reads block i again into `into`; false when it no longer reads as it
  // first did (the failure is left for check_blocks).
  bool read_again(std::size_t i, char* into);

  Source& source_;
  std::size_t block_;
  bool in_file_;
  bool odd_ = false;  // a line that may not read as its bytes stand
  Round round_ = Round::learn;
  std::vector<SourceText::BlockFacts> facts_;
  std::vector<std::uint64_t> before_;  // the line feeds before each block
  std::vector<std::unique_ptr<char[]>> rooms_;  // a block's room per thread
  char* text_ = nullptr;
};

/// The messages about the sources, once they are read, for each referenced
/// record in table order: a failure to read its source (thrown), that it
/// differs from the compiled source (md5), and that it ends before the
/// first line its windows need, when more than one line is missing ("has no
/// line number N", N its first window line, for windows of `radius`).
/// Throws Failure("zptr it->fi") for a referenced record without a source.
/// Records whose sources were not read (a view that shows only part of the
/// listing reads only what it shows) are passed over.
void report_sources(SourceTable& files, Diagnostics& diag, std::uint32_t radius);

/// Sources larger than this are left in their files (SourceText::end_in_file)
/// by the jobs that show only their marks' windows.
constexpr std::int64_t whole_source_max = std::int64_t{16} << 20;

/// Sets which sources are left in their files: the referenced ones larger
/// than `largest`. For jobs that read no more of a source than its marks'
/// windows; before the sources are read.
void leave_in_files(SourceTable& table, std::int64_t largest = whole_source_max);

/// For every source left in its file, once its windows are read: throws as
/// reading it would when the file has changed since.
void check_sources_unchanged(const SourceTable& table);

/// How many lines `source` has (the empty line after a final line feed
/// included): at least 1, for an empty file too.
std::uint64_t line_count(const Source& source);

/// The offset of `line` (at least 1) in `source`; no_line when the file
/// ends before it begins.
std::int64_t find_line_pos(const Source& source, std::uint32_t line);

}  // namespace weavasm

#endif
