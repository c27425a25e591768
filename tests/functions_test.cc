// The model of a listing's functions and the reports on it: line kinds,
// the symbols operands name, patterns, and the function list of small
// listings, run as the binary runs them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"
#include "functions/function_pattern.h"
#include "functions/listing_model.h"
#include "io/output_file.h"
#include "tests/test_util.h"
#include "views/json_map.h"
#include "views/text_out.h"

namespace weavasm {
namespace {

using testing::Capture;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

// name and rest are the expected values of classify_line's two out parameters. Blank and comment
// rows expect both to be empty.
struct KindCase {
  const char* line;
  LineKind kind;
  const char* name;
  const char* rest;
};

// The rows pin how a line is cut up. A label's name loses its colon and its quotes, and whatever
// follows the colon comes back as rest: "f:\tret" gives "f" and "\tret", so an instruction sharing
// the label's line is not lost. An assignment counts as a directive named by its left side, so "x
// = 3" gives "x" and " 3", while the "==" in "cmpl x==y" does not make one.
TEST(ListingModel, EachLineIsOneOfFiveKinds) {
  const KindCase cases[] = {
      {"", LineKind::blank, "", ""},
      {" \t\r", LineKind::blank, "", ""},
      {"# a comment", LineKind::comment, "", ""},
      {"\t# indented", LineKind::comment, "", ""},
      {"// c++ style", LineKind::comment, "", ""},
      {"main:", LineKind::label, "main", ""},
      {".L3:", LineKind::label, ".L3", ""},
      {"1:", LineKind::label, "1", ""},
      {"f:\tret", LineKind::label, "f", "\tret"},
      {"\"a, b\":", LineKind::label, "a, b", ""},
      {"_ZN1a1bEv:  # @_ZN1a1bEv", LineKind::label, "_ZN1a1bEv", "  # @_ZN1a1bEv"},
      {"\t.loc 1 2 3", LineKind::directive, ".loc", " 1 2 3"},
      {".text", LineKind::directive, ".text", ""},
      {"x = 3", LineKind::directive, "x", " 3"},
      {"\tmovl\t$1, %eax", LineKind::instruction, "movl\t$1, %eax", ""},
      {"\tcmpl x==y", LineKind::instruction, "cmpl x==y", ""},
      {"std::x:", LineKind::instruction, "std::x:", ""},  // '::' is no label's colon
      {"\tret\0.loc 1 2", LineKind::instruction, "ret", ""},  // a NUL ends the line
  };
  // Building the std::string from a const char* stops at the first NUL, so here the last row is
  // only "\tret". The check after the loop is the one that passes bytes beyond a NUL.
  for (const KindCase& c : cases) {
    const std::string line(c.line);
    std::string_view name, rest;
    EXPECT_EQ(classify_line(x86_dialect(), line.data(), line.data() + line.size(), name, rest), c.kind) << c.line;
    EXPECT_EQ(name, c.name) << c.line;
    EXPECT_EQ(rest, c.rest) << c.line;
  }
  // The NUL case, with the bytes after it.
  const std::string with_nul("\tret\0.loc 1 2", 13);
  // The explicit length 13 keeps the NUL and what follows it: the tab and "ret" are 4 bytes, the
  // NUL 1, ".loc 1 2" 8. The end pointer lies past the NUL, so classify_line has to stop at it by
  // itself.
  std::string_view name, rest;
  EXPECT_EQ(classify_line(x86_dialect(), with_nul.data(), with_nul.data() + with_nul.size(), name, rest), LineKind::instruction);
  EXPECT_EQ(name, "ret");
}

// directive_word takes the name classify_line gives for a directive. That is why a bare "x", the
// left side of "x = 3", must come out as an alias. ".l" begins like ".loc" but must be other: a
// prefix is no match. Of the two .cfi words, the one that ends a function has a value of its own.
TEST(ListingModel, TheDirectivesItTellsApart) {
  const std::pair<const char*, Word> cases[] = {
      {".loc", Word::loc},          {".type", Word::type},       {".size", Word::size},
      {".cfi_endproc", Word::cfi_endproc}, {".cfi_startproc", Word::other}, {".section", Word::section},
      {".text", Word::section},     {".popsection", Word::section}, {".set", Word::alias},
      {".equ", Word::alias},        {"x", Word::alias},          {".string", Word::data},
      {".quad", Word::data},        {".8byte", Word::data},      {".uleb128", Word::data},
      {".p2align", Word::other},    {".globl", Word::other},     {".l", Word::other},
  };
  for (const auto& c : cases) EXPECT_EQ(directive_word(c.first), c.second) << c.first;
}

// Registers, numbers, the "$" and "*" marks and an "@PLT" suffix must not show up as symbols.
// Quotes are taken off a quoted name, and the bytes of a UTF-8 name stay whole.
TEST(ListingModel, TheSymbolsOperandsName) {
  struct Case {
    const char* operands;
    std::vector<std::string> symbols;
    bool numeric;
  };
  // numeric tells of a reference to a numbered label: "1b" or "2f" sets it, a plain 12 does not.
  // Such a reference is reported by the flag alone, so its symbol list stays empty.
  const Case cases[] = {
      {" .LC0(%rip), %rdi", {".LC0"}, false},
      {" $.LC1, %esi", {".LC1"}, false},
      {" foo@PLT", {"foo"}, false},
      {" *.L4(,%rax,8)", {".L4"}, false},
      {" .L7-.L4", {".L7", ".L4"}, false},
      {" 1b", {}, true},
      {" 2f, 0x1f, 10", {}, true},
      {" 12", {}, false},
      {" \"foo bar\"", {"foo bar"}, false},  // clang's quoted symbols
      {" \"caf\xc3\xa9\"@PLT", {"caf\xc3\xa9"}, false},
      {" caf\xc3\xa9, _Z5caf\xc3\xa9i", {"caf\xc3\xa9", "_Z5caf\xc3\xa9i"}, false},  // gcc's UTF-8, unquoted
      {" a # b", {"a"}, false},          // nor does a comment
      {" _ZZ4pickiE5names(%rip)", {"_ZZ4pickiE5names"}, false},
  };
  // The symbols are copied into strings as they are handed over. Comparing the whole vector also
  // checks their order, as in ".L7-.L4", and that none comes twice. numeric starts out false for
  // each row, so one row's answer cannot carry over to the next.
  for (const Case& c : cases) {
    std::vector<std::string> got;
    bool numeric = false;
    for_each_symbol(x86_dialect(), c.operands, [&](std::string_view s) { got.emplace_back(s); }, &numeric);
    EXPECT_EQ(got, c.symbols) << c.operands;
    EXPECT_EQ(numeric, c.numeric) << c.operands;
  }
}

// The arena given to each Function made by named(). At namespace scope it outlives the functions
// the tests hold as locals.
TextArena test_names;

Function named(const std::string& mangled) { return Function::named(test_names, mangled); }

TEST(FunctionPattern, KindsOfPattern) {
  const Function add = named("_Z3addii");  // add(int, int)
  const Function clone = named("_Z3addii.constprop.0");
  const Function vec = named("_ZNSt6vectorIiSaIiEE9push_backERKi");
  EXPECT_EQ(add.demangled(), "add(int, int)");
  EXPECT_EQ(clone.demangled(), "add(int, int) [clone .constprop.0]");
  // f is a reference to one of the three functions above, so those must be declared before the
  // table and live as long as it does.
  struct Case {
    const char* pattern;
    const Function& f;
    bool matches;
  };
  // Three forms of pattern are covered. Plain text is looked for anywhere in the name, so
  // "constprop" finds the clone. After "=" the whole name must be equal, demangled or mangled:
  // "=add" fails on add(int, int), and "=_Z3addii" does not take in the clone. Text between
  // slashes is a regular expression, where a comma, a "|" or a "^" needs no special care.
  const Case cases[] = {
      {"add", add, true},
      {"ADD", add, false},           // upper case: the case counts
      {"aDd", add, false},
      {"push_back", vec, true},
      {"PUSH", vec, false},
      {"vector<int", vec, true},
      {"add(int, int)", add, true},  // the comma is part of the name
      {"=add(int, int)", add, true},
      {"=_Z3addii", add, true},
      {"=add", add, false},
      {"=_Z3addii", clone, false},
      {"/^add\\(/", add, true},
      {"/^add\\(/", vec, false},
      {"/push_(back|front)/", vec, true},
      {"/Add/", add, false},
      {"constprop", clone, true},
  };
  for (const Case& c : cases) {
    FunctionPattern p;
    std::string why;
    ASSERT_TRUE(p.parse(c.pattern, why)) << c.pattern;
    EXPECT_EQ(p.matches(c.f), c.matches) << c.pattern << " on " << c.f.demangled();
  }
  // The unclosed group must be refused with a reason. The empty expression "//" must be refused
  // too, but its reason is not checked, since why still holds text from the first failure.
  FunctionPattern bad;
  std::string why;
  EXPECT_FALSE(bad.parse("/a(/", why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(bad.parse("//", why));
}

// The last argument is an upper limit on the names returned, and they come closest first.
TEST(FunctionPattern, TheClosestNames) {
  Functions fs;
  for (const char* n : {"main", "_Z5parsePKc", "_Z6parserv", "_Z4pickv", "_Z5printv"}) fs.emplace_back(named(n));
  // "prase": two edits into "parse" (the shorter name first), three into
  // "print", four into "pick(".
  EXPECT_EQ(closest_names(fs, "prase", 3), (std::vector<std::string>{"parser()", "parse(char const*)", "print()"}));
  EXPECT_EQ(closest_names(fs, "=mian", 1), (std::vector<std::string>{"main"}));
  // With a limit of 9 and five functions all five come back, so a name is not dropped for being
  // far from the pattern.
  EXPECT_EQ(closest_names(fs, "x", 9).size(), fs.size());
  fs.emplace_back(named("main"));  // a name twice (units put together) is named once
  fs.emplace_back(named("main"));
  // "mian": two edits into "main" and into "rin" (print), three into "pic".
  EXPECT_EQ(closest_names(fs, "mian", 2), (std::vector<std::string>{"main", "print()"}));
  const Functions none;
  EXPECT_TRUE(closest_names(none, "x", 3).empty());
}

TEST(JsonMap, StringsAreEscapedAndValidUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\nnl", "\"tab\\there\\nnl\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x1f", "\"\\u001f\""},
      {"Jos\xc3\xa8", "\"Jos\xc3\xa8\""},            // valid UTF-8 stays
      {"bad\xe8", "\"bad\\ufffd\""},                 // a lone lead byte
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},            // an overlong form
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    {
      // The block ends the TextOut and the OutputFile before s.json is read back, and commit()
      // comes after the string is written. Each round creates the same file anew.
      OutputFile file;
      file.create("s.json");
      TextOut out(file);
      write_json_string(out, c.first);
      file.commit();
    }
    EXPECT_EQ(read_file("s.json"), c.second);
  }
}

// Runs the tool on the listing and returns what it prints. The caller makes a ScratchDir first,
// since x.s is written by a relative name. Anything on standard error fails the test, so a listing
// that draws a warning cannot pass unnoticed.
std::string list_of(const std::string& listing, std::vector<const char*> options = {}) {
  write_file("x.s", listing);
  std::vector<const char*> argv = {"weavasm", "--list-functions"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("x.s");
  Capture out, err;
  // EXPECT, not ASSERT: gtest's ASSERT macros return without a value, which a function returning a
  // string cannot do.
  EXPECT_EQ(run(static_cast<int>(argv.size()), argv.data(), out.file(), err.file()), exit_ok) << err.text();
  EXPECT_EQ(err.text(), "");
  return out.text();
}

// Where functions end, and what they hold, with expected lists worked out
// from the listings by hand.
TEST(ListingModel, WhereFunctionsEnd) {
  ScratchDir dir;
  // Nine lines, so that each nonzero line the .loc directives below name, 2 to 7, exists in the
  // source.
  write_file("s.c", "1\n2\n3\n4\n5\n6\n7\n8\n9\n");
  struct Case {
    const char* what;
    const char* listing;
    const char* list;
  };
  const Case cases[] = {
      {"at .size, local labels inside; a function without .loc",
       "\t.file 1 \"s.c\"\n\t.type f, @function\nf:\n\t.loc 1 2 0\n\tpushq %rbp\n.L3:\n\t.loc 1 3 0\n\tjmp .L3\n"
       "\t.size f, .-f\n\tnop\n\t.type g, @function\ng:\n\tret\n\t.size g, .-g\n",
       "2  2  s.c:2  f\n1  0  ??:0   g\n"},
      {"at clang's .Lfunc_end, before its .size",
       "\t.file 1 \"s.c\"\n\t.type f,@function\nf:\n\t.loc 1 4 0\n\tret\n.Lfunc_end0:\n\tnop\n\t.size f, .Lfunc_end0-f\n",
       "1  1  s.c:4  f\n"},
      {"at .cfi_endproc without .size; never at the next label",
       "\t.file 1 \"s.c\"\n\t.type f, @function\nf:\n\t.cfi_startproc\n\t.loc 1 5 0\n\tret\n\t.cfi_endproc\n\tnop\n"
       ".Lnext:\n\tnop\n\t.type g, @function\ng:\n\tret\n",
       "1  1  s.c:5  f\n1  0  ??:0   g\n"},
      {"an instruction on the label's line; line 0 is no source line",
       "\t.file 1 \"s.c\"\n\t.type f, @function\nf:\tret\n\t.loc 1 6 0\n\tnop\n\t.loc 1 0 0\n\tnop\n\tnop\n\t.loc 1 6 1\n"
       "\tnop\n\t.size f, .-f\n",
       "5  1  s.c:6  f\n"},
      {"a label that is no function (.type @object) is no function",
       "\t.type d, @object\nd:\n\t.long 1\n\t.type f, @function\nf:\n\tret\n\t.size f, .-f\n", "1  0  ??:0  f\n"},
      {"a quoted name with a comma", "\t.type \"a,b\", @function\n\"a,b\":\n\tret\n\t.size \"a,b\", .-\"a,b\"\n\tnop\n",
       "1  0  ??:0  a,b\n"},
      {"CR LF lines", "\t.file 1 \"s.c\"\r\n\t.type f, @function\r\nf:\r\n\t.loc 1 7 0\r\n\tret\r\n\t.size f, .-f\r\n",
       "1  1  s.c:7  f\n"},
      {"no functions", "\tnop\n", ""},
  };
  // --dwarf5: a .loc of line 0 is no mistake there.
  for (const Case& c : cases) EXPECT_EQ(list_of(c.listing, {"--dwarf5"}), c.list) << c.what;
}

TEST(ListingModel, SortedBySizeAndNamesAsWritten) {
  ScratchDir dir;
  const char* listing =
      "\t.type _Z1av, @function\n_Z1av:\n\tret\n\t.size _Z1av, .-_Z1av\n"
      "\t.type _Z1bi, @function\n_Z1bi:\n\tnop\n\tnop\n\tret\n\t.size _Z1bi, .-_Z1bi\n"
      "\t.type c, @function\nc:\n\tnop\n\tret\n\t.size c, .-c\n"
      "\t.type d, @function\nd:\n\tnop\n\tret\n\t.size d, .-d\n";
  EXPECT_EQ(list_of(listing), "1  0  ??:0  a()\n3  0  ??:0  b(int)\n2  0  ??:0  c\n2  0  ??:0  d\n");
  // Ties keep their listing order.
  EXPECT_EQ(list_of(listing, {"--sort=size", "--no-demangle"}),
            "3  0  ??:0  _Z1bi\n2  0  ??:0  c\n2  0  ??:0  d\n1  0  ??:0  _Z1av\n");
}

}  // namespace
}  // namespace weavasm
