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
//    "files":[{"name","lines":[...]}],"main":file,
//    "functions":[[name,first,last,insns(,mangled)],...],
//    "symbols":{"mangled":"demangled",...}(,"numbers":[[row,line],...])}
// `lines` are the listing's, line for line (carriage returns dropped);
// `kinds` a letter per line: i shown always, d a directive, u an unused
// label, c a comment or blank line (what --view drops, and the page's
// filters hide); `runs` give the instructions of each source line (`keys`,
// by `files` and line); lines count from 0. `main` is the file that was
// compiled (-1: not known), which the page shows first; a function's
// `mangled` name is there when it is not its name; `symbols` demangles the
// C++ names the lines use (for the page's switch between the two). A page
// of chosen functions (--function) has their lines and their data's only,
// and `numbers`: at row `row` the listing's line `line` (counted from 1),
// and the rows after it the lines after it, to the next pair. The data of a
// comparison has
// "mode":"diff" and `rows` instead of `lines` and `kinds`: ["@", text] a
// function's heading, [" ", old, new] the same instruction, ["!", old, new]
// a changed pair (compare/function_diff.h: the k-th deletion and insertion
// of one source line's group of changes, which the text shows under one
// heading), ["-", old, null] and ["+", null, new]; the rows of every pair,
// whole, in the order of the comparison; and `symbols` for their texts.
//
// Thread contract: one thread.
#ifndef WEAVASM_VIEWS_HTML_PAGE_H
#define WEAVASM_VIEWS_HTML_PAGE_H

#include <cstdint>
#include <functional>
#include <string>
#include <set>
#include <utility>
#include <vector>

#include "compare/function_diff.h"
#include "functions/listing_model.h"
#include "functions/selection.h"
#include "functions/remark_places.h"
#include "index/source_table.h"
#include "io/listing_file.h"
#include "io/output_file.h"
#include "views/line_pieces.h"
#include "views/text_out.h"

namespace weavasm {

class WorkerPool;

/// Writes the page around the data `write_data` writes (the members of the
/// JSON object, without its braces).
void write_page(OutputFile& out, const std::function<void(TextOut&)>& write_data);

/// What a page of chosen functions shows (--html with --function).
struct PageSelection {
  std::vector<LineRange> ranges;       // their lines and their data's, in listing order
  std::vector<std::size_t> functions;  // their positions in the model
};

/// The page of a listing (its model with every instruction's line, its
/// sources read), or of the selection's part of it; with `remarks`, the
/// compiler's remarks in its data (views/remark_views.h); with a pool, its
/// rows in pieces on the pool's threads (views/line_pieces.h).
void write_listing_page(const ListingFile& listing, const ListingModel& model, const DirectiveIndex& index,
                        OutputFile& out, const PageSelection* selection = nullptr,
                        const RemarkPlaces* remarks = nullptr, WorkerPool* pool = nullptr,
                        const PieceSizes& sizes = PieceSizes());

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
    std::vector<std::string> symbols;  // the mangled names its rows use
  };
  static void make(const FunctionPair& pair, const FunctionCode& older, const FunctionCode& newer,
                   const std::vector<Edit>& edits, bool demangle, Piece& piece);
  void add(const Piece& piece);
  /// A changed remark of source line `key`, shown in the page's source
  /// gutter (its text, "-remark: ..." or "+remark: ...").
  void add_remark(const SharedKey& key, std::string text) { remarks_.emplace_back(key, std::move(text)); }

  /// `newer_listing`: the newer listing's name, whose stem tells the
  /// compiled file.
  void write(const std::string& title, OutputFile& out, const std::string& newer_listing = std::string()) const;

 private:
  const std::vector<const SourceFile*>& newer_file_;
  std::string rows_;
  std::vector<SharedKey> row_keys_;
  std::set<std::string> symbols_;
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
