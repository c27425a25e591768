// The model of a listing's functions: what each line is, the symbols its
// operands name, and, as the binary's runs see it, names of every form
// (UTF-8 as gcc writes them, quoted as clang does), where functions end,
// which directives end a stretch of data or put data in place,
// constructors' and destructors' kinds, and aliases made by .set.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"
#include "functions/listing_model.h"
#include "functions/structor_kind.h"
#include "tests/run_tool.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::Capture;
using testing::run_tool;
using testing::ToolRun;
using testing::ScratchDir;
using testing::write_file;


// gcc writes UTF-8 identifiers unquoted; clang quotes them, and any name
// that is not a plain identifier. A data label named only in quotes.
const char* const names_listing =
    "\t.file 1 \"s.c\"\n"
    "\t.text\n"
    "\t.type\tcaf\xc3\xa9, @function\n"
    "caf\xc3\xa9:\n"
    "\t.loc 1 2 0\n"
    "\tleal\t(%rdi,%rdi), %eax\n"
    "\tret\n"
    "\t.size\tcaf\xc3\xa9, .-caf\xc3\xa9\n"
    "\t.type\t\"foo bar\",@function\n"
    "\"foo bar\":\n"
    "\t.loc 1 3 0\n"
    "\tleaq\t\"my data\"(%rip), %rax\n"
    "\tcall\tcaf\xc3\xa9\n"
    "\tret\n"
    ".Lfunc_end1:\n"
    "\t.size\t\"foo bar\", .Lfunc_end1-\"foo bar\"\n"
    "\t.section\t.rodata\n"
    "\"my data\":\n"
    "\t.long\t5\n"
    "\t.type\t_Z5caf\xc3\xa9i, @function\n"
    "_Z5caf\xc3\xa9i:\n"
    "\t.loc 1 4 0\n"
    "\tret\n"
    "\t.size\t_Z5caf\xc3\xa9i, .-_Z5caf\xc3\xa9i\n";

TEST(ModelNames, Utf8AndQuotedNamesAreFunctionsInEveryView) {
  ScratchDir dir;
  write_file("s.c", "1\n2\n3\n4\n");
  write_file("x.s", names_listing);
  const ToolRun list = run_tool({"--dwarf5", "--list-functions", "x.s"});
  EXPECT_EQ(list.status, exit_ok) << list.err;
  EXPECT_EQ(list.out,
            "2  1  s.c:2  caf\xc3\xa9\n"
            "3  1  s.c:3  foo bar\n"
            "1  1  s.c:4  caf\xc3\xa9(int)\n");

  // The selection holds the function, and the data it names in quotes.
  const ToolRun one = run_tool({"--dwarf5", "--context=0", "--function==foo bar", "-o", "-", "x.s"});
  EXPECT_EQ(one.status, exit_ok) << one.err;
  EXPECT_NE(one.out.find("\"foo bar\":\n"), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("\t.section\t.rodata\n\"my data\":\n\t.long\t5\n"), std::string::npos) << one.out;
  EXPECT_EQ(one.out.find("caf\xc3\xa9:\n"), std::string::npos) << one.out;

  // The view keeps the quoted data label an instruction names.
  const ToolRun view = run_tool({"--dwarf5", "--view", "--function=foo", "-o", "-", "x.s"});
  EXPECT_EQ(view.status, exit_ok) << view.err;
  EXPECT_NE(view.out.find("\"my data\":\n\t.long\t5\n"), std::string::npos) << view.out;

  // -C comments the C++ label written in UTF-8.
  const ToolRun annotated = run_tool({"--dwarf5", "-C", "-o", "-", "x.s"});
  EXPECT_EQ(annotated.status, exit_ok) << annotated.err;
  EXPECT_NE(annotated.out.find("_Z5caf\xc3\xa9i:\n#; caf\xc3\xa9(int)\n"), std::string::npos) << annotated.out;

  const ToolRun summary = run_tool({"--dwarf5", "--summary", "--function=caf\xc3\xa9(", "x.s"});
  EXPECT_EQ(summary.status, exit_ok) << summary.err;
  EXPECT_EQ(summary.out.rfind("caf\xc3\xa9(int)  s.c:4  1 instruction", 0), 0u) << summary.out;
}

