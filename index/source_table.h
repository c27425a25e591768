// The directive index: what the first pass learns from the listing.
//
// `source_files` holds one SourceFile per file number, made by the first
// accepted `.file` line with that number (later ones with the same number
// are checked and reported like any other, but the earliest decides, so
// they are not kept: memory grows with the numbers, not the lines). Each
// record that is not built-in names a Source: one per distinct file, shared
// by every number that names it, read once. `loc_marks` holds one LocMark
// per accepted `.loc` line, in input order. Only the directive scanner's
// rules append, on one thread; no record is removed or reordered, and
// references to records stay valid for the whole run. Once the listing is
// scanned the index is only read, by any number of threads.
#ifndef WEAVASM_INDEX_SOURCE_TABLE_H
#define WEAVASM_INDEX_SOURCE_TABLE_H

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "index/counted_list.h"
#include "io/md5.h"
#include "io/source_text.h"

namespace weavasm {

/// Byte offsets at which consecutive source lines begin, from line 1.
using LineOffsets = std::vector<std::int64_t>;

/// One distinct source file: where it was found, and its text.
struct Source {
  /// Where the file was found (see SourceLookup).
  std::string path;
  /// Its text, attached by pass 1 and read once the listing is scanned.
  SourceText fi;
  /// Element k is the offset in fi's text of line k + 1: every line, once
  /// the text is indexed (see source/line_offsets.h).
  LineOffsets line_offsets;
  /// Whether a mark refers to the file, so that it is read.
  bool referenced = false;
  /// Whether its text is to be left in its file, where only its marks'
  /// windows are shown (a source too large to hold: see leave_in_files).
  bool left_in_file = false;
  /// What reading it threw, kept for its turn among the sources' messages.
  std::exception_ptr read_error;
};

/// The first accepted `.file` directive of a file number.
struct SourceFile {
  /// The file number the directive gave; never 0 without --dwarf5.
  std::uint32_t number = 0;
  /// The file's name as the directive gives it (shown in blocks and
  /// messages): the text between its quotes, as written; in dwarf5 mode
  /// decoded, and DIR/NAME for a directive with a directory.
  std::string name;
  /// The name two builds give the same file (see source_key), for comparing
  /// listings.
  std::string key;
  /// The full name F (source_lookup.h), lexically normal: what an
  /// optimisation record names the file by, where it gives a whole path.
  std::string full;
  /// True for a name that is not a file ("<built-in>"; in dwarf5 mode also
  /// "<stdin>" and "<command-line>"): no source, never referenced.
  bool is_builtin = false;
  /// The file, for every record that is not built-in (where sources were
  /// looked for, and found: see ScanOptions::look_up_sources and
  /// record_missing_sources).
  Source* source = nullptr;
  /// The smallest line any mark refers to, 0 if none does or there is no
  /// source (nothing of it is read).
  std::uint32_t first_src_line = 0;
  /// The MD5 the listing records for the file, to be checked.
  bool check_md5 = false;
  Md5Digest md5{};
};

/// One accepted `.loc` directive. Listings hold millions of these, so the
/// record is packed into 16 bytes.
struct LocMark {
  LocMark(std::uint64_t line_, std::uint32_t file_index_, std::uint32_t src_line_, bool backward_)
      : file_index(file_index_), src_line(src_line_), line_low(static_cast<std::uint32_t>(line_)),
        line_high(static_cast<std::uint16_t>(line_ >> 32)), backward(backward_) {}

  /// The position in `source_files` of the record the file number named,
  /// resolved once, when the mark was made.
  std::uint32_t file_index;
  /// The referenced source line; at least 1.
  std::uint32_t src_line;
  /// The number of the `.loc` line in the listing, counted from 1 (48 bits:
  /// a listing of 2^48 lines would have to be larger than any file).
  std::uint32_t line_low;
  std::uint16_t line_high;
  /// True when src_line is not above every src_line of the marks before it.
  bool backward;

  std::uint64_t line() const { return (std::uint64_t{line_high} << 32) | line_low; }
  /// The line's number as messages print it: 32 bits, as pass 1 counts.
  std::uint32_t asm_line() const { return line_low; }
};
static_assert(sizeof(LocMark) <= 16, "a mark costs 16 bytes at most");

/// The program's table of source files: a record per number, in the order
/// their first `.file` lines came, looked up by number in O(1), and the
/// distinct files they name.
class SourceTable {
 public:
  /// Makes room in the process's descriptor table for the descriptors it
  /// may keep: make the table before any thread is started.
  SourceTable();

  /// Whether a number has a record (built-in or not) already.
  bool has_record(std::uint32_t number) const {
    const std::uint32_t v = lookup(number);
    return v != 0 && v != missing_mark;
  }

