// RecordInput: the open record the readers read, by position.
//
// The record is opened once (a regular file only, as every input of the
// tool); each reader reads it by offset, a block at a time, so a reader
// holds only the blocks it works on. A read that fails is an error value,
// with the system's words for it.
//
// Thread contract: read_at may be called from any thread at once.
#ifndef WEAVASM_REMARKS_RECORD_INPUT_H
#define WEAVASM_REMARKS_RECORD_INPUT_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "remarks/record_reader.h"

namespace weavasm {

struct RecordInput {
  int fd = -1;
  /// Its size when it was opened; bytes past it are not read.
  std::int64_t size = 0;
  /// Its name, as given: what errors name.
  std::string name;

  /// Up to `n` bytes at `offset` (fewer only at the size); an error when
  /// the read fails.
  std::size_t read_at(std::int64_t offset, char* to, std::size_t n, std::optional<RecordError>& error) const;

  /// An error of this record at no particular place.
  RecordError error(std::string what) const;
};

}  // namespace weavasm

#endif
