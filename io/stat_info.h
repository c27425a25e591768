// A file's identity, size and times from its stat, for io/'s own units
// (the times' fields are named otherwise on macOS).
//
// Thread contract: pure.
#ifndef WEAVASM_IO_STAT_INFO_H
#define WEAVASM_IO_STAT_INFO_H

#include <sys/stat.h>

#include <cstdint>

#include "io/platform.h"

#if defined(__APPLE__)
#define WEAVASM_MTIM st_mtimespec
#define WEAVASM_CTIM st_ctimespec
#else
#define WEAVASM_MTIM st_mtim
#define WEAVASM_CTIM st_ctim
#endif

namespace weavasm {
namespace platform {

inline FileId id_of(const struct stat& st) {
  FileId id;
  id.dev = static_cast<std::uint64_t>(st.st_dev);
  id.ino = static_cast<std::uint64_t>(st.st_ino);
  id.known = true;
  return id;
}

inline void info_of(const struct stat& st, FileInfo& info) {
  info.id = id_of(st);
  info.size = static_cast<std::int64_t>(st.st_size);
  info.mtime_ns = static_cast<std::int64_t>(st.WEAVASM_MTIM.tv_sec) * 1000000000 + st.WEAVASM_MTIM.tv_nsec;
  info.ctime_ns = static_cast<std::int64_t>(st.WEAVASM_CTIM.tv_sec) * 1000000000 + st.WEAVASM_CTIM.tv_nsec;
}

}  // namespace platform
}  // namespace weavasm

#endif
