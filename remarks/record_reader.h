// Reading an optimisation record: read_record(path, pool) gives its
// remarks (remark_set.h), or one error.
//
// The format is told by the content, never by the name:
//   - gzip's magic bytes (1f 8b): gcc's JSON, gzipped (-fsave-optimization-
//     record); decompressed a piece at a time with zlib;
//   - after white space (and a UTF-8 byte-order mark), '[' or '{': gcc's
//     JSON, not compressed;
//   - "---" or "%" at the start of a line before anything else: clang's
//     YAML (-fsave-optimization-record), one document per remark;
//   - anything else: gcc's -fopt-info text, "FILE:LINE[:COLUMN]: KIND: MSG"
//     lines, KIND one of optimized, missed, note; other lines (gcc's
//     -fopt-info-all writes dump lines without a place among them) are
//     passed over, but a text with no such line at all is an error;
//   - an empty file, or one of white space only: no remarks, no error.
//
// Records run to hundreds of megabytes, so none is read whole:
//   - YAML is cut at document starts (a line beginning with "---") into
//     pieces of about options.piece_bytes, parsed on the pool's threads;
//     their remarks join in record order. Each document is parsed on its
//     own, from its "---" line to the next one's (libyaml takes any line
//     beginning with "---" as a document's start or an error), so the cut
//     changes nothing; a directive (%YAML, %TAG) is taken before the first
//     document only. A document in clang's own layout is read by a quick
//     reader of that layout alone, every other one by libyaml's event
//     parser, which is too slow for the largest records on its own
//     (yaml_record.h).
//   - JSON is read a block at a time; a small scanner that knows strings
//     cuts gcc's array of arrays into its elements (one pass, or one
//     remark with the remarks nested in it), and RapidJSON parses them, in
//     batches on the pool's threads. Pass names are looked up by the id
//     the remarks give (gcc's "pass" is the address of the pass in its
//     list); an id not in the list is kept as it is.
//   - text is read line by line.
// Memory is the remarks' own (remark_set.h) and a few pieces.
//
// Messages: clang's Args joined in order, each arg's value (the String
// parts as they are, the others' values: "vectorized loop (vectorization
// width: 4, interleaved count: 2)"); gcc's message parts joined, the text
// of an "expr", "stmt" or "symtab_node" part for an object; then made one
// line (one_line in remark_piece.h).
//
// A malformed or truncated record is one error: the record's name, where
// (YAML and text: line and column; JSON: the byte offset in the JSON text,
// after decompression, or in the compressed file for an error of the
// compression), and what. Nothing read before it is kept: the set
// of a failed read is empty, so a view never shows half a record as if it
// were all. A file that cannot be opened or read is an error of the same
// kind, without a place.
//
// Thread contract: read_record runs on the pool's one caller; it uses the
// pool's threads for YAML and JSON. Different calls share nothing.
#ifndef WEAVASM_REMARKS_RECORD_READER_H
#define WEAVASM_REMARKS_RECORD_READER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "remarks/remark_set.h"

namespace weavasm {

class WorkerPool;

struct RecordError {
  /// The record's name, as given.
  std::string file;
  /// 1-based; 0 when not known. Lines for YAML and text.
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  /// For JSON: the offset in the JSON text, with has_offset; in the
  /// compressed file, when `compressed` (gzip's own errors).
  std::uint64_t offset = 0;
  bool has_offset = false;
  bool compressed = false;
  /// Why, in a few words ("truncated", libyaml's problem, ...).
  std::string what;

  /// "FILE:LINE:COLUMN: WHAT", "FILE: byte N: WHAT", "FILE: compressed
  /// byte N: WHAT" or "FILE: WHAT".
  std::string text() const;
};

struct RecordRead {
  /// Empty when error is set.
  RemarkSet remarks;
  std::optional<RecordError> error;
  bool ok() const { return !error; }
};

struct RecordOptions {
  /// The size of the pieces YAML is cut into.
  std::size_t piece_bytes = std::size_t{1} << 20;
  /// YAML documents in clang's own layout read without libyaml, which
  /// reads the others (see yaml_record.h); false: libyaml reads them all,
  /// to compare the two.
  bool yaml_quick = true;
};

/// The remarks of the record at `path` (a regular file, or its name's
/// error), in the format its content shows.
RecordRead read_record(const std::string& path, WorkerPool& pool, const RecordOptions& options = RecordOptions());

}  // namespace weavasm

#endif
