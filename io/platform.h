// The one place that talks to the operating system.
//
// Everything above io/ is plain C++. What it needs from the system is here,
// over POSIX file descriptors: opening regular files only (a directory, a
// device or a FIFO must never be opened as text: one gives read errors, one
// never ends, one blocks the open, and opening a device can have effects of
// its own, so names are tested with stat before any open), whole reads and
// positioned reads that retry interrupted calls, the identity and state of a
// file, the new output file, and the process's own setting-up.
//
// Failures come back as values: an error code that is errno's value, or
// not_regular, which describe_error turns into words.
//
// Thread contract: every function may be called from any thread, except
// prepare_process (once, before any thread is started) and the temp-file
// functions, which the one thread that owns the output calls.
#ifndef WEAVASM_IO_PLATFORM_H
#define WEAVASM_IO_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace weavasm {
namespace platform {

/// Error code of a name that is there but is not a regular file.
constexpr int not_regular = -1;

/// The words for an error code: the system's (strerror) or "not a regular
/// file".
std::string describe_error(int error);

/// Whether an error means the process or system ran out of something
/// (descriptors, memory), not that the file is not there.
bool is_resource_error(int error);

/// Sets the process up before anything else is opened: descriptors 0, 1 and
/// 2 that are closed are opened on /dev/null, with the mode their use does
/// not have (0 for writing, 1 and 2 for reading), so that nothing the run
/// opens later takes their place and a use of them fails visibly; SIGXFSZ
/// is ignored, so a write past a file-size limit fails with EFBIG instead of
/// killing the process; and malloc keeps one arena, so that the memory a run
/// reserves does not grow with its threads (success under ulimit -v then
/// grows with the limit). Call once, before any thread is started.
void prepare_process() noexcept;

/// Which file a name or descriptor refers to.
struct FileId {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  bool known = false;
  bool operator==(const FileId& o) const { return known && o.known && dev == o.dev && ino == o.ino; }
};

/// A file's identity and the state a change would alter: its size and its
/// modification and change times.
struct FileInfo {
  FileId id;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  /// Whether `o` is the same file, unchanged.
  bool same_state(const FileInfo& o) const {
    return id == o.id && size == o.size && mtime_ns == o.mtime_ns && ctime_ns == o.ctime_ns;
  }
};

/// Opens `name` for reading when it is a regular file (after following
/// symbolic links); what is not a regular file by stat is never opened.
/// Never blocks (a FIFO swapped in after the stat is found by fstat and
/// closed). Returns the descriptor, or -1 with `error` set.
int open_regular(const char* name, FileInfo* info, int& error);

/// The state of an open descriptor; false with `error` set when fstat fails.
bool state_of(int fd, FileInfo& info, int& error);

/// Reads up to `n` bytes from the descriptor's position. Returns how many were
/// read: 0 at the end of the file, or when the read failed, which sets
/// `error` to the read's errno.
std::size_t read_some(int fd, char* buf, std::size_t n, int& error);

/// Reads up to `n` bytes at `offset`, as many reads as it takes (a regular
/// file reads short only at its end). Returns how many were read; a failed
/// read sets `error` and ends the reading.
std::size_t read_at(int fd, std::int64_t offset, char* buf, std::size_t n, int& error);

/// Another descriptor for the same open file (close-on-exec), or -1 with
/// errno set.
int duplicate(int fd);

/// Closes a descriptor; the result is not examined (files read only).
void close_fd(int fd);

/// How many more descriptors the process may open now: its soft limit less
/// the lowest descriptor free (those below are taken as in use).
std::size_t descriptors_free();

/// Makes the process's descriptor table large enough for `n` more
/// descriptors now: growing it later, once threads share it, waits for the
/// kernel to see every thread through (an RCU grace period, milliseconds
/// each time). Call before any thread is started; does nothing it cannot.
void reserve_descriptors(std::size_t n) noexcept;

/// The directory part of `path`: "." for a bare name, "/" for one at the
/// root.
std::string directory_of(const std::string& path);

/// Where the output `name` leads once every symbolic link in it is
/// followed, in every component: a path with no link left in it (the name
/// itself when it has none), or, from the first component that is missing,
/// the rest as given; a dangling link leads to the target it names. A link
/// in a sticky directory that anyone may write (/tmp) is followed only when
/// it belongs to the caller or to the directory's owner, as the kernel's
/// protected_symlinks rule has it: another user's link there, as any
/// component, is refused with EACCES. Links that go round in a loop: ELOOP.
bool output_target(const std::string& name, std::string& target, int& error);

/// Whether the outputs `a` and `b` would be one file: where each leads
/// (output_target) is one name in one directory, whether a file is there
/// yet or not. False when that cannot be told (a directory missing).
bool same_output_place(const std::string& a, const std::string& b);

/// Makes the directories of `path` that are missing, as mkdir -p does (the
/// last component too), following links as output_target does and refusing
/// the same ones. False with `error` set when one cannot be made, or a
/// component is no directory (ENOTDIR).
bool make_directories(const std::string& path, int& error);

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
/// file: 0666 less the umask. An unnamed one is made only where it can be
/// given a name at the end: through linkat with AT_EMPTY_PATH (which needs
/// privilege) or through /proc/self/fd; else the file is named from the
/// start. False with `error` set when the directory refuses.
bool create_temp(const std::string& final, TempFile& temp, int& error);

/// Closes `temp` and puts it in place as `final`, replacing what was there
/// in one step. False with `error` set when that fails; `temp` is then
/// removed.
bool publish_temp(TempFile& temp, const std::string& final, int& error);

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
/// directory for temporary files ($TMPDIR, or /tmp). -1 with errno set when
/// none can be made.
int anonymous_file();

/// Whether the descriptor is a terminal (a person reads what goes to it).
bool is_terminal(int fd);

/// Writes all `n` bytes, as many writes as it takes. False with errno set
/// when one fails.
bool write_all(int fd, const char* p, std::size_t n);

/// Whether the file system of `fd` writes out a file's data when the file
/// is renamed over another (ext4 and btrfs, so that a crash leaves the old
/// file or the new one whole): the rename then waits for that writing.
bool writes_out_on_replace(int fd) noexcept;

/// Whether the file system of `fd` takes a file's blocks faster allocated
/// ahead, a range at a time, than page by page as it is written (ext4: its
/// delayed allocation costs a reservation per page).
bool allocates_ahead_well(int fd) noexcept;

/// Allocates [from, from + n) of the file `fd` without changing its size
/// (fallocate with FALLOC_FL_KEEP_SIZE on Linux). False where that failed or
/// is not done; the file is as it was then, or has more blocks past its end.
bool allocate_ahead(int fd, std::uint64_t from, std::uint64_t n) noexcept;

/// Sets the size of the file `fd` (ftruncate), freeing any blocks past it.
bool cut_to(int fd, std::uint64_t size) noexcept;

/// Starts writing [from, from + n) of the file `fd` to its disk, without
/// waiting (sync_file_range on Linux; nothing elsewhere). Advice only: a
/// failure here changes nothing, the data is written anyway.
void start_writeback(int fd, std::uint64_t from, std::uint64_t n) noexcept;

/// Writes [a, a + na) and then [b, b + nb), in one call where the system
/// takes both (writev), as many as it takes. False with errno set when one
/// fails.
bool write_all(int fd, const char* a, std::size_t na, const char* b, std::size_t nb);

}  // namespace platform
}  // namespace weavasm

#endif
