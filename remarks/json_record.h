// gcc's JSON record (-fsave-optimization-record), gzipped or not.
//
// gcc writes one array: an object saying who wrote it, the list of passes
// (each with its "id", the address the remarks name it by, its "name" and
// its nested "children"), and the list of remarks (each with its "kind",
// "location", "pass", "message", "function", "inlining_chain", and
// "children": the remarks nested under a "scope", read after it). The
// record is read a block at a time (inflated by zlib when it begins with
// gzip's magic bytes); a scanner that knows strings cuts it into the
// elements of the inner lists, and RapidJSON (headers only: the tool loads
// no JSON library) parses each element into a document, so memory is a
// block and the largest element, whatever the record's size.
//
// A remark's pass is the name of the pass its id names among the passes
// listed before it (an id not among them is kept as it is); its name is gcc's own function that made
// it ("impl_location"); its function is "function", else the first of the
// inlining chain. Kinds: success passed, failure missed, note and scope
// analysis; another kind is an error.
//
// Errors name the byte offset in the JSON text (after decompression): of
// the element that is not gcc's, of the byte where an element stops being
// JSON (RapidJSON's words for why; an element nested more than 256 deep
// is refused), or where the text ends or stops being gcc's layout; a
// compressed stream that is cut short, corrupt or followed by something
// else says so, at its byte in the compressed file.
//
// Thread contract: runs on the pool's caller; the batches are parsed on any
// of its threads, each with its own parser.
#ifndef WEAVASM_REMARKS_JSON_RECORD_H
#define WEAVASM_REMARKS_JSON_RECORD_H

#include <optional>

#include "remarks/record_input.h"
#include "remarks/remark_set.h"

namespace weavasm {

class WorkerPool;

/// Reads the whole record into `set`, or gives its first error.
std::optional<RecordError> read_json_record(const RecordInput& input, bool gzipped, WorkerPool& pool, RemarkSet& set);

}  // namespace weavasm

#endif
