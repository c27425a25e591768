/*
 * Reads a record by offset, never past the size taken at opening, and builds and prints the errors
 * that readers hand back as values.
 */
#include "remarks/record_input.h"

#include <algorithm>

#include "io/platform.h"

namespace weavasm {

std::size_t RecordInput::read_at(std::int64_t offset, char* to, std::size_t n, std::optional<RecordError>& error) const {
  if (offset >= size) return 0;
  n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), size - offset));
  int e = 0;
  const std::size_t got = platform::read_at(fd, offset, to, n, e);
  // An error already set is kept, so callers see the first failure; they must check error, since
  // the count is returned either way.
  if (e != 0 && !error) error = this->error(platform::describe_error(e));
  return got;
}

RecordError RecordInput::error(std::string what) const {
  RecordError e;
  e.file = name;
  e.what = std::move(what);
  return e;
}

std::string RecordError::text() const {
  std::string t = file;
  if (line) {
    t += ':' + std::to_string(line);
    if (column) t += ':' + std::to_string(column);
  } else if (has_offset) {
    t += (compressed ? ": compressed byte " : ": byte ") + std::to_string(offset);
  }
  return t + ": " + what;
}

}  // namespace weavasm
