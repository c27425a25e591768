// The file and directory calls a store of files beside the run needs (the
// listing cache, compiler/listing_cache.h): where a user's cache lives, a
// file's state by name, the files of a directory with their sizes and
// times, removing one, marking one used, a name made real, and a program
// found on PATH. Writing a file whole and in one step is OutputFile's
// (io/output_file.h).
//
// Failures come back as values (false, empty); nothing here throws.
//
// Thread contract: any thread.
#ifndef WEAVASM_IO_FILE_STORE_H
#define WEAVASM_IO_FILE_STORE_H

#include <cstdint>
#include <string>
#include <vector>

#include "io/platform.h"

namespace weavasm {
namespace platform {

/// $XDG_CACHE_HOME when it is a whole path, else $HOME/.cache; empty when
/// neither can be told.
std::string cache_home();

/// The state of the file `path` leads to (links followed); false when
/// there is none or it is not a regular file.
bool file_state(const std::string& path, FileInfo& info);

/// A regular file of a directory: its name in it, size and change time.
struct StoredFile {
  std::string name;
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
};
/// The regular files directly in `dir` (none when it cannot be read).
std::vector<StoredFile> files_in(const std::string& dir);

/// Removes the file `path`; false when it was not there or could not be.
bool remove_file(const std::string& path);

/// Makes `name` a symbolic link to `target` (whole). False with `error`
/// set when it cannot be made.
bool link_to(const std::string& target, const std::string& name, int& error);

/// Gives the file `from` the further name `to` (a hard link), never
/// replacing a file of that name: false with `error` EEXIST when there is
/// one.
bool add_name(const std::string& from, const std::string& to, int& error);

/// Sets the file's modification time to now: the store's "used last".
void mark_used(const std::string& path);

/// The time now, in nanoseconds, from the clock file times are stamped
/// from: a file written after the call has a time no earlier.
std::int64_t now_ns();

/// `path` with every link, "." and ".." resolved (realpath); empty when it
/// is not there.
std::string real_path(const std::string& path);

/// Where execvp would find the program `name`: itself when it has a '/'
/// (relative to `dir` when relative and `dir` is given), else the first
/// executable on PATH. Empty when none is there.
std::string find_program(const std::string& name, const std::string& dir);

}  // namespace platform
}  // namespace weavasm

#endif
