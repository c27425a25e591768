/*
 * Opens a record, tells its format from its first bytes that are not blank, and hands it to the
 * one reader for that format. Detection reads by offset and passes on only the format. Once the
 * file is open, every outcome leads through the same end: the file is closed, a failed set is
 * emptied, and finish is called on the set.
 */
#include "remarks/record_reader.h"

#include <vector>

#include "io/platform.h"
#include "remarks/json_record.h"
#include "remarks/record_input.h"
#include "remarks/text_record.h"
#include "remarks/yaml_record.h"

namespace weavasm {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

/// The format the content shows; `error` set when the head cannot be read.
RecordFormat detect(const RecordInput& input, std::optional<RecordError>& error) {
  std::vector<char> head(64 * 1024);
  std::int64_t offset = 0;
  bool first = true;
  bool line_start = true;
  for (;;) {
    const std::size_t n = input.read_at(offset, head.data(), head.size(), error);
    if (error || n == 0) return RecordFormat::none;
    std::size_t i = 0;
    if (first) {
      if (n >= 2 && static_cast<unsigned char>(head[0]) == 0x1f && static_cast<unsigned char>(head[1]) == 0x8b)
        return RecordFormat::gcc_json_gz;
      if (n >= 3 && head[0] == '\xef' && head[1] == '\xbb' && head[2] == '\xbf') i = 3;
      first = false;
    }
    for (; i < n; ++i) {
      const char c = head[i];
      if (blank(c)) {
        // A blank other than a newline clears this, so an indented "---" is taken as text, not
        // YAML.
        line_start = c == '\n';
        continue;
      }
      if (c == '[' || c == '{') return RecordFormat::gcc_json;
      if (line_start && c == '%') return RecordFormat::clang_yaml;
      if (line_start && c == '-') {
        // "---" and a blank or the end; read on when the head cuts it.
        if (n - i < 4 && offset + static_cast<std::int64_t>(n) < input.size) break;
        // Three bytes left means the file ends right after the dashes, as a dash cut off by the
        // block has already left the loop.
        const std::size_t left = n - i;
        if (left >= 3 && head[i + 1] == '-' && head[i + 2] == '-' && (left == 3 || blank(head[i + 3])))
          return RecordFormat::clang_yaml;
      }
      return RecordFormat::gcc_text;
    }
    // Here i is n after a block of blanks, or the place of a dash too near the end to judge. With
    // n 65536 and a dash at 65534, the next read begins at that dash, and line_start is still
    // true.
    offset += static_cast<std::int64_t>(i);
  }
}

}  // namespace

RecordRead read_record(const std::string& path, WorkerPool& pool, const RecordOptions& options) {
  RecordRead read;
  RecordInput input;
  input.name = path;
  platform::FileInfo info;
  int err = 0;
  input.fd = platform::open_regular(path.c_str(), &info, err);
  if (input.fd < 0) {
    read.error = input.error(platform::describe_error(err));
    return read;
  }
  input.size = info.size;
  const RecordFormat format = detect(input, read.error);
  if (!read.error) {
    read.remarks.set_format(format);
    switch (format) {
      case RecordFormat::none: break;
      case RecordFormat::clang_yaml: read.error = read_yaml_record(input, pool, options, read.remarks); break;
      case RecordFormat::gcc_json: read.error = read_json_record(input, false, pool, read.remarks); break;
      case RecordFormat::gcc_json_gz: read.error = read_json_record(input, true, pool, read.remarks); break;
      case RecordFormat::gcc_text: read.error = read_text_record(input, read.remarks); break;
    }
  }
  platform::close_fd(input.fd);
  // Remarks stored before the error are dropped first, so finish works on an empty set.
  if (read.error) read.remarks.clear();
  read.remarks.finish();
  return read;
}

}  // namespace weavasm