  /// Appends the record of a number that has none.
  SourceFile& append(std::uint32_t number, std::string name, bool is_builtin);

  /// The source for a file found at `path` as `info`, with `fd` open on it
  /// (owned from now on): the one already made for that file, or a new one.
  /// Descriptors are kept open while the process has room for them (what
  /// was free when the table was made, less a few), so the text read later
  /// is the file found now; beyond that the file is opened again when read. `name` is what a
  /// failure to read it names.
  Source& add_source(const std::string& path, const std::string& name, int fd, const platform::FileInfo& info);

  /// The source already made for the file `id`, or null.
  Source* find_source(const platform::FileId& id);

  /// The position of the record with `number`, or not_found when there is
  /// none or it is built-in.
  static constexpr std::size_t not_found = static_cast<std::size_t>(-1);
  std::size_t find_source_file(std::uint32_t number) const;

  /// Numbers whose `.file` line named a source that was not found (dwarf5
  /// mode) and that have no record: their `.loc` lines are passed over in
  /// silence.
  void mark_missing(std::uint32_t number);
  bool is_missing(std::uint32_t number) const { return lookup(number) == missing_mark; }
  /// Whether a number names a built-in record.
  bool is_builtin(std::uint32_t number) const { return lookup(number) == builtin_mark; }

  /// Descriptors add_source may still keep.
  std::size_t descriptors_left() const { return descriptor_budget_ - descriptors_kept_; }
  /// Counts `n` descriptors held elsewhere as kept (at most those left),
  /// until they are given back.
  void set_aside(std::size_t n) { descriptors_kept_ += n; }
  void give_back(std::size_t n) { descriptors_kept_ -= n; }

  std::size_t item_count() const { return records_.item_count(); }
  SourceFile& operator[](std::size_t i) { return records_[i]; }
  const SourceFile& operator[](std::size_t i) const { return records_[i]; }

  std::size_t source_count() const { return sources_.item_count(); }
  Source& source(std::size_t i) { return sources_[i]; }
  const Source& source(std::size_t i) const { return sources_[i]; }

 private:
  // number -> index + 1, or a mark; 0: nothing known.
  static constexpr std::uint32_t builtin_mark = static_cast<std::uint32_t>(-1);
  static constexpr std::uint32_t missing_mark = static_cast<std::uint32_t>(-2);
  std::uint32_t lookup(std::uint32_t number) const;
  void set(std::uint32_t number, std::uint32_t value);

  CountedList<SourceFile, 64> records_;
  CountedList<Source, 64> sources_;
  struct IdHash {
    std::size_t operator()(const platform::FileId& id) const {
      return std::hash<std::uint64_t>()(id.ino * 0x9e3779b97f4a7c15ULL ^ id.dev);
    }
  };
  std::unordered_map<platform::FileId, std::size_t, IdHash> by_file_;
  std::size_t descriptors_kept_ = 0;
  std::size_t descriptor_budget_ = 0;
  // A plain array for the small numbers compilers give (looked up once per
  // `.loc`), a map for the rest.
  static constexpr std::uint32_t dense_limit = 1u << 20;
  std::vector<std::uint32_t> dense_;
  std::unordered_map<std::uint32_t, std::uint32_t> sparse_;
};

/// A C++ label line, for --demangle: the comment that follows it.
struct LabelMark {
  /// The label's line, counted from 1.
  std::uint64_t line;
  std::string demangled;
};

/// A file number whose first `.file` line named a source that was not
/// found: no record, but the map for editors lists it.
struct MissingFile {
  std::uint32_t number;
  std::string name;
};

/// Everything pass 1 records, for the rest of the run.
struct DirectiveIndex {
  SourceTable source_files;
  CountedList<LocMark, 65536> loc_marks;
  /// In input order; only with --demangle.
  CountedList<LabelMark, 256> labels;
  /// In input order, each number once.
  std::vector<MissingFile> missing_files;
  /// Which of the files the outputs will replace (ScanOptions::outputs, by
  /// position) a `.file` line named.
  std::vector<bool> named_outputs;
  /// Read without --dwarf5: whether a `.file` line has a form that only
  /// --dwarf5 reads (file 0, a directory and a name, an md5).
  bool dwarf5_forms = false;
};

/// Whether mark `i` names the file and line of the mark before it (the
/// marks --no-repeat leaves without a block).
inline bool repeats_previous_mark(const DirectiveIndex& index, std::size_t i) {
  if (i == 0) return false;
  const LocMark& a = index.loc_marks[i - 1];
  const LocMark& b = index.loc_marks[i];
  return a.file_index == b.file_index && a.src_line == b.src_line;
}

}  // namespace weavasm

#endif
