// The one place that knows about the operating system.
//
// Everything else in weavasm is standard C++ over std::FILE. What the
// standard library cannot say portably lives here: whether a name is a
// regular file (a directory, a device or a FIFO must never be read as text:
// one gives read errors, one never ends, one blocks the open), 64-bit
// positioning, and how many files the process may hold open.
#ifndef WEAVASM_DRIVER_PLATFORM_H
#define WEAVASM_DRIVER_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace weavasm {
namespace platform {

/// Opens `name` with mode "rb" and no stdio buffering (the callers buffer in
/// large blocks themselves). Returns null when the name is not a regular file
/// (after following symbolic links) or cannot be opened for reading; errno
/// then tells why, as far as the system says.
std::FILE* open_for_reading(const char* name);

/// Absolute seek that works beyond 2 GiB where the system has 64-bit file
/// positions. Returns false when the seek fails.
bool seek_to(std::FILE* fp, std::int64_t offset);

/// Reads up to `n` bytes at absolute `offset` (the stream position is then
/// unspecified). Returns how many were read: fewer than `n` at the end of the
/// file (a short read is taken as the end), or 0 when the read fails, which
/// sets `failed`. For regular files.
std::size_t read_at(std::FILE* fp, std::int64_t offset, char* buf, std::size_t n, bool& failed);

/// True when `a` and `b` name one existing file (through links or not).
bool same_file(const char* a, const char* b);

/// True when the last failed open was refused because too many files are
/// open, so that closing one of ours and trying again can succeed.
bool open_failed_for_lack_of_descriptors();

/// How many source streams the run may keep open at once. Raises the
/// process's soft limit on open files towards its hard limit the first time
/// it is called, and keeps a reserve for the listing streams and the tool's
/// own needs.
std::size_t source_stream_budget();

}  // namespace platform
}  // namespace weavasm

#endif
