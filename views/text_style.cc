/*
 * Colours an annotated listing that arrives in pieces. StyledLines joins the pieces into lines and
 * hands each to append_annotated_line, which styles a block's line whole and passes any other to
 * append_asm_line to be split into label, mnemonic and comment. The append functions only add to a
 * string; StyledLines does the writing. finish has to follow the last put, or a last line without
 * a line feed stays in the buffer.
 */
#include "views/text_style.h"

#include <cstring>

#include "functions/listing_model.h"

namespace weavasm {

namespace {

// A line held for its colour is at most this long; a longer one is written
// as it comes.
constexpr std::size_t longest_styled = 4096;

std::size_t indentation(std::string_view s) {
  std::size_t a = 0;
  while (a < s.size() && (s[a] == ' ' || s[a] == '\t')) ++a;
  return a;
}

// `s` from `from` on: plain up to its comment, which is styled.
void append_with_comment(std::string& out, const Dialect& dialect, std::string_view s, std::size_t from) {
  const char* begin = s.data() + from;
  const char* end = s.data() + s.size();
  // A result equal to `end` leaves an empty comment, for which append_styled adds no escapes.
  const char* comment = begin < end ? dialect.comment_at(begin, end) : end;
  out.append(begin, static_cast<std::size_t>(comment - begin));
  append_styled(out, Style::comment, std::string_view(comment, static_cast<std::size_t>(end - comment)));
}

}  // namespace

std::string_view style_start(Style style) {
  switch (style) {
    case Style::source:
    case Style::added:
      return "\033[32m";
    case Style::source_hit:
      return "\033[1;32m";
    case Style::label:
    case Style::heading:
      return "\033[1m";
    case Style::mnemonic:
    case Style::hunk:
      return "\033[36m";
    case Style::comment:
      return "\033[35m";
    case Style::removed:
      return "\033[31m";
  }
  return "";
}

void append_styled(std::string& out, Style style, std::string_view text) {
  if (text.empty()) return;
  out += style_start(style);
  out += text;
  out += style_end;
}

void append_asm_line(std::string& out, const Dialect& dialect, std::string_view s) {
  std::string_view name, rest;
  const std::size_t a = indentation(s);
  // `rest` has to point into `s`: the label and directive cases subtract pointers to find where it
  // begins.
  switch (classify_line(dialect, s.data(), s.data() + s.size(), name, rest)) {
    case LineKind::blank:
      out += s;
      return;
    case LineKind::comment:
      out.append(s.data(), a);
      append_styled(out, Style::comment, s.substr(a));
      return;
    case LineKind::label: {
      // The label with its colon, then what follows it on the line.
      const std::size_t colon_end = static_cast<std::size_t>(rest.data() - s.data());
      out.append(s.data(), a);
      append_styled(out, Style::label, s.substr(a, colon_end - a));
      // What follows the label is classified afresh, so an instruction or a comment on the same
      // line gets its own style.
      append_asm_line(out, dialect, s.substr(colon_end));
      return;
    }
    case LineKind::directive: {
      const std::size_t operands = static_cast<std::size_t>(rest.data() - s.data());
      out.append(s.data(), operands);
      append_with_comment(out, dialect, s, operands);
      return;
    }
    case LineKind::instruction:
      break;
  }
  // The mnemonic, and the one after a prefix (lock, rep).
  std::size_t end = a;
  // For "lock incl (%rax)" the first round ends at 4, after the prefix, and the second runs from 5
  // to 9, so "lock incl" is styled as one piece. A prefix with only blanks after it ends the loop
  // with `end` still at the prefix, leaving the blanks uncoloured.
  for (;;) {
    const std::size_t word = end;
    while (end < s.size() && s[end] != ' ' && s[end] != '\t' && !dialect.begins_comment(s.data() + end, s.data() + s.size(), false))
      ++end;
    if (!dialect.is_prefix(s.substr(word, end - word))) break;
    const std::size_t next = end + indentation(s.substr(end));
    if (next == s.size()) break;
    end = next;
  }
  out.append(s.data(), a);
  append_styled(out, Style::mnemonic, s.substr(a, end - a));
  append_with_comment(out, dialect, s, end);
}

void append_annotated_line(std::string& out, const Dialect& dialect, std::string_view line) {
  // substr stops at the line's end, so a line shorter than the prefix simply compares unequal.
  if (line.substr(0, block_prefix.size()) != block_prefix) return append_asm_line(out, dialect, line);
  // The line a block is about: "#;  0; TEXT".
  const bool hit = line.substr(block_prefix.size(), 3) == " 0;";
  append_styled(out, hit ? Style::source_hit : Style::source, line);
}

// Each round handles the text up to the next line feed or the end of the piece. With 3000 bytes
// held and 1500 more to come, the sum of 4500 is over the limit, and both parts go out unstyled.
void StyledLines::put(const char* p, std::size_t n) {
  const char* const e = p + n;
  while (p < e) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)));
    const char* stop = nl ? nl : e;
    if (passing_) {
      out_.put(p, static_cast<std::size_t>((nl ? nl + 1 : e) - p));
    } else if (line_.size() + static_cast<std::size_t>(stop - p) > longest_styled) {
      // Too long to hold: what is held, and the rest, as they are.
      out_.put(line_.data(), line_.size());
      // Emptied so that neither the next line nor finish writes these bytes again.
      line_.clear();
      out_.put(p, static_cast<std::size_t>((nl ? nl + 1 : e) - p));
      passing_ = true;
    } else {
      line_.append(p, static_cast<std::size_t>(stop - p));
      if (nl) {
        // Emitted without its line feed, which follows separately, so the reset escape comes
        // before it.
        emit(line_);
        out_.put("\n", 1);
        line_.clear();
      }
    }
    // The line feed ends a long line, and styling starts again with the next one.
    if (nl) passing_ = false;
    p = nl ? nl + 1 : e;
  }
}

void StyledLines::finish() {
  // A long line under way has nothing held here, since put has already written it.
  if (!line_.empty()) emit(line_);
  line_.clear();
}

void StyledLines::emit(std::string_view line) {
  styled_.clear();
  append_annotated_line(styled_, dialect_, line);
  out_.put(styled_.data(), styled_.size());
}

}  // namespace weavasm
