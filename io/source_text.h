// SourceText: the text of one source file, read once, when first needed.
//
// Pass 1 only checks that a source can be opened (platform::can_read) and
// attaches the name; no descriptor is kept. The first text() opens the file
// again, reads it, and closes it, so open descriptors never grow with the
// number of sources and a file is read at most once per run. Reading (not
// mapping) means a file truncated or changed underneath can only give other
// bytes, never a fault: the text is what the reads returned.
//
// What is kept is every line's head: a line is shown only up to its first
// line_limit characters (carriage returns not counted), so the rest of an
// overlong line is dropped as it is read, and the line feed after it kept.
// A file without overlong lines is kept byte for byte, so offsets in the text
// are offsets in the file. Memory is therefore bounded by the lines' heads,
// whatever the file's size: a sparse file of gigabytes costs a few bytes.
// Files up to whole_read_max are read in one read sized by fstat; larger ones
// a block at a time.
#ifndef WEAVASM_IO_SOURCE_TEXT_H
#define WEAVASM_IO_SOURCE_TEXT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "io/md5.h"
#include "io/platform.h"

namespace weavasm {

class SourceText {
 public:
  /// Files up to this size are read with one read into a buffer of their size.
  static constexpr std::int64_t whole_read_max = std::int64_t{16} << 20;

  SourceText() = default;
  SourceText(const SourceText&) = delete;
  SourceText& operator=(const SourceText&) = delete;
  ~SourceText();

  /// Gives the text its file: `name` (which must outlive the text), found
  /// readable as the file `id`. Reads nothing.
  void attach(const char* name, const platform::FileId& id);
  bool attached() const { return name_ != nullptr; }

  /// The file as pass 1 found it.
  const platform::FileId& id() const { return id_; }

  /// The MD5 the file's bytes must have (from the listing); checked when it
  /// is read.
  void expect_md5(const Md5Digest& digest) {
    expected_md5_ = digest;
    check_md5_ = true;
  }
  /// Whether the bytes read differ from the expected MD5 (false when none
  /// was given). Reads the file if it has not been read.
  bool md5_differs() {
    if (!loaded_) load();
    return md5_differs_;
  }

  /// The kept text. The first call reads the file; a file that can no longer
  /// be opened reads as empty. Valid as long as the text.
  std::string_view text() {
    if (!loaded_) load();
    return std::string_view(bytes_, size_);
  }

  /// Whether the kept text holds no carriage return and no NUL, so that every
  /// line reads exactly as its bytes stand (none is longer than line_limit).
  bool plain() {
    if (!loaded_) load();
    return plain_;
  }

 private:
  void load();
  void read_file(Md5* md5);

  const char* name_ = nullptr;
  platform::FileId id_;
  bool loaded_ = false;
  bool plain_ = true;
  bool check_md5_ = false;
  bool md5_differs_ = false;
  Md5Digest expected_md5_{};
  char* bytes_ = nullptr;  // malloc'd: the streamed read grows it with realloc
  std::size_t size_ = 0;
};

/// Keeps the heads of the lines of a text given in pieces (see SourceText).
/// `out` may be `in` itself, or lie before it: the kept bytes never overtake
/// the bytes still to be read.
class LineHeads {
 public:
  /// Appends the kept part of [in, in + n) at `out`; returns its length.
  std::size_t add(const char* in, std::size_t n, char* out);

 private:
  std::size_t stored_ = 0;  // characters of the current line counted so far
  bool dropping_ = false;   // past the limit: dropping up to the line feed
};

}  // namespace weavasm

#endif
