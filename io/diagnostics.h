// Diagnostics: the sink for every message the run writes to the error stream.
//
// Messages are gathered and written in large pieces, in the order they were
// put. Nothing here throws, and failures to write are ignored: there is
// nowhere left to report them.
// flush() hands everything over (the run flushes before an "error:" line and
// at its end): to the error stream, or to a string that keeps it.
// With a limit on the lines (for a person at a terminal, whom a flood would
// hide the end from), the lines past it are only counted, and end_limit()
// says how many in one line.
#ifndef WEAVASM_IO_DIAGNOSTICS_H
#define WEAVASM_IO_DIAGNOSTICS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace weavasm {

class Diagnostics {
 public:
  /// `err` stays open and is not owned.
  explicit Diagnostics(std::FILE* err);
  /// Keeps the messages in memory instead, appended to `kept` (which must
  /// outlive it) at each flush: for a run inside another, whose messages
  /// the outer one sums up.
  explicit Diagnostics(std::string& kept);
  Diagnostics(const Diagnostics&) = delete;
  Diagnostics& operator=(const Diagnostics&) = delete;
  /// Flushes.
  ~Diagnostics();

  void put(std::string_view text) noexcept;
  void put(char c) noexcept { put(std::string_view(&c, 1)); }
  /// A number in decimal with at least `digits` digits, zero-filled.
  void put_number(std::uint32_t value, int digits = 1) noexcept;

  void flush() noexcept;

  /// From now on, lines put after the first `lines` are counted, not
  /// written.
  void limit_lines(std::uint64_t lines) noexcept;
  /// Ends the limit; when lines were only counted, writes one line that
  /// says how many ("\u2026 and 1,733 more").
  void end_limit() noexcept;

  /// Begins every line put from now on with `prefix` (empty: nothing), as
  /// a run over two listings says which one a message is about.
  void set_line_prefix(std::string prefix) { prefix_ = std::move(prefix); }

 private:
  std::FILE* err_;
  std::string* kept_ = nullptr;
  std::string buf_;
  std::string prefix_;
  bool line_start_ = true;
  // The limit: lines written whole under it, lines only counted, and
  // whether a line is under way and being counted.
  bool limited_ = false;
  std::uint64_t limit_ = 0;
  std::uint64_t shown_ = 0;
  std::uint64_t dropped_ = 0;
  bool mid_line_ = false;
  bool dropping_ = false;

  void put_shown(std::string_view text) noexcept;
};

}  // namespace weavasm

#endif
