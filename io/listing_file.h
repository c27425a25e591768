// ListingFile: the input listing, open for positioned reads.
//
// The stages read the listing by offset, a chunk at a time, from any thread
// (pread keeps no position). Its size is taken when it is opened; whether it
// is still what it was then (its identity, size, modification and change
// times, and nothing past that size) is checked once the output is made, so
// a listing rewritten during the run, even at the same size, is a failure,
// not blocks after the wrong lines.
//
// Standard input ("-") is copied to an unnamed temporary file first, which
// is then read the same way.
//
// Thread contract: open once on one thread; after that read_at and the
// accessors may be called from any thread.
#ifndef WEAVASM_IO_LISTING_FILE_H
#define WEAVASM_IO_LISTING_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/platform.h"

namespace weavasm {

class ListingFile {
 public:
  ListingFile() = default;
  ListingFile(const ListingFile&) = delete;
  ListingFile& operator=(const ListingFile&) = delete;
  ~ListingFile();

  /// Opens `name` (a regular file only). False when it cannot be opened,
  /// with error() saying why.
  bool open(const char* name);

  /// Reads standard input to its end into a temporary file; the name is
  /// "-". False when that fails.
  bool open_stdin();

  /// The name it was opened by, and the file that is: for standard input,
  /// the file behind it (not known when there is none).
  const std::string& name() const { return name_; }
  const platform::FileId& id() const { return id_; }
  std::int64_t size() const { return opened_.size; }
  int descriptor() const { return fd_; }

  /// Up to `n` bytes at `offset`; fewer only at the end of the file. A
  /// failed read sets `error`.
  std::size_t read_at(std::int64_t offset, char* buf, std::size_t n, int& error) const {
    return platform::read_at(fd_, offset, buf, n, error);
  }

  /// Whether the file is still as it was opened: same identity, size and
  /// times, and no byte past its size. False, with `error` set, when a read
  /// fails.
  bool unchanged(int& error) const;

  /// Why open failed (a platform error code).
  int error() const { return error_; }

 private:
  int fd_ = -1;
  std::string name_;
  platform::FileId id_;
  platform::FileInfo opened_;
  int error_ = 0;
};

}  // namespace weavasm

#endif