TEST(ModelNames, TwoListingsThatDifferInsideAUtf8FunctionDiffer) {
  ScratchDir dir;
  write_file("s.c", "1\n2\n3\n4\n");
  std::string changed = names_listing;
  const std::string was = "\tleal\t(%rdi,%rdi), %eax\n";
  changed.replace(changed.find(was), was.size(), "\tleal\t(%rdi,%rdi,2), %eax\n");
  write_file("a.s", names_listing);
  write_file("b.s", changed);
  const ToolRun same = run_tool({"--dwarf5", "--diff", "a.s", "a.s"});
  EXPECT_EQ(same.status, exit_ok);
  EXPECT_EQ(same.out, "");
  const ToolRun diff = run_tool({"--dwarf5", "--diff", "a.s", "b.s"});
  EXPECT_EQ(diff.status, exit_differ) << diff.err;
  EXPECT_EQ(diff.out.rfind("@@ caf\xc3\xa9 @@  -2 +2 insns\n", 0), 0u) << diff.out;
}

// A function ends at its .size, clang's .Lfunc_end, or its .cfi_endproc;
// without any, on the line before the next function's label: never on it.
TEST(ModelEnds, WithoutAnEndDirectiveTheLineBeforeTheNextFunction) {
  ScratchDir dir;
  write_file("x.s",
             "\t.type f, @function\n"  // 1
             "f:\n"                    // 2
             "\tnop\n"                 // 3
             "\tret\n"                 // 4
             "\t.type g, @function\n"  // 5
             "g:\n"                    // 6
             "\tret\n");               // 7
  const ToolRun map = run_tool({"--json=-", "x.s"});
  EXPECT_EQ(map.status, exit_ok) << map.err;
  std::string why;
  EXPECT_TRUE(testing::fits_schema(map.out, why)) << why << "\n" << map.out;
  EXPECT_NE(map.out.find("\"mangled\":\"f\",\"first\":2,\"last\":5,"), std::string::npos) << map.out;
  EXPECT_NE(map.out.find("\"mangled\":\"g\",\"first\":6,\"last\":8,"), std::string::npos) << map.out;
  // The selection of f is its lines alone.
  const ToolRun f = run_tool({"--function==f", "--context=0", "-o", "-", "x.s"});
  EXPECT_EQ(f.status, exit_ok) << f.err;
  EXPECT_EQ(f.out.find("g:"), std::string::npos) << f.out;
}

struct StructorCase {
  const char* mangled;
  const char* kind;
};

TEST(StructorKind, FromTheMangledName) {
  const StructorCase cases[] = {
      {"_ZN3FooC1Ev", "complete"},
      {"_ZN3FooC2Ei", "base"},
      {"_ZN3FooC3Ev", "allocating"},
      {"_ZN3FooD0Ev", "deleting"},
      {"_ZN3FooD1Ev", "complete"},
      {"_ZN3FooD2Ev", "base"},
      {"_ZN1BCI11AEi", "complete inheriting"},
      {"_ZN1BCI21AEi", "base inheriting"},
      {"_ZNSt6vectorIiSaIiEEC2Ev", "base"},          // the class's template arguments first
      {"_ZN2ns5Outer5InnerC1ERKS1_", "complete"},    // nested, a substitution in the arguments
      {"_ZN3FooC2IiEET_", "base"},                   // a constructor template
      {"_ZN3BoxILi5EEC2Ev", "base"},                 // a literal's digits are no name's length
      {"_ZNK3Foo3getEv", ""},
      {"_ZN4AC2E1fEv", ""},                          // "AC2E" is a name, not a kind
      {"_Z3addii", ""},
      {"_ZN3FooC2Ev.cold", "base"},
      {"main", ""},
      {"_ZN3", ""},                                  // cut short: nothing, and no reading past it
      {"_ZN99Foo", ""},
  };
  for (const StructorCase& c : cases) EXPECT_EQ(structor_kind(c.mangled), c.kind) << c.mangled;
}

