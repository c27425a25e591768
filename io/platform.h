// The one place that talks to the operating system.
//
// Everything above io/ is plain C++. What it needs from the system is here,
// over POSIX file descriptors: opening regular files only (a directory, a
// device or a FIFO must never be read as text: one gives read errors, one
// never ends, one blocks the open), whole reads and positioned reads that
// retry interrupted calls, and the identity of a file.
#ifndef WEAVASM_IO_PLATFORM_H
#define WEAVASM_IO_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace weavasm {
namespace platform {

/// Which file a name or descriptor refers to.
struct FileId {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  bool known = false;
  bool operator==(const FileId& o) const { return known && o.known && dev == o.dev && ino == o.ino; }
};

/// What open_regular found out about the file it opened.
struct FileInfo {
  FileId id;
  std::int64_t size = 0;
};

/// Opens `name` for reading when it is a regular file (after following
/// symbolic links). Returns the descriptor, or -1 when the name cannot be
/// opened or is not a regular file. Never blocks on a FIFO.
int open_regular(const char* name, FileInfo* info = nullptr);

/// Whether `name` could be opened for reading as a regular file; the
/// descriptor is closed again at once.
bool can_read(const char* name, FileInfo* info = nullptr);

/// Reads up to `n` bytes from the descriptor's position. Returns how many were
/// read: 0 at the end of the file, or when the read failed, which sets `failed`.
std::size_t read_some(int fd, char* buf, std::size_t n, bool& failed);

/// Reads up to `n` bytes at `offset`, as many reads as it takes (a regular
/// file reads short only at its end). Returns how many were read; a failed
/// read sets `failed` and ends the reading.
std::size_t read_at(int fd, std::int64_t offset, char* buf, std::size_t n, bool& failed);

/// Another descriptor for the same open file (close-on-exec), or -1.
int duplicate(int fd);

/// Closes a descriptor; the result is not examined (files read only).
void close_fd(int fd);

/// Where `name` leads once every symbolic link is followed: the name itself
/// when it is not a link; a dangling link leads to the target it names.
/// Empty when the links go round in a loop.
std::string final_path(const std::string& name);

/// What a path names, links followed, and which file that is (not known
/// when the path is missing).
enum class Kind { missing, regular, other };
Kind kind_of(const char* path, FileId* id = nullptr);

/// A new file being written, not yet in place: unnamed where the system has
/// such files (O_TMPFILE; it vanishes if the process dies), otherwise with a
/// unique name beside its final place.
struct TempFile {
  int fd = -1;
  std::string name;  // empty while unnamed
};

/// Creates a TempFile in the directory of `final`, with the mode of a new
/// file: 0666 less the umask. False when the directory refuses.
bool create_temp(const std::string& final, TempFile& temp);

/// Closes `temp` and puts it in place as `final`, replacing what was there
/// in one step. False when that fails; `temp` is then removed.
bool publish_temp(TempFile& temp, const std::string& final);

/// Closes and removes a temp file that is not wanted. Never fails.
void drop_temp(TempFile& temp) noexcept;

/// While a run writes its output: on SIGINT, SIGTERM, SIGHUP and SIGPIPE
/// (those not ignored when the guard was made) the named temp file, if any,
/// is removed and the signal raised again, so that the process ends as the
/// signal says. The guard restores the former handlers.
class SignalCleanup {
 public:
  SignalCleanup();
  ~SignalCleanup();
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;
};

/// How many processors this process may run on (its affinity, where the
/// system says; else the machine's count). At least 1.
std::size_t usable_processors();

/// A new file with no name (removed when its descriptor is closed) in the
/// directory for temporary files ($TMPDIR, or /tmp). -1 when none can be
/// made.
int anonymous_file();

/// Writes all `n` bytes, as many writes as it takes. False when one fails.
bool write_all(int fd, const char* p, std::size_t n);


}  // namespace platform
}  // namespace weavasm

#endif
