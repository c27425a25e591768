// A compile database (compile_commands.json, as CMake, Meson and Bear
// write it, in the convention of clang's tools): each entry a source, the
// directory its compile runs in, and its command, as "arguments" (a list of
// words) or "command" (one string, split as a POSIX shell splits words);
// "file" and "output" relative to "directory" unless whole. A file may have
// several entries; the first is taken.
//
// A header has no entry of its own: it is compiled through one entry that
// includes it, found (in this order) from the dependency lists of earlier
// listing compiles (the listing cache keeps them), else a source of the
// same name stem beside it (foo.h: foo.c, foo.cc, ...), else by running
// the entries' compiles with -M, nearest directories first, until one
// lists it.
//
// The JSON is read with RapidJSON, in place: a database of 100 MB is read
// in well under a second.
//
// Thread contract: one thread.
#ifndef WEAVASM_COMPILER_COMPILE_DATABASE_H
#define WEAVASM_COMPILER_COMPILE_DATABASE_H

#include <functional>
#include <string>
#include <vector>

namespace weavasm {

struct CompileEntry {
  /// Whole and lexically normal.
  std::string directory;
  std::string file;
  /// "output", whole; empty when the entry gives none.
  std::string output;
  /// "arguments", or "command" as written (split when first asked for:
  /// a large database has many entries, and one is compiled).
  std::vector<std::string> arguments;
  std::string command_line;

  /// The compiler and its arguments.
  const std::vector<std::string>& words() const;

 private:
  mutable std::vector<std::string> split_;
};

/// The words of a "command" string: split at blanks outside quotes; '...'
/// quotes everything, "..." all but \\, \", \$ and \` (which stand for the
/// character), and a backslash elsewhere takes the next character as it
/// is.
std::vector<std::string> command_words(const std::string& command);

/// `path` made whole against `base` (when relative) and lexically normal.
std::string whole_path(const std::string& path, const std::string& base);

/// The database file `-p DIR` names: DIR itself when it is a file, else
/// DIR/compile_commands.json.
std::string database_in(const std::string& dir);

/// Whether `name` is a source of a compiled language, by its extension
/// (as the launcher tells them): anything else is taken for a header.
bool is_compiled_source(const std::string& name);

class CompileDatabase {
 public:
  /// Reads the database `name`, whose relative names are relative to
  /// `cwd`. Throws Failure(name, why) when it cannot be read or is not a
  /// database (the JSON's error and its offset; an entry without
  /// "directory", "file" or a command).
  void read(const std::string& name, const std::string& cwd);

  const std::vector<CompileEntry>& entries() const { return entries_; }

  /// The entries of the whole, normal `file` (by name, else by the file
  /// each names once links are followed), in database order.
  std::vector<const CompileEntry*> entries_of(const std::string& file) const;

  /// For a header: the entries whose sources have its name stem, those in
  /// its own directory first.
  std::vector<const CompileEntry*> same_stem(const std::string& header) const;

  /// Every entry, those in directories nearest the header's first (the
  /// longest part of the path in common).
  std::vector<const CompileEntry*> nearest(const std::string& header) const;

 private:
  std::vector<CompileEntry> entries_;
};

/// The dependency file's prerequisites (make's syntax, as gcc's -M and -MD
/// write it: "target: a b", lines continued by a backslash at their end,
/// "\ " an escaped blank, "$$" a '$'), each made whole against `directory`.
std::vector<std::string> dependency_list(const std::string& text, const std::string& directory);

/// The command that writes `entry`'s dependency list (-M) to `file`
/// instead of compiling (for a header's entry, found by running them).
std::vector<std::string> dependency_command(const CompileEntry& entry, const std::string& file);

/// The command's own dependency file, where it writes one (-MF FILE, or
/// -MD beside the object): whole; empty when none.
std::string build_dependency_file(const CompileEntry& entry);

/// The object the entry compiles to, whole ("output", else -o's, else
/// the source's stem with .o); empty when it is no compile to an object.
std::string object_of(const CompileEntry& entry);

/// A response file named in `entry`'s command, read relative to its
/// directory.
std::function<bool(const std::string&, std::string&)> response_files_of(const CompileEntry& entry);

}  // namespace weavasm

#endif