TEST(FunctionList, KindsTellStructorsApartAndAliasesAreRows) {
  ScratchDir dir;
  write_file("x.s",
             "\t.type\t_ZN3FooC2Ei, @function\n"
             "_ZN3FooC2Ei:\n"
             "\tret\n"
             "\t.size\t_ZN3FooC2Ei, .-_ZN3FooC2Ei\n"
             "\t.globl\t_ZN3FooC1Ei\n"
             "\t.set\t_ZN3FooC1Ei,_ZN3FooC2Ei\n"
             "\t.type\t_ZN3FooD0Ev, @function\n"
             "_ZN3FooD0Ev:\n"
             "\tnop\n"
             "\tret\n"
             "\t.size\t_ZN3FooD0Ev, .-_ZN3FooD0Ev\n"
             "\t.set\ttwin, nowhere\n"  // names no function: no row
             "fold = _ZN3FooD0Ev\n"
             "\t.equ\tfold2, fold\n");  // an alias of an alias
  const ToolRun demangled = run_tool({"--list-functions", "x.s"});
  EXPECT_EQ(demangled.status, exit_ok) << demangled.err;
  EXPECT_EQ(demangled.out,
            "1  0  ??:0  Foo::Foo(int) [base]\n"
            "1  0  ??:0  Foo::Foo(int) [complete] (alias of Foo::Foo(int) [base])\n"
            "2  0  ??:0  Foo::~Foo() [deleting]\n"
            "2  0  ??:0  fold (alias of Foo::~Foo() [deleting])\n"
            "2  0  ??:0  fold2 (alias of Foo::~Foo() [deleting])\n");
  const ToolRun mangled = run_tool({"--list-functions", "--no-demangle", "--sort=size", "x.s"});
  EXPECT_EQ(mangled.status, exit_ok) << mangled.err;
  EXPECT_EQ(mangled.out,
            "2  0  ??:0  _ZN3FooD0Ev\n"
            "2  0  ??:0  fold (alias of _ZN3FooD0Ev)\n"
            "2  0  ??:0  fold2 (alias of _ZN3FooD0Ev)\n"
            "1  0  ??:0  _ZN3FooC2Ei\n"
            "1  0  ??:0  _ZN3FooC1Ei (alias of _ZN3FooC2Ei)\n");
}

struct KindCase {
  const char* line;
  LineKind kind;
  const char* name;
  const char* rest;
};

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
  for (const KindCase& c : cases) {
    const std::string line(c.line);
    std::string_view name, rest;
    EXPECT_EQ(classify_line(x86_dialect(), line.data(), line.data() + line.size(), name, rest), c.kind) << c.line;
    EXPECT_EQ(name, c.name) << c.line;
    EXPECT_EQ(rest, c.rest) << c.line;
  }
  // The NUL case, with the bytes after it.
  const std::string with_nul("\tret\0.loc 1 2", 13);
  std::string_view name, rest;
  EXPECT_EQ(classify_line(x86_dialect(), with_nul.data(), with_nul.data() + with_nul.size(), name, rest), LineKind::instruction);
  EXPECT_EQ(name, "ret");
}


TEST(ListingModel, TheSymbolsOperandsName) {
  struct Case {
    const char* operands;
    std::vector<std::string> symbols;
    bool numeric;
  };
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
  for (const Case& c : cases) {
    std::vector<std::string> got;
    bool numeric = false;
    for_each_symbol(x86_dialect(), c.operands, [&](std::string_view s) { got.emplace_back(s); }, &numeric);
    EXPECT_EQ(got, c.symbols) << c.operands;
    EXPECT_EQ(numeric, c.numeric) << c.operands;
  }
}


