// Pass 1's rules: what a listing line is, and what each directive line
// does to the directive index.
//
// Every physical line is numbered (empty ones too, exactly as the copy
// counts them). The debug-line directives are recorded:
// - `.file N "name"` finds the named source file and, for the first line
//   with that number, appends a SourceFile;
// - `.loc F L ...` appends a LocMark when F names a known, real source file.
// A malformed directive costs one diagnostic line and is otherwise ignored.
// The rules write nothing to the output listing and read nothing from the
// source files.
//
// With ScanOptions::dwarf5 the directives are read as current assemblers
// read them: a directive's name ends at white space; `.file 0 "DIR" "NAME"`
// gives the compilation directory and the primary source; `.file N "DIR"
// "NAME" [md5 0xHEX]` names DIR/NAME; names are decoded as GNU as decodes
// them; `.loc F 0` (code of no line) is passed over in silence; directive
// lines are read whole, however long. A listing without `.file 0` (clang's
// DWARF 4) names no compilation directory: there the absolute DIR of the
// first `.file N "DIR" "NAME"` whose relative NAME ends in the unit's name
// (the `.file "NAME"` line without a number) stands for it, from that line
// on.
//
// Thread contract: classify_directive may be called from any thread; a
// LineScanner is used by one thread, in the order of the lines, and only its
// options (fixed for its life) are read from others meanwhile.
#ifndef WEAVASM_INDEX_DIRECTIVE_SCANNER_H
#define WEAVASM_INDEX_DIRECTIVE_SCANNER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "index/lookups_ahead.h"
#include "index/source_lookup.h"
#include "index/source_table.h"
#include "io/diagnostics.h"
#include "io/line_cursor.h"

namespace weavasm {

struct ScanOptions {
  bool dwarf5 = false;
  /// Also record C++ labels (`_Z...:` at the start of a line) with their
  /// demangled names.
  bool demangle = false;
  /// Where sources are looked for besides their names (the compilation
  /// directory is learnt from the listing).
  SourceLookup lookup;
  /// The files the run's outputs will replace: a `.file` line that names
  /// one is recorded (DirectiveIndex::named_outputs, by position).
  std::vector<platform::FileId> outputs;
  /// False: no source is looked for; every `.file` line that names a file
  /// makes a record without a source, whose marks are kept (the older side
  /// of a comparison needs its lines, not their text).
  bool look_up_sources = true;
  /// True: a source that is not found is still reported, and its `.file`
  /// line makes a record without a source, whose marks are kept (the newer
  /// side of a comparison: its lines come from the `.loc` lines, found or
  /// not).
  bool record_missing_sources = false;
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

/// Pass 1's rules, one line at a time, in the order of the lines.
class LineScanner {
 public:
  LineScanner(DirectiveIndex& index, Diagnostics& diag, const ScanOptions& options);

  const ScanOptions& options() const { return options_; }

  /// Examines a line as read: [text, text + len), carriage returns dropped,
  /// cut at line_limit characters (but in dwarf5 mode a directive line is
  /// whole); a NUL ends it. `line` is its number, counted from 1.
  void scan_line(const char* text, std::size_t len, std::uint64_t line);

  /// A dwarf5 line longer than line_limit, read whole from `line_text`;
  /// `head` is its text as line_buf holds it (what the directive is, is
  /// decided on that, as for any line).
  void scan_whole_line(const LineText& line_text, const char* head, std::size_t head_len, std::uint64_t line);

  /// A `.loc` line whose numbers are read (`numbers` of them, 0 to 2):
  /// records the mark, or returns why it is refused (null: recorded or
  /// passed over).
  const char* take_loc(int numbers, std::uint32_t file_number, std::uint32_t src_line, std::uint64_t line);

  /// How many sources may be looked up ahead (LookupsAhead), each holding
  /// a descriptor until its `.file` line takes it: none where the rules
  /// decide the names (dwarf5) or look up nothing.
  std::size_t lookups_ahead_room() const {
    return options_.dwarf5 || !options_.look_up_sources ? 0 : index_.source_files.descriptors_left();
  }
  /// Answers a `.file` line takes before it looks up its source; null for
  /// none. Kept until it is set again.
  void look_ahead(LookupsAhead* ahead) { ahead_ = ahead; }
  /// The descriptors answers hold, out of those lookups_ahead_room gave,
  /// while they are held: the records keep that many fewer.
  void set_aside_descriptors(std::size_t n) { index_.source_files.set_aside(n); }
  void give_back_descriptors(std::size_t n) { index_.source_files.give_back(n); }

  /// Once every line is scanned: each record's smallest referenced line,
  /// and which sources are referenced, into the index.
  void finish();

  /// One diagnostic line: the line's text up to a NUL, between quotes, and
  /// `after` them.
  void report(std::uint64_t line, const char* directive, const char* reason, const LineText& text,
              std::string_view after = std::string_view());
  void report(std::uint64_t line, const char* directive, const char* reason, const char* text, std::size_t len);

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

  void scan_file(const char* text, const char* end, const char* operand, std::uint64_t line);
  void scan_file_dwarf5(const LineText& text, std::size_t operand_at, std::uint64_t line);
  void take_file(const FileDirective& d, const LineText& text, std::uint64_t line);
  /// The record of `d`, for the source named `name`.
  SourceFile& add_record(const FileDirective& d, const SourceName& name);
  void scan_label(const char* text, const char* colon, std::uint64_t line);
  bool names_unit(const std::string& dir, const std::string& name) const;

  DirectiveIndex& index_;
  Diagnostics& diag_;
  const ScanOptions options_;
  std::string comp_dir_;  // learnt from the listing
  bool comp_dir_given_ = false;  // by a `.file 0` line
  std::string unit_name_;  // of the first `.file "NAME"` line
  LookupMemo memo_;
  LookupsAhead* ahead_ = nullptr;
  std::uint32_t highest_src_line_ = 0;
  // Each record's smallest referenced line so far, 0 for none: apart from
  // the records, where a mark's update costs no more than the mark.
  std::vector<std::uint32_t> first_lines_;
  std::unordered_set<std::uint32_t> missing_seen_;  // numbers in index_.missing_files
};

}  // namespace weavasm

#endif
