// Colour in the text views, for a person at a terminal (--color): the few
// styles they use, as escapes of the eight basic colours and bold, which
// dark and light terminals both show legibly (git's defaults are made of
// the same). Each styled piece ends with the reset before its line feed, so
// that a pager or grep sees every line whole.
//
//   source     green        a source line: the view's "# FILE:LINE: TEXT",
//                           a selection's "#; " block
//   source_hit bold green   the line a block is about ("#;  0; ")
//   label      bold         a label
//   mnemonic   cyan         an instruction's mnemonic (and its prefix)
//   comment    magenta      a comment
//   hunk       cyan         a comparison's "@@ NAME @@" line, as git's
//   heading    bold         a comparison's source line, a table's heading
//   removed    red          "-" lines, a smaller size
//   added      green        "+" lines, a larger size
//
// Thread contract: the functions may run on any thread; a StyledLines is
// used by one.
#ifndef WEAVASM_VIEWS_TEXT_STYLE_H
#define WEAVASM_VIEWS_TEXT_STYLE_H

#include <cstddef>
#include <string>
#include <string_view>

#include "asm/dialect.h"
#include "io/output_file.h"

namespace weavasm {

enum class Style : unsigned char { source, source_hit, label, mnemonic, comment, hunk, heading, removed, added };

/// The escape that begins `style`; style_end ends any.
std::string_view style_start(Style style);
constexpr std::string_view style_end = "\033[m";

/// Appends `text` in `style`: the escapes around it, when `text` is not
/// empty.
void append_styled(std::string& out, Style style, std::string_view text);

/// Appends the assembler line `line` (no line feed) of `dialect` with its
/// label, its mnemonic and its comment styled; directives and operands stay
/// plain.
void append_asm_line(std::string& out, const Dialect& dialect, std::string_view line);

/// Appends a line of an annotated listing: a block's line ("#; ") as a
/// source line, any other as assembler.
void append_annotated_line(std::string& out, const Dialect& dialect, std::string_view line);

/// Text put in pieces cut anywhere, written to `out` line by line, each
/// line styled as an annotated listing's. A line longer than a screenful
/// of them is written as it is (it would only be held in memory for its
/// colour).
class StyledLines {
 public:
  StyledLines(OutputFile& out, const Dialect& dialect) : out_(out), dialect_(dialect) {}
  void put(const char* p, std::size_t n);
  /// Writes a last line without its line feed.
  void finish();

 private:
  void emit(std::string_view line);

  OutputFile& out_;
  const Dialect& dialect_;
  std::string line_;      // the line under way
  bool passing_ = false;  // a long line, written as it is to its end
  std::string styled_;
};

}  // namespace weavasm

#endif
