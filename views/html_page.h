// --html: the listing, or a comparison, as one self-contained page.
//
// The page is views/page.html (embedded at build time) with its data, one
// JSON object in a script element that is not run, and a
// Content-Security-Policy that lets only the page's own script and style
// run (by their hashes). Every listing and source text is in JSON strings
// whose '<' is escaped, so no text can end the element or be taken as
// markup; the script shows texts as text nodes only.
//
// The data of a listing:
//   {"title","mode":"listing","lines":[...],"kinds":"...",
//    "runs":[first,last,key,...],"keys":[[file,line],...],
//    "files":[{"name","lines":[...]}],"functions":[[name,first,last,insns],...]}
// `lines` are the listing's, line for line (carriage returns dropped);
// `kinds` a letter per line: i shown always, d a directive, u an unused
// label, c a comment or blank line (what --view drops, and the page's
// filters hide); `runs` give the instructions of each source line (`keys`,
// by `files` and line); lines count from 0. The data of a comparison has
// "mode":"diff" and `rows` instead of `lines` and `kinds`: ["@", text] a
// function's heading, [" ", old, new] the same instruction, ["!", old, new]
// a changed pair (compare/function_diff.h: the k-th deletion and insertion
// of one source line's group of changes, which the text shows under one
// heading), ["-", old, null] and ["+", null, new]; the rows of every pair,
// whole, in the order of the comparison.
//
// Thread contract: one thread.
#ifndef WEAVASM_VIEWS_HTML_PAGE_H
#define WEAVASM_VIEWS_HTML_PAGE_H

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "compare/function_diff.h"
#include "functions/listing_model.h"
#include "functions/remark_places.h"
#include "index/source_table.h"
#include "io/listing_file.h"
#include "io/output_file.h"
#include "views/text_out.h"

namespace weavasm {

/// Writes the page around the data `write_data` writes (the members of the
/// JSON object, without its braces).
void write_page(OutputFile& out, const std::function<void(TextOut&)>& write_data);

/// The page of a listing (its model with every instruction's line, its
/// sources read); with `remarks`, the compiler's remarks in its data
/// (views/remark_views.h).
void write_listing_page(const ListingFile& listing, const ListingModel& model, const DirectiveIndex& index,
                        OutputFile& out, const RemarkPlaces* remarks = nullptr);

/// A comparison's rows, gathered pair by pair.
class DiffPage {
 public:
  /// `newer_file`: a record of the newer side for each shared file key.
  explicit DiffPage(const std::vector<const SourceFile*>& newer_file) : newer_file_(newer_file) {}

  /// A pair's rows, made on any thread into `rows` and `row_keys` (the
  /// shared key of each row, or none), and then added in order.
  struct Piece {
    std::string rows;  // JSON arrays, each followed by a comma
    std::vector<SharedKey> row_keys;
    std::string name;
    std::uint32_t insns = 0;
  };
  static void make(const FunctionPair& pair, const FunctionCode& older, const FunctionCode& newer,
                   const std::vector<Edit>& edits, bool demangle, Piece& piece);
  void add(const Piece& piece);
  /// A changed remark of source line `key`, shown in the page's source
  /// gutter (its text, "-remark: ..." or "+remark: ...").
  void add_remark(const SharedKey& key, std::string text) { remarks_.emplace_back(key, std::move(text)); }

  void write(const std::string& title, OutputFile& out) const;

 private:
  const std::vector<const SourceFile*>& newer_file_;
  std::string rows_;
  std::vector<SharedKey> row_keys_;
  struct Heading {
    std::string name;
    std::size_t first, last;
    std::uint32_t insns;
  };
  std::vector<Heading> functions_;
  std::vector<std::pair<SharedKey, std::string>> remarks_;
};

}  // namespace weavasm

#endif
