/*
 * Turns a run's arguments into an Options and a Request saying what to do with it, and writes the
 * help, usage and version texts. Parsing sets aside a launched compiler's command, has getopt_long
 * walk the rest, and stores each value as it is read, refusing a malformed one at once. Options
 * that clash are looked for after that walk, since they may come in either order. The tables of
 * kinds and dialects feed the parser, its messages and the help alike, so a name is spelt the same
 * in all three. getopt keeps its position in globals, so two parses must not run at the same time.
 */
#include "driver/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "asm/dialect.h"
#include "compiler/listing_cache.h"
#include "functions/function_pattern.h"
#include "views/at_query.h"
#include "remarks/remark_filter.h"
#include "views/reports.h"

namespace weavasm {

namespace {

// Shared by refuse() and show_diff_usage(), and ends in a newline because both write it as the
// last thing.
const char* const try_help = "Try 'weavasm --help' for more information.\n";

// Codes for the options without a one-letter form. They start at 256, above the value of any
// character, so that in the parser's switch none can be mistaken for a short option's letter such
// as 'o' or 'C'.
enum LongOnly : int {
  opt_dwarf5 = 256,
  opt_source_dir,
  opt_prefix,
  opt_prefix_strip,
  opt_no_repeat,
  opt_context,
  opt_function,
  opt_list_functions,
  opt_summary,
  opt_json,
  opt_sort,
  opt_no_demangle,
  opt_top,
  opt_view,
  opt_keep,
  opt_diff,
  opt_diff_stat,
  opt_diff_ignore,
  opt_html,
  opt_launch,
  opt_out_dir,
  opt_app_wrap,
  opt_dialect,
  opt_color,
  opt_compile_commands,
  opt_cache,
  opt_at,
  opt_at_asm,
  opt_remarks,
  opt_remarks_pass,
  opt_remarks_system_headers,
};

// With a null third field getopt_long returns the fourth, so --demangle and -C arrive at the same
// case. An optional_argument is taken only when joined by '=': in "--color never" the word "never"
// is left as an operand. The entry of nulls ends the table and must stay last. A new option needs
// a line here, a case in parse_command_line() and its text in show_help().
const option long_options[] = {
    {"output", required_argument, nullptr, 'o'},
    {"dwarf5", no_argument, nullptr, opt_dwarf5},
    {"source-dir", required_argument, nullptr, opt_source_dir},
    {"prefix", required_argument, nullptr, opt_prefix},
    {"prefix-strip", required_argument, nullptr, opt_prefix_strip},
    {"no-repeat", no_argument, nullptr, opt_no_repeat},
    {"demangle", no_argument, nullptr, 'C'},
    {"context", required_argument, nullptr, opt_context},
    {"function", required_argument, nullptr, opt_function},
    {"list-functions", no_argument, nullptr, opt_list_functions},
    {"summary", no_argument, nullptr, opt_summary},
    {"json", required_argument, nullptr, opt_json},
    {"sort", required_argument, nullptr, opt_sort},
    {"no-demangle", no_argument, nullptr, opt_no_demangle},
    {"top", required_argument, nullptr, opt_top},
    {"view", no_argument, nullptr, opt_view},
    {"keep", required_argument, nullptr, opt_keep},
    {"diff", no_argument, nullptr, opt_diff},
    {"diff-stat", no_argument, nullptr, opt_diff_stat},
    {"diff-ignore", required_argument, nullptr, opt_diff_ignore},
    {"html", required_argument, nullptr, opt_html},
    {"launch", no_argument, nullptr, opt_launch},
    {"out-dir", required_argument, nullptr, opt_out_dir},
    {"app-wrap", required_argument, nullptr, opt_app_wrap},
    {"dialect", required_argument, nullptr, opt_dialect},
    {"color", optional_argument, nullptr, opt_color},
    {"compile-commands", required_argument, nullptr, opt_compile_commands},
    {"cache", required_argument, nullptr, opt_cache},
    {"at", required_argument, nullptr, opt_at},
    {"at-asm", required_argument, nullptr, opt_at_asm},
    {"remarks", optional_argument, nullptr, opt_remarks},
    {"remarks-pass", required_argument, nullptr, opt_remarks_pass},
    {"remarks-system-headers", no_argument, nullptr, opt_remarks_system_headers},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Returns Request::refused, so that a caller can write the message and leave in one statement. An
// empty message is for errors getopt has already described: then the hint alone is written.
Request refuse(std::FILE* err, const std::string& message) {
  if (!message.empty()) std::fprintf(err, "weavasm: %s\n", message.c_str());
  std::fputs(try_help, err);
  std::fflush(err);
  return Request::refused;
}

// Reads a decimal count that fits 32 bits; `value` is untouched when it returns false. Zero is
// accepted, so a caller that needs at least 1 tests for that itself.
bool read_count(const char* text, unsigned& value) {
  if (!*text) return false;
  // strtoul would skip leading blanks and take a sign, turning "-1" into a huge number, so
  // anything but digits is turned away first.
  for (const char* p = text; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  // strtoul sets errno on overflow but does not clear it on success, so an old error would
  // otherwise be taken for this one's. The range test matters where unsigned long has 64 bits:
  // 4294967296 converts without error there, and the cast would make it 0.
  errno = 0;
  const unsigned long v = std::strtoul(text, nullptr, 10);
  if (errno != 0 || v > 0xffffffffUL) return false;
  value = static_cast<unsigned>(v);
  return true;
}

// The names of a table's kinds, "a, b, c" (or with `last`: "a, b last c").
template <class Kinds>
std::string names_of(const Kinds& kinds, const char* last = ", ") {
  std::string names;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // The separator goes before each name but the first, and `last` before the final one: with "
    // or ", three kinds give "a, b or c", and a single kind stands alone.
    if (i) names += i + 1 == kinds.size() ? last : ", ";
    names += std::string(kinds[i].name);
  }
  return names;
}

// A list of a table's kinds, "a,b" in any order: each sets its flag in
// `target`. False for a name the table does not have.
template <class Kinds, class Target>
bool read_kinds(const char* text, const Kinds& kinds, Target& target) {
  // Flags are set as the names are met and none is cleared, so a repeated option adds to the
  // earlier one. When a later name is unknown, those before it stay set in `target`; the callers
  // here then refuse the whole run.
  const std::string list(text);
  std::size_t at = 0;
  // The body runs at least once, so an empty list is looked up as one empty name instead of
  // passing as no kinds at all.
  do {
    const std::size_t comma = list.find(',', at);
    const std::string kind = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    bool known = false;
    // `flag` is a pointer to a member of the target, so a table entry both spells the kind and
    // says which field it turns on.
    for (const auto& k : kinds)
      if (k.name == kind) target.*(k.flag) = known = true;
    if (!known) return false;
    // After a trailing comma `at` equals the list's size, which substr allows: "a," looks up "a"
    // and then an empty name.
    at = comma == std::string::npos ? std::string::npos : comma + 1;
  } while (at != std::string::npos);
  return true;
}

// Walks the table read_kinds() fills from, so a kind added there counts here too. conflict() uses
// it to tell whether --keep had an effect, as no separate flag records that the option was given.
bool any_kind(const ViewOptions& keep) {
  for (const KeepKind& k : keep_kinds())
    if (keep.*k.flag) return true;
  return false;
}

// The same test for --diff-ignore, over its own table.
bool any_kind(const Ignore& ignore) {
  for (const IgnoreKind& k : ignore_kinds())
    if (ignore.*k.flag) return true;
  return false;
}

// The reports' options, "--a, --b or --c".
std::string report_options() {
  std::string names;
  const auto& all = report_kinds();
  for (std::size_t i = 0; i < all.size(); ++i)
    names += (i == 0 ? "" : i + 1 == all.size() ? " or " : ", ") + std::string(all[i].option);
  return names;
}

// What the remarks' options given with the rest cannot do, or empty.
std::string remark_conflict(const Options& o) {
  // The filters mean nothing without --remarks, so they are refused alone. The tests after that
  // settle how many records may be named: none with --launch, none or two with --diff, and none or
  // one otherwise.
  const RemarkOptions& r = o.remarks;
  if (!r.wanted && (r.filter.pass || r.filter.system_headers))
    return std::string(r.filter.pass ? "--remarks-pass" : "--remarks-system-headers") + " goes with --remarks";
  if (o.launch && !r.records.empty())
    return "--launch --remarks reads the record of the listing compile: no FILE to name";
  // Comes before the tests that look for exactly one or two records, so that three are reported as
  // too many, with or without --diff.
  if (r.records.size() > 2) return "--remarks names two records at most: with --diff, OLD's and NEW's";
  if (!o.diff && r.records.size() == 2) return "two records go with --diff: OLD's and NEW's";
  if (o.diff && r.records.size() == 1)
    return "--diff --remarks takes two records, OLD's and NEW's, or none (each found beside its listing)";
  return std::string();
}

// --remarks=ARG: a list of kinds when it has no '/' and no '.' (a record
// has an extension, or is named as ./NAME), else a record's name.
bool is_kinds_argument(const char* arg) { return !std::strpbrk(arg, "/."); }

// What the options given together cannot do, or empty.
std::string conflict(const Options& o) {
  // The first clash found is the one reported, so the order of the tests decides which message a
  // run with several gets. The branches for --at and for --diff return by themselves: a rule
  // placed after them does not reach those runs.
  const bool reports = o.reports();
  if (o.launch && (o.output_given || o.view || reports || !o.functions.empty() || o.diff || !o.html.empty()))
    return "--launch annotates each object's listing: not with -o, --view, --function, the reports, --diff or --html";
  if (!o.out_dir.empty() && !o.launch) return "--out-dir goes with --launch";
  const std::string remarks = remark_conflict(o);
  if (!remarks.empty()) return remarks;
  if (!o.database.empty() && o.diff) return "-p compiles one source: not with --diff";
  // A question about one line has its own rules and ends here. So --json may go with --view, and
  // --keep may come without --view, both of which the tests further down refuse for other runs.
  if (o.asks_at()) {
    if (o.at_line && o.at_asm) return "--at and --at-asm: one question at a time";
    if (o.diff || !o.html.empty() || o.list_functions || o.summary)
      return "--at and --at-asm ask of one listing: not with --diff, --html, --list-functions or --summary";
    if (o.at_asm && (o.view || !o.functions.empty())) return "--at-asm gives a source line: not with --view or --function";
    if (o.output_given && !o.json.empty()) return "-o has nothing to name: --json writes the only output";
    if (o.context > 3) return "invalid --context '" + std::to_string(o.context) + "' (0 to 3)";
    return std::string();
  }
  if (!o.html.empty() && (o.view || reports || o.diff_stat)) {
    // The list is to go on with --diff-stat, so its " or " becomes a comma: "--a, --b or --c"
    // turns into "--a, --b, --c", followed by " or --diff-stat". This needs at least two entries
    // in report_kinds(): with one there is no " or " to find, and replace() would throw.
    std::string with = report_options();
    with.replace(with.rfind(" or "), 4, ", ");
    return "--html writes a page: not with --view, " + with + " or --diff-stat";
  }
  if (!o.html.empty() && o.output_given) return "--html names its file: -o has nothing to name";
  if (o.diff && (o.view || o.list_functions || o.summary))
    return "--diff compares two listings: not with --view, --list-functions or --summary";
  if (!o.diff && any_kind(o.ignore)) return "--diff-ignore goes with --diff";
  // The parser lets through the comparison's range, because --diff may come after --context. With
  // all options known, --context=10 stands when there is a --diff and is refused here when there
  // is none.
  if (o.context > 3 && !o.diff) return "invalid --context '" + std::to_string(o.context) + "' (0 to 3)";
  // The names are compared as written, without looking at the files. "-" is left out because it
  // names standard output, not a file that two writers would each create.
  const bool same_file = o.output_given && !o.json.empty() && o.output == o.json && o.output != "-";
  const bool keeps = any_kind(o.keep);
  // A comparison may have both -o and --json, provided the names differ; the last test of this
  // function would refuse that pair, so this branch has to return before it.
  if (o.diff) {
    if (same_file) return "-o and --json name the same file";
    if (keeps) return "--keep goes with --view";
    return std::string();
  }
  if (o.view && reports) return "--view writes a listing, not a report: not with " + report_options();
  if (keeps && !o.view) return "--keep goes with --view";
  if (o.json == "-" && (o.list_functions || o.summary))
    return "--json=- and the other reports would share standard output";
  if (same_file) return "-o and --json name the same file";
  // With --list-functions or --summary there are two outputs and both names are used: "--summary
  // -o sizes --json=map.json" passes. With --json alone, -o would be left without an output to
  // name.
  if (o.output_given && !o.json.empty() && !o.list_functions && !o.summary)
    return "-o has nothing to name: --json writes the only output";
  return std::string();
}

// Whether everything written to `out` so far reached it.
bool delivered(std::FILE* out) { return std::fflush(out) == 0 && !std::ferror(out); }

// An option's lines of the help: its left column, then `text` wrapped at
// 80 columns, each further line indented to the text's column.
std::string help_lines(const std::string& left, const std::string& text) {
  // `left` must be shorter than 26 characters: resize() pads a shorter one with blanks but cuts a
  // longer one. The longest used here, --diff-ignore=KINDS with its indent, has 25, which leaves
  // one blank before the text.
  constexpr std::size_t column = 26, width = 80;
  std::string out = left;
  out.resize(column, ' ');
  std::size_t used = column;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::size_t word = end - at;
    // The 1 is the blank before the word. With 74 columns used, a word of 5 ends at column 80 and
    // stays, and one of 6 moves to the next line. The first word on a line is placed whatever its
    // length, so a very long one runs past the width instead of leaving an empty line before it.
    if (used > column && used + 1 + word > width) {
      out += "\n" + std::string(column, ' ');
      used = column;
    } else if (used > column) {
      out += ' ';
      ++used;
    }
    out.append(text, at, word);
    used += word;
    // Steps over the blank. After the last word this is one past the text's size, which ends the
    // loop.
    at = end + 1;
  }
  return out + "\n";
}

}  // namespace

// Returns nothing, unlike show_help() and show_version(), which report whether their text was
// written.
void show_usage(std::FILE* out) {
  std::fputs("Usage: weavasm <file.ss>\nWill generate <file.sss>\n", out);
  std::fflush(out);
}

// The lines for --keep, --diff-ignore and --dialect are built from the tables the parser reads, so
// a new kind or dialect appears by itself. The rest is fixed text, to be changed by hand along
// with long_options. Returns false when the output could not be written, for instance to a full
// disk.
bool show_help(std::FILE* out) {
  std::string dialects;
  for (std::string_view n : dialect_names()) dialects += (dialects.empty() ? "" : ", ") + std::string(n);
  const std::string keep =
      help_lines("      --keep=KINDS", "... but keep " + names_of(keep_kinds()) + " (a list)");
  const std::string ignore =
      help_lines("      --diff-ignore=KINDS", "... taking " + names_of(ignore_kinds()) + " (a list) as equal");
  const std::string dialect = help_lines(
      "      --dialect=NAME", "the listing's assembler syntax, instead of the one its first lines show: " + dialects);
  // The three %s take `keep`, `ignore` and `dialect`, in the order the text meets them, and each
  // brings its own newline from help_lines(). As this is a format string, a percent sign added to
  // the text must be doubled.
  std::fprintf(out,
      "Usage: weavasm [OPTION]... FILE\n"
      "  or:  weavasm --diff [OPTION]... OLD NEW\n"
      "  or:  weavasm -p DIR [OPTION]... SOURCE\n"
      "Annotate an assembler listing with the source lines it was compiled from.\n"
      "\n"
      "Copies FILE, a .s or .ss listing written by a compiler with -g, to FILE with\n"
      "the extension .sss, adding after each .loc line comment lines (\"#; \") that\n"
      "show the source line it names with three lines of context on each side.\n"
      "\"-\" reads the listing from standard input and writes to standard output.\n"
      "Listings of gcc 11 and later and of clang want --dwarf5.\n"
      "\n"
      "Options:\n"
      "  -o, --output=FILE       write the annotated listing to FILE (\"-\": standard\n"
      "                          output) instead of beside the listing as .sss\n"
      "      --dwarf5            read .file and .loc as current assemblers do: file 0,\n"
      "                          directories, escapes in names, md5 checks, line 0;\n"
      "                          error lines say why\n"
      "      --source-dir=DIR    look for sources that are not found by their names\n"
      "                          in DIR too (may be given more than once)\n"
      "      --prefix=PREFIX     look for absolute source names under PREFIX first\n"
      "      --prefix-strip=N    ... after removing their first N directories\n"
      "      --no-repeat         no block for a .loc that names the file and line of\n"
      "                          the block written before it\n"
      "  -C, --demangle          after each C++ label, a comment with its demangled name\n"
      "      --context=N         show N lines (0 to 3) on each side of a block's line\n"
      "\n"
      "Functions (a function runs from its label to its .size), written to standard\n"
      "output or -o FILE:\n"
      "      --function=PATTERN  write only the functions PATTERN names, with the data\n"
      "                          they use: a substring of the demangled name (any case\n"
      "                          when PATTERN is lower case), =NAME for the exact name,\n"
      "                          /RE/ for an extended regular expression; repeatable\n"
      "      --view              write a listing for reading: instructions under their\n"
      "                          source lines, without directives, unused labels and\n"
      "                          comments\n"
      "%s"
      "\n"
      "Reports (written instead of a listing, to standard output or -o FILE):\n"
      "      --list-functions    one line per function: INSNS  LINES  FILE:LINE  NAME\n"
      "      --summary           per function, the instructions of each source line\n"
      "      --top=N             ... the N source lines with most (20)\n"
      "      --sort=size         functions by their instructions, most first\n"
      "      --no-demangle       names as the listing writes them\n"
      "      --json=FILE         the map of files, functions and instruction lines as\n"
      "                          JSON, to FILE (\"-\": standard output)\n"
      "      --html=FILE         the listing (with --diff the comparison) as one page\n"
      "                          for a browser: source and assembly side by side;\n"
      "                          with --function, the page of those functions\n"
      "\n"
      "Comparing two builds: weavasm --diff [OPTION]... OLD NEW\n"
      "      --diff              compare the listings OLD and NEW function by function,\n"
      "                          source line by source line; status 0: the same,\n"
      "                          1: different, 2: trouble\n"
      "      --diff-stat         ... as a table of sizes: OLD NEW DELTA NAME\n"
      "%s"
      "      --context=N         N unchanged instructions (0 to 100000) around a\n"
      "                          change (3)\n"
      "\n"
      "In the editor: weavasm -p DIR [OPTION]... SOURCE\n"
      "  -p DIR                  compile SOURCE as DIR's compile_commands.json says (a\n"
      "                          header: through a source that includes it), and do\n"
      "                          what the other options ask with its listing (--dwarf5\n"
      "                          implied; output to standard output)\n"
      "      --compile-commands=FILE\n"
      "                          ... as the compile database FILE says\n"
      "      --cache=off         compile every time (on: listings are kept under\n"
      "                          $XDG_CACHE_HOME/weavasm; SIZE, such as 500M: at most\n"
      "                          that much, the oldest out; 1G)\n"
      "      --at=FILE:LINE      the instructions of a source line: the view of the\n"
      "                          functions around it, each marked '>'; with --json,\n"
      "                          their listing lines (and with --view, the view too)\n"
      "      --at-asm=N          the source line of the listing's line N\n"
      "\n"
      "The compiler's remarks, from its optimisation record:\n"
      "      --remarks[=ARG]     show them beside the instructions: in the listing,\n"
      "                          --view, --summary, --json, --html and --diff; the\n"
      "                          record is the one beside the listing (STEM.opt.yaml,\n"
      "                          STEM.c.opt-record.json.gz); ARG: the kinds shown\n"
      "                          (passed, missed, analysis, all; joined by '|' or ','),\n"
      "                          or a record's name (with a '.' or '/'; with --diff\n"
      "                          OLD's, then NEW's); repeatable\n"
      "      --remarks-pass=RE   ... only those of the passes RE finds (RE2)\n"
      "      --remarks-system-headers\n"
      "                          ... those in system headers too\n"
      "\n"
      "In the build: weavasm --launch [OPTION]... -- COMPILER [ARG]...\n"
      "      --launch            run the compile and return its status; for a compile\n"
      "                          of one source to an object, also write its annotated\n"
      "                          listing, OBJECT with .sss for its extension (--dwarf5\n"
      "                          is implied; a failure there is only a warning)\n"
      "      --out-dir=DIR       ... under DIR, by the object's relative path\n"
      "      --app-wrap=WHEN     blocks between #APP and #NO_APP lines: auto (when the\n"
      "                          listing begins with #NO_APP; the default under\n"
      "                          --dwarf5), always, never\n"
      "\n"
      "%s"
      "      --color[=WHEN]      colour the views and the comparison: auto (when they\n"
      "                          go to a terminal and NO_COLOR is unset: the\n"
      "                          default), always (--color alone too), never\n"
      "\n"
      "  -h, --help              show this help and exit\n"
      "  -V, --version           show the version and exit\n",
      keep.c_str(), ignore.c_str(), dialect.c_str());
  // stdio may hold the text in its buffer, so a failed write may show up only when it is flushed.
  return delivered(out);
}

void show_diff_usage(std::FILE* err) {
  std::fputs("Usage: weavasm --diff [OPTION]... OLD NEW\n", err);
  std::fputs(try_help, err);
  std::fflush(err);
}

// Looks through the raw arguments before getopt has read them. It compares whole words, so an
// abbreviation getopt_long accepts, such as --diff-s, is not seen. In parse_command_line() the
// answer only picks the range named in the message for a bad --context; options.diff is set by the
// option itself.
bool asks_for_diff(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") break;
    if (a == "--diff" || a == "--diff-stat") return true;
  }
  return false;
}

