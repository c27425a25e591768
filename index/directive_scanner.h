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

/// Decodes the quoted string whose opening quote is at `p`, as GNU as does:
/// \\ \" \b \f \n \r \t, octal \NNN and \xHH... (as many hex digits as
/// follow, the low 8 bits kept). Returns the position after the closing
/// quote, or null when the string does not end before `end`.
const char* read_quoted(const char* p, const char* end, std::string& out);

/// Pass 1's rules, one line at a time.
class LineScanner {
 public:
  LineScanner(DirectiveIndex& index, Diagnostics& diag, const ScanOptions& options);

  /// Examines a line as read: [text, text + len), carriage returns dropped,
  /// cut at line_limit characters (but in dwarf5 mode a directive line is
  /// whole); a NUL ends it. `line_no` is its number and `line_end` the input
  /// offset just past it.
  void scan_line(const char* text, std::size_t len, std::uint32_t line_no, std::int64_t line_end);

  /// A `.loc` line's operand [operand, end) taken where it stands: records
  /// the mark, or returns why it is refused (null: recorded or passed over).
  const char* take_loc(const char* operand, const char* end, std::uint32_t line_no, std::int64_t line_end);

  /// One diagnostic line: the line's text up to a NUL, between quotes, and
  /// `after` them.
  void report(std::uint32_t line_no, const char* directive, const char* reason, const char* text, std::size_t len,
              std::string_view after = std::string_view());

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
  void scan_file_dwarf5(const char* text, const char* end, const char* operand, std::uint32_t line_no);
  void take_file(const FileDirective& d, const char* text, std::size_t len, std::uint32_t line_no);
  void scan_label(const char* text, const char* colon, std::int64_t line_end);

  DirectiveIndex& index_;
  Diagnostics& diag_;
  const ScanOptions& options_;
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
