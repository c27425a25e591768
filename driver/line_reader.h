// The line reader: one text line at a time from a TextStream.
//
// A line ends at a line feed, which is consumed and not stored. Carriage
// returns are dropped wherever they stand and are not counted. A line longer
// than the limit is cut to its first `limit` characters and the rest of it is
// consumed, so one call always consumes exactly one line and line numbers
// counted one per call match the file. A NUL byte is stored like any other.
//
// Callers test the stream's end-of-file indicator before each call: a file
// that ends with a line feed then yields one final empty line, and an empty
// file yields one empty line.
#ifndef WEAVASM_DRIVER_LINE_READER_H
#define WEAVASM_DRIVER_LINE_READER_H

#include <cstdint>

#include "driver/text_stream.h"

namespace weavasm {

/// The characters a line buffer holds, the terminating NUL not counted.
constexpr std::uint32_t line_limit = 2048;

/// Reads one line into `buf` (which holds `limit` + 1 characters), storing at
/// most `limit` characters and a NUL after them.
/// - null `buf` with limit 0: skips one line and stores nothing;
/// - `buf` with limit 0: skips one line and leaves an empty string;
/// - null `buf` with a limit above 0, or a null stream: does nothing.
void get_text_line(char* buf, std::uint32_t limit, TextStream* in);

/// Reads the start of a line: stores up to `limit` characters in `buf`
/// (without a NUL) and sets `stored`. Returns true when the line's end (its
/// line feed, consumed, or the end of the file) was reached; false when the
/// limit was reached first, leaving the rest of the line unread.
bool read_line_head(char* buf, std::uint32_t limit, TextStream& in, std::uint32_t& stored);

/// Consumes the rest of the current line, its line feed included.
void skip_line(TextStream& in);

}  // namespace weavasm

#endif