bool show_version(std::FILE* out) {
  // The macro is joined to its neighbours as one literal, so it must be defined as a quoted
  // string.
  std::fputs("weavasm " WEAVASM_VERSION "\n", out);
  return delivered(out);
}

// Fills `options` as it goes, so after a refusal it may hold part of the command line. Lists such
// as the functions, source directories and remark records are appended to, so each call wants a
// fresh Options. A wrong number of operands returns Request::usage with nothing written here; a
// refusal has already written its message to `err`.
Request parse_command_line(int argc, const char* const* argv, Options& options, std::FILE* err) {
  // getopt_long reorders the arguments it is given: it gets a copy. Its
  // state is global, and a run may not be the first in the process.
  // Its messages name the program as the "Try" line does, however it was
  // started.
  static char program[] = "weavasm";
  // A comparison's --context takes more than a block's (checked once all
  // are read).
  const bool diff = asks_for_diff(argc, argv);
  // --launch: getopt reads only what comes before "--"; the command after
  // it is the compiler's, never read as options.
  int options_end = argc;
  // Ends at a "--" met first, so a --launch after it is an operand and not the option. For
  // "weavasm --launch --out-dir=o -- gcc -c a.c", options_end becomes 3, the index of "--", and
  // the command is "gcc -c a.c".
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "--launch") == 0) {
      options_end = 1;
      while (options_end < argc && std::strcmp(argv[options_end], "--") != 0) ++options_end;
      // Without "--", the compiler's options would be read as ours.
      if (options_end == argc) return refuse(err, "--launch needs \"--\" and the compiler's command after it");
      // A "--" with nothing after it leaves the command empty. That is refused after the options
      // are read, so --help and --version before it are still answered.
      for (int k = options_end + 1; k < argc; ++k) options.command.emplace_back(argv[k]);
      break;
    }
  }
  // From here on argc counts the words getopt may see, without the "--" and the compiler's
  // command. The operand counts at the end of this function depend on that.
  argc = options_end;
  std::vector<char*> args;
  args.push_back(program);
  // getopt_long wants pointers to non-const characters, but it moves the pointers in `args` and
  // does not write to the strings, so the cast leaves the caller's text as it was.
  for (int i = 1; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
  // Ends the array with a null pointer, as main's argv ends; argc does not count it.
  args.push_back(nullptr);
#if defined(__GLIBC__)
  optind = 0;  // a full reset of glibc's state
#else
  optind = 1;
#endif
  // The switch's default case adds nothing but the hint, relying on getopt to have described the
  // error, so its messages must be on even if something else in the process turned them off.
  opterr = 1;
  // Noted and acted on after the loop, so the rest of the line is still read: a malformed option
  // is refused even beside --help.
  bool help = false;
  bool version = false;
  // --cache=on leaves a default CacheSetting as it is, so the setting itself cannot show that the
  // option was given.
  bool cache_given = false;
  unsigned top = 0;
  bool remark_kinds_given = false;  // the first --remarks=KINDS replaces the default kinds
  for (;;) {
    // A colon marks a letter that takes an argument. Without a leading '+', glibc moves operands
    // behind the options, so "weavasm a.s --view" works too. optarg is the current option's
    // argument, null for one that has none.
    const int c = getopt_long(argc, args.data(), "o:p:ChV", long_options, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'o':
        options.output = optarg;
        // Kept apart from the name, so that conflict() goes by whether -o was given and not by
        // what it holds.
        options.output_given = true;
        break;
      case opt_dwarf5:
        options.scan.dwarf5 = true;
        break;
      case opt_source_dir:
        if (!*optarg) return refuse(err, "--source-dir needs a directory");
        options.scan.lookup.source_dirs.emplace_back(optarg);
        break;
      case opt_prefix:
        options.scan.lookup.prefix = optarg;
        break;
      case opt_prefix_strip:
        if (!read_count(optarg, options.scan.lookup.prefix_strip))
          return refuse(err, std::string("invalid --prefix-strip count '") + optarg + "'");
        break;
      case opt_no_repeat:
        options.listing.no_repeat = true;
        break;
      case 'C':
        options.scan.demangle = true;
        break;
      case opt_context:
        if (!read_count(optarg, options.context) || options.context > 100000)
          return refuse(err, std::string("invalid --context '") + optarg + (diff ? "' (0 to 100000)" : "' (0 to 3)"));
        break;
      case opt_function: {
        // Parsed only to report a bad pattern now, before any listing is read; the object is
        // dropped and the text is what is kept.
        FunctionPattern pattern;
        std::string why;
        if (!*optarg) return refuse(err, "--function needs a pattern");
        if (!pattern.parse(optarg, why)) return refuse(err, std::string("invalid --function '") + optarg + "': " + why);
        options.functions.emplace_back(optarg);
        break;
      }
      case opt_list_functions:
        options.list_functions = true;
        break;
      case opt_summary:
        options.summary = true;
        break;
      case opt_json:
        // An empty json means that the option was not given, so an empty name would be silently
        // ignored; --html, --out-dir and the database options refuse one for the same reason.
        if (!*optarg) return refuse(err, "--json needs a file name (\"-\": standard output)");
        options.json = optarg;
        break;
      case opt_sort:
        if (std::strcmp(optarg, "size") == 0) options.report.by_size = true;
        else if (std::strcmp(optarg, "listing") == 0) options.report.by_size = false;
        else return refuse(err, std::string("invalid --sort '") + optarg + "' (size or listing)");
        break;
      case opt_no_demangle:
        options.report.demangle = false;
        break;
      case opt_top:
        // Read into a local first, so that a refused 0 does not reach the report's options.
        if (!read_count(optarg, top) || top == 0)
          return refuse(err, std::string("invalid --top '") + optarg + "' (1 or more)");
        options.report.top = top;
        break;
      case opt_view:
        options.view = true;
        break;
      case opt_diff:
        options.diff = true;
        break;
      case opt_diff_stat:
        // Implies --diff, so the conflict tests and the operand count need look only at
        // options.diff.
        options.diff = options.diff_stat = true;
        break;
      case opt_diff_ignore:
        if (!read_kinds(optarg, ignore_kinds(), options.ignore))
          return refuse(err, std::string("invalid --diff-ignore '") + optarg + "' (" + names_of(ignore_kinds()) + ")");
        break;
      case opt_html:
        if (!*optarg) return refuse(err, "--html needs a file name (\"-\": standard output)");
        options.html = optarg;
        break;
      case opt_launch:
        options.launch = true;
        break;
      case opt_out_dir:
        if (!*optarg) return refuse(err, "--out-dir needs a directory");
        options.out_dir = optarg;
        break;
      case opt_app_wrap:
        if (std::strcmp(optarg, "auto") == 0) options.app_wrap = Options::AppWrap::automatic;
        else if (std::strcmp(optarg, "always") == 0) options.app_wrap = Options::AppWrap::always;
        else if (std::strcmp(optarg, "never") == 0) options.app_wrap = Options::AppWrap::never;
        else return refuse(err, std::string("invalid --app-wrap '") + optarg + "' (auto, always, never)");
        break;
      case opt_dialect: {
        // This break leaves the switch; what follows is reached only for an unknown name, and
        // lists the known ones in the message.
        if (dialect_named(optarg)) {
          options.dialect = optarg;
          break;
        }
        std::string names;
        for (std::string_view n : dialect_names()) names += (names.empty() ? "" : ", ") + std::string(n);
        return refuse(err, std::string("invalid --dialect '") + optarg + "' (" + names + ")");
      }
      // optarg is null for a bare --color, so that must be tested before any strcmp.
      case opt_color:
        // Bare, as ls and git take it: always.
        if (!optarg || std::strcmp(optarg, "always") == 0) options.color = Options::Color::always;
        else if (std::strcmp(optarg, "auto") == 0) options.color = Options::Color::automatic;
        else if (std::strcmp(optarg, "never") == 0) options.color = Options::Color::never;
        else return refuse(err, std::string("invalid --color '") + optarg + "' (auto, always, never)");
        break;
      case opt_remarks:
        options.remarks.wanted = true;
        // Null is a bare --remarks, which asks for the default kinds; an empty string is
        // "--remarks=" with its value missing, which is refused.
        if (!optarg) break;
        if (!*optarg) return refuse(err, "--remarks= needs kinds (passed, missed, analysis, all) or a record's name");
        if (is_kinds_argument(optarg)) {
          unsigned kinds = 0;
          std::string why;
          if (!parse_kinds(optarg, kinds, why))
            return refuse(err, std::string("invalid --remarks '") + optarg + "': " + why +
                                   "; a record without an extension is named ./" + optarg);
          // The kinds are bits. In "--remarks=passed --remarks=missed" the first assigns, dropping
          // the default set, and the second adds its bit, so both are shown. Adding from the start
          // would make it impossible to ask for fewer kinds than the default.
          options.remarks.filter.kinds = remark_kinds_given ? options.remarks.filter.kinds | kinds : kinds;
          remark_kinds_given = true;
        } else {
          // Kept in the order given, which matters under --diff: the first is OLD's record and the
          // second NEW's. Their number is checked in remark_conflict().
          options.remarks.records.emplace_back(optarg);
        }
        break;
      case opt_remarks_pass: {
        std::string why;
        if (!pass_pattern(optarg, options.remarks.filter.pass, why))
          return refuse(err, std::string("invalid --remarks-pass '") + optarg + "': " + why);
        break;
      }
      case opt_remarks_system_headers:
        options.remarks.filter.system_headers = true;
        break;
      case opt_keep:
        if (!read_kinds(optarg, keep_kinds(), options.keep))
          return refuse(err, std::string("invalid --keep '") + optarg + "' (" + names_of(keep_kinds()) + ")");
        break;
      case 'p':
      case opt_compile_commands:
        if (!*optarg) return refuse(err, c == 'p' ? "-p needs a directory" : "--compile-commands needs a file");
        // Repeating the same option is allowed and the last one counts: "-p a -p b" reads b.
        // Mixing the two is refused, whichever comes first. A database that is not empty shows
        // that one was given, since empty names are refused above.
        if (!options.database.empty() && options.database_is_file != (c != 'p'))
          return refuse(err, "-p and --compile-commands both name a database");
        options.database = optarg;
        options.database_is_file = c != 'p';
        break;
      case opt_cache:
        // Each setting changes only what it names: after "--cache=500M --cache=on" the cap is
        // still 500 shifted left by 20, that is 524288000 bytes. A size also turns the cache on
        // again after an earlier off.
        if (!parse_cache_setting(optarg, options.cache))
          return refuse(err, std::string("invalid --cache '") + optarg + "' (off, on, or a size such as 500M)");
        cache_given = true;
        break;
      case opt_at:
        if (!parse_source_at(optarg, options.at_file, options.at_line))
          return refuse(err, std::string("invalid --at '") + optarg + "' (FILE:LINE, LINE from 1)");
        break;
      case opt_at_asm: {
        unsigned long long n = 0;
        char* end = nullptr;
        errno = 0;
        // Converted only when the first character is a digit, because strtoull would take blanks
        // and a sign. Otherwise n stays 0 and `end` null, and the test below refuses it. The same
        // test catches "0", "12x" (`end` stops at the x) and a number too large (errno).
        if (*optarg >= '0' && *optarg <= '9') n = std::strtoull(optarg, &end, 10);
        if (n == 0 || !end || *end || errno != 0)
          return refuse(err, std::string("invalid --at-asm '") + optarg + "' (a listing line, from 1)");
        // Zero was refused above, so a nonzero at_asm is enough to tell conflict() that the
        // question was asked.
        options.at_asm = n;
        break;
      }
      case 'h':
        help = true;
        break;
      case 'V':
        version = true;
        break;
      default:  // getopt has said what is wrong
        return refuse(err, "");
    }
  }
  // Before the conflict tests, so that help is given even beside options that do not go together;
  // with both flags, help wins over the version.
  if (help) return Request::help;
  if (version) return Request::version;
  const std::string clash = conflict(options);
  if (!clash.empty()) return refuse(err, clash);
  // Tested here and not in conflict() because cache_given is local to this function.
  if (cache_given && options.database.empty()) return refuse(err, "--cache goes with -p or --compile-commands");
  if (!options.database.empty() && options.launch) return refuse(err, "-p compiles one source: not with --launch");
  if (options.launch) {
    // getopt has moved any operands to the end of `args`, the first at optind. For "--launch foo.s
    // -- gcc", argc is 3 and optind 2, so the message names foo.s. The compiler's command is not
    // in `args` and cannot be taken for an operand.
    if (optind != argc) return refuse(err, std::string("--launch takes no operand before \"--\": '") + args[static_cast<std::size_t>(optind)] + "'");
    if (options.command.empty()) return refuse(err, "--launch needs \"--\" and the compiler's command after it");
    return Request::run;
  }
  if (options.diff) {
    // What lies from optind to argc are the operands: a comparison needs exactly two, the older
    // listing first.
    if (argc - optind != 2) return Request::usage;
    options.input = args[static_cast<std::size_t>(optind)];
    options.newer = args[static_cast<std::size_t>(optind) + 1];
    // Standard input can be read through once, so it can stand for one of the two listings but not
    // both.
    if (options.input == "-" && options.newer == "-") return refuse(err, "--diff reads one listing at most from standard input");
    return Request::run;
  }
  // Exactly one operand: the listing, or the source to compile when a database was named. A lone
  // "-" is an operand to getopt and arrives here as the input's name.
  if (argc - optind != 1) return Request::usage;
  options.input = args[static_cast<std::size_t>(optind)];
  return Request::run;
}

}  // namespace weavasm
