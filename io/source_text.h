// SourceText: the text of one source file, read once.
//
// Pass 1 finds the file and opens it. Where the run may keep that descriptor
// open, the text is read from it later, so it is the file pass 1 found even
// if its name has been removed or replaced since; otherwise the name is
// opened again and must still lead to that file. Either way the file must
// still hold what it held then (its size and modification time unchanged,
// before and after the read): a source that changed, vanished or cannot be
// read is a fatal failure, never an empty or different text. The descriptor
// is closed once the text is read (but see end_in_file). Reading (not mapping) means a file
// truncated underneath can only give other bytes, never a fault.
//
// What is kept is every line's head: a line is shown only up to its first
// line_limit characters (carriage returns not counted), so the rest of an
// overlong line is dropped as it is read, and the line feed after it kept.
// A file without overlong lines is kept byte for byte, so offsets in the text
// are offsets in the file. Memory is therefore bounded by the lines' heads,
// whatever the file's size: a sparse file of gigabytes costs a few bytes.
// Files up to whole_read_max are read in one read sized by fstat; larger ones
// a block at a time.
//
// A large file may be read in blocks on several threads at once, with
// load()'s checks and the same text (begin_blocks, read_block, keep_room,
// end_blocks): the caller reads each block into a room of its own to learn
// its lines, and where none is overlong, places them into the room for the
// text. A file with an overlong line is read by load() instead, on one
// thread, as its cut lines move what follows them.
//
// Or it may be left in its file (begin_blocks, read_block, end_in_file):
// its blocks are read only to learn where its lines begin, and the windows later read
// the bytes they show from it (read_at), so that its size is never held.
// The descriptor stays open for that, and the file is checked again once
// they are read (check_unchanged): a file changed meanwhile fails the run
// as a change during load() does.
//
// Thread contract: load(), or begin_blocks, keep_room and end_blocks (or
// end_in_file), are called once each, by one thread; between begin_blocks
// and its end, read_block may run on any threads, for different blocks at
// once, and the caller may fill the room from several. After it, any thread
// may read the text, or read_at a file left in its file, at once; then
// check_unchanged runs on one thread, once no other reads.
#ifndef WEAVASM_IO_SOURCE_TEXT_H
#define WEAVASM_IO_SOURCE_TEXT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

  /// Gives the text its file: found at `path` in the state `found`, with
  /// `fd` open on it (owned from now on), or -1 to open `path` again when
  /// the text is read. `name` is what a failure names. Reads nothing.
  void attach(std::string path, std::string name, int fd, const platform::FileInfo& found);
  bool attached() const { return !path_.empty(); }
  /// Whether the descriptor pass 1 opened is still held (not yet read).
  bool has_descriptor() const { return fd_ >= 0; }

  /// The file as pass 1 found it.
  const platform::FileId& id() const { return found_.id; }
  /// Its size then.
  std::int64_t file_size() const { return found_.size; }

  /// Also computes the MD5 of the file's bytes when it is read.
  void want_md5() { want_md5_ = true; }
  bool wants_md5() const { return want_md5_; }

  /// Reads the file. Throws Failure(name, why) when it is no longer the file
  /// pass 1 found, as it was then, or cannot be read whole.
  void load();
  /// Makes now the room load() reads a file of up to whole_read_max bytes
  /// into, so that load() takes nothing more from the heap unless it cuts
  /// a line. Throws std::bad_alloc.
  void make_room();

  /// What reading a block found: its line feeds, where the first and last
  /// are in it (when it has any), the longest line between two of them,
  /// and whether it holds a carriage return or a NUL.
  struct BlockFacts {
    std::uint64_t line_feeds = 0;
    std::size_t first_feed = 0;
    std::size_t last_feed = 0;
    std::size_t longest = 0;
    bool cr_or_nul = false;
    std::size_t got = 0;
    int error = 0;
  };
  /// Opens the file to be read in blocks of `block` bytes and checks that
  /// it is as pass 1 found it. Returns the number of blocks. Throws as
  /// load() does.
  std::size_t begin_blocks(std::size_t block);
  /// Reads block `i` into `into` (room for a block); never throws (a
  /// failure is in `facts`).
  void read_block(std::size_t i, BlockFacts& facts, char* into) const;
  /// Whether a line of the blocks read may be longer than a line is shown.
  static bool has_overlong_line(const std::vector<BlockFacts>& facts);
  /// Throws as load() does when a block's read failed, or the blocks read
  /// less than the file held when pass 1 found it.
  void check_blocks(const std::vector<BlockFacts>& facts) const;
  /// Room for the `size` bytes of the text, to be filled by the caller.
  char* keep_room(std::size_t size);
  /// Once the room is filled: checks the file again, and computes the MD5
  /// of the text (the file whole, where it is wanted); `odd` says whether
  /// the text holds a carriage return or a NUL.
  void end_blocks(bool odd);
  /// Instead of keep_room and end_blocks: leaves the text in its file,
  /// keeping the descriptor. Checks the file again and computes its MD5
  /// where wanted, reading it once more; `odd` says whether a line may not
  /// read as its bytes stand (a carriage return, a NUL, an overlong line).
  void end_in_file(bool odd);
  /// Whether the text was left in its file: text() is empty, and read_at
  /// reads it.
  bool in_file() const { return in_file_; }
  /// Reads the file's bytes [at, at + n), all within the size it had.
  /// Throws as load() does when they cannot all be read.
  void read_at(std::int64_t at, char* into, std::size_t n) const;
  /// For a text left in its file: throws as load() does when the file no
  /// longer holds what it did when it was read.
  void check_unchanged() const;

  /// The kept text; after load(). Valid as long as the text.
  std::string_view text() const { return std::string_view(bytes_, size_); }

  /// Whether the kept text (or the file it was left in) holds no carriage
  /// return and no NUL, so that every line reads exactly as its bytes stand
  /// (none is longer than line_limit).
  bool plain() const { return plain_; }

  /// The MD5 of the bytes read; after load(), when wanted.
  const Md5Digest& digest() const { return digest_; }

 private:
  int take_descriptor();
  void check_state(int fd) const;
  void read_file(int fd, Md5* md5);
  void changed() const;

  std::string path_;
  std::string name_;
  int fd_ = -1;
  platform::FileInfo found_;
  bool plain_ = true;
  bool want_md5_ = false;
  bool in_file_ = false;
  Md5Digest digest_{};
  char* bytes_ = nullptr;  // malloc'd: the streamed read grows it with realloc
  std::size_t size_ = 0;
  std::size_t block_ = 0;  // while read in blocks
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
