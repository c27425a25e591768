// Pass 1: the directive scanner.
//
// Reads the input listing from its first line to its end, numbering every
// physical line (empty ones too, exactly as pass 2 counts them), and records
// the debug-line directives:
// - `.file N "name"` checks that the named source file can be read and
//   appends a SourceFile;
// - `.loc F L ...` appends a LocMark when F names a known, real source file.
// A malformed directive costs one diagnostic line and is otherwise ignored;
// the scan never stops before the end of the input. It writes nothing to the
// output listing and reads nothing from the source files.
//
// With ScanOptions::dwarf5 the directives are read as current assemblers
// read them: a directive's name ends at white space; `.file 0 "DIR" "NAME"`
// gives the compilation directory and the primary source; `.file N "DIR"
// "NAME" [md5 0xHEX]` names DIR/NAME; names are decoded as GNU as decodes
// them; `.loc F 0` (code of no line) is passed over in silence; directive
// lines are read whole, however long.
#ifndef WEAVASM_INDEX_DIRECTIVE_SCANNER_H
#define WEAVASM_INDEX_DIRECTIVE_SCANNER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/scan_progress.h"
#include "index/source_lookup.h"
#include "index/source_table.h"
#include "io/diagnostics.h"
#include "io/line_cursor.h"
#include "io/listing_reader.h"

namespace weavasm {

struct ScanOptions {
  bool dwarf5 = false;
  /// Also record C++ labels (`_Z...:` at the start of a line) with their
  /// demangled names.
  bool demangle = false;
  /// Where sources are looked for besides their names (the compilation
  /// directory is learnt from the listing).
  SourceLookup lookup;
  /// The file the output will replace: a `.file` line that names it is
  /// noted in the index.
  platform::FileId output;
};

/// What a listing line is, as far as pass 1 cares.
enum class Directive { none, file, loc, label };

/// Classifies the text of a line as the line reader delivers it, [text, end)
/// (a NUL also ends it): the directive it begins with after white space, if
/// any, and where that directive's operand starts (for a label: its ':').
Directive classify_directive(const char* text, const char* end, const char*& operand, const ScanOptions& options);

/// Where a line's text is: in memory, [p, e) (carriage returns in it are
/// dropped as it is read), or for a line longer than pass 1 holds in memory,
/// in the listing file, the line that begins at `start` of `fd`.
struct LineText {
  const char* p = nullptr;
  const char* e = nullptr;
  int fd = -1;
  std::int64_t start = 0;
  LineText() = default;
  LineText(const char* p_, const char* e_) : p(p_), e(e_) {}
  LineCursor open() const { return fd >= 0 ? LineCursor(fd, start) : LineCursor(p, e); }
};

/// Pass 1's rules, one line at a time.
class LineScanner {
 public:
  LineScanner(DirectiveIndex& index, Diagnostics& diag, const ScanOptions& options);

  /// Examines a line as read: [text, text + len), carriage returns dropped,
  /// cut at line_limit characters (but in dwarf5 mode a directive line is
  /// whole); a NUL ends it. `line_no` is its number and `line_end` the input
  /// offset just past it.
  void scan_line(const char* text, std::size_t len, std::uint32_t line_no, std::int64_t line_end);

  /// A dwarf5 line longer than line_limit, read whole from `line`; `head`
  /// is its text as line_buf holds it (what the directive is, is decided on
  /// that, as for any line).
  void scan_whole_line(const LineText& line, const char* head, std::size_t head_len, std::uint32_t line_no,
                       std::int64_t line_end);

  /// A `.loc` line's operand [operand, end) taken where it stands: records
  /// the mark, or returns why it is refused (null: recorded or passed over).
  const char* take_loc(const char* operand, const char* end, std::uint32_t line_no, std::int64_t line_end);

  /// One diagnostic line: the line's text up to a NUL, between quotes, and
  /// `after` them.
  void report(std::uint32_t line_no, const char* directive, const char* reason, const LineText& text,
              std::string_view after = std::string_view());
  void report(std::uint32_t line_no, const char* directive, const char* reason, const char* text, std::size_t len);

 private:
  /// What a `.file` line says, once its names are read.
  struct FileDirective {
    bool has_number = false;
    std::uint32_t number = 0;
    std::string dir;  // empty when the directive gives none
    std::string name;
    std::string shown;  // as blocks and messages name the file
    bool has_md5 = false;
    Md5Digest md5{};
    bool too_long = false;  // a name longer than any system opens
  };
  /// The last source looked for, and what was found.
  struct LookupMemo {
    bool valid = false;
    SourceName name;
    bool found = false;
    std::string path;
    platform::FileInfo info;
  };

  void scan_file(const char* text, const char* end, const char* operand, std::uint32_t line_no);
  void scan_file_dwarf5(const LineText& line, std::size_t operand_at, std::uint32_t line_no);
  void take_file(const FileDirective& d, const LineText& text, std::uint32_t line_no);
  const char* take_loc_numbers(int numbers, std::uint32_t file_number, std::uint32_t src_line, std::uint32_t line_no,
                               std::int64_t line_end);
  void scan_label(const char* text, const char* colon, std::int64_t line_end);

  DirectiveIndex& index_;
  Diagnostics& diag_;
  const ScanOptions options_;
  std::string comp_dir_;  // learnt from the listing
  LookupMemo memo_;
  std::uint32_t highest_src_line_ = 0;
};

/// Scans `fin` (at its start) to its end. `line_buf` holds line_limit + 1
/// characters. Diagnostics go to `diag`. With `progress`, what is complete
/// is published after each block (the caller says when it is over).
void scan_directives(ListingReader& fin, char* line_buf, DirectiveIndex& index, Diagnostics& diag,
                     const ScanOptions& options = ScanOptions{}, ScanProgress* progress = nullptr);

}  // namespace weavasm

#endif