std::string list_of(const std::string& listing, std::vector<const char*> options = {}) {
  write_file("x.s", listing);
  std::vector<const char*> argv = {"weavasm", "--list-functions"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("x.s");
  Capture out, err;
  EXPECT_EQ(run(static_cast<int>(argv.size()), argv.data(), out.file(), err.file()), exit_ok) << err.text();
  EXPECT_EQ(err.text(), "");
  return out.text();
}

// Where functions end, and what they hold, with expected lists worked out
// from the listings by hand.
TEST(ListingModel, WhereFunctionsEnd) {
  ScratchDir dir;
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
      {"code after .cfi_endproc is the function's when its .size comes after it",
       "\t.file 1 \"s.c\"\n\t.type f, @function\nf:\n\t.cfi_startproc\n\t.cfi_endproc\n\tmovl $1,%eax\n\tret\n"
       "\t.size f,.-f\n",
       "2  0  ??:0  f\n"},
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


// The directives the model tells apart, seen from outside: a selection
// brings the data its function names, to the data's last line, and no
// further than the next label or section.
// Two functions of one source line: each counts its own instructions of
// it, though the second's first comes right after the first's last.
TEST(ModelCounts, EachFunctionCountsItsOwnLines) {
  ScratchDir dir;
  write_file("s.c", "int a;\nint b;\n");
  write_file("x.s",
             "\t.file 1 \"s.c\"\n\t.text\n"
             "\t.type f, @function\nf:\n\t.loc 1 2 0\n\tnop\n\tnop\n\t.size f, .-f\n"
             "\t.type g, @function\ng:\n\t.loc 1 2 0\n\tnop\n\t.size g, .-g\n");
  const ToolRun list = run_tool({"--list-functions", "x.s"});
  EXPECT_EQ(list.status, exit_ok) << list.err;
  EXPECT_EQ(list.out, "2  1  s.c:2  f\n1  1  s.c:2  g\n");
  const ToolRun summary = run_tool({"--summary", "x.s"});
  EXPECT_EQ(summary.status, exit_ok) << summary.err;
  EXPECT_NE(summary.out.find("f  s.c:2  2 instructions, 1 source line, 0.0% from other files\n"
                             "  2  100.0%  s.c:2  int b;\n"),
            std::string::npos)
      << summary.out;
  EXPECT_NE(summary.out.find("g  s.c:2  1 instruction, 1 source line, 0.0% from other files\n"
                             "  1  100.0%  s.c:2  int b;\n"),
            std::string::npos)
      << summary.out;
}

// Thousands of labels, each a jump's target: the view keeps every one the
// code names, however many the model has to tell apart, and not the one
// nothing names.
TEST(ModelSymbols, TheViewKeepsEveryLabelTheCodeNames) {
  ScratchDir dir;
  constexpr int labels = 5000;
  std::string listing = "\t.text\n\t.type f, @function\nf:\n";
  for (int k = 1; k <= labels; ++k) listing += "\tjmp .L" + std::to_string(k) + "\n";
  for (int k = 1; k <= labels; ++k) listing += ".L" + std::to_string(k) + ":\n\tnop\n";
  listing += ".Lunused:\n\tnop\n\t.size f, .-f\n";
  write_file("x.s", listing);
  const ToolRun view = run_tool({"--view", "-o", "-", "x.s"});
  ASSERT_EQ(view.status, exit_ok) << view.err;
  for (int k = 1; k <= labels; ++k)
    ASSERT_NE(view.out.find("\n.L" + std::to_string(k) + ":\n\tnop\n"), std::string::npos) << k;
  EXPECT_EQ(view.out.find(".Lunused"), std::string::npos);
}

TEST(ModelDirectives, DataComesToItsLastLineAndStopsAtASection) {
  ScratchDir dir;
  const auto selection = [](const std::string& data) {
    write_file("x.s", "\t.type f, @function\nf:\n\tleaq d(%rip), %rax\n\tret\n\t.size f, .-f\n\t.data\nd:\n" + data);
    const ToolRun r = run_tool({"--function==f", "--context=0", "-o", "-", "x.s"});
    EXPECT_EQ(r.status, exit_ok) << r.err;
    return r.out;
  };
  // Each word that puts data in place: both lines of the datum are shown.
  for (const char* word : {".long 1", ".quad 1", ".byte 1", ".short 1", ".value 1", ".int 1", ".word 1", ".hword 1",
                           ".2byte 1", ".4byte 1", ".8byte 1", ".octa 1", ".zero 4", ".space 4", ".skip 4", ".fill 1",
                           ".string \"s\"", ".ascii \"s\"", ".asciz \"s\"", ".float 1.0", ".double 1.0",
                           ".uleb128 1", ".sleb128 1", ".dc.a 0", ".single 1.0", ".half 1"}) {
    const std::string line = std::string("\t") + word + "\n";
    const std::string out = selection(line + line + "\t.ident \"x\"\n");
    EXPECT_NE(out.find("d:\n" + line + line), std::string::npos) << word << ":\n" << out;
    EXPECT_EQ(out.find(".ident"), std::string::npos) << word;
  }
  // Each word that begins a section ends the datum: what follows is not
  // shown.
  for (const char* word : {".text", ".data", ".bss", ".section .rodata", ".pushsection .x", ".popsection", ".previous"}) {
    const std::string out = selection(std::string("\t.long 1\n\t") + word + "\n\t.long 2\n");
    EXPECT_NE(out.find("\t.long 1\n"), std::string::npos) << word << ":\n" << out;
    EXPECT_EQ(out.find("\t.long 2\n"), std::string::npos) << word << ":\n" << out;
  }
}

}  // namespace
}  // namespace weavasm
