// The model of a listing's functions as the binary's runs see it: names of
// every form (UTF-8 as gcc writes them, quoted as clang does), where a
// function without an end directive ends, constructors' and destructors'
// kinds, and aliases made by .set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run.h"
#include "functions/structor_kind.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::Capture;
using testing::ScratchDir;
using testing::write_file;

struct Ran {
  int status;
  std::string out, err;
};

Ran run_on(std::vector<const char*> args) {
  args.insert(args.begin(), "weavasm");
  Capture out, err;
  const int status = run(static_cast<int>(args.size()), args.data(), out.file(), err.file());
  return Ran{status, out.text(), err.text()};
}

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
  const Ran list = run_on({"--dwarf5", "--list-functions", "x.s"});
  EXPECT_EQ(list.status, exit_ok) << list.err;
  EXPECT_EQ(list.out,
            "2  1  s.c:2  caf\xc3\xa9\n"
            "3  1  s.c:3  foo bar\n"
            "1  1  s.c:4  caf\xc3\xa9(int)\n");

  // The selection holds the function, and the data it names in quotes.
  const Ran one = run_on({"--dwarf5", "--context=0", "--function==foo bar", "-o", "-", "x.s"});
  EXPECT_EQ(one.status, exit_ok) << one.err;
  EXPECT_NE(one.out.find("\"foo bar\":\n"), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("\t.section\t.rodata\n\"my data\":\n\t.long\t5\n"), std::string::npos) << one.out;
  EXPECT_EQ(one.out.find("caf\xc3\xa9:\n"), std::string::npos) << one.out;

  // The view keeps the quoted data label an instruction names.
  const Ran view = run_on({"--dwarf5", "--view", "--function=foo", "-o", "-", "x.s"});
  EXPECT_EQ(view.status, exit_ok) << view.err;
  EXPECT_NE(view.out.find("\"my data\":\n\t.long\t5\n"), std::string::npos) << view.out;

  // -C comments the C++ label written in UTF-8.
  const Ran annotated = run_on({"--dwarf5", "-C", "-o", "-", "x.s"});
  EXPECT_EQ(annotated.status, exit_ok) << annotated.err;
  EXPECT_NE(annotated.out.find("_Z5caf\xc3\xa9i:\n#; caf\xc3\xa9(int)\n"), std::string::npos) << annotated.out;

  const Ran summary = run_on({"--dwarf5", "--summary", "--function=caf\xc3\xa9(", "x.s"});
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
  const Ran same = run_on({"--dwarf5", "--diff", "a.s", "a.s"});
  EXPECT_EQ(same.status, exit_ok);
  EXPECT_EQ(same.out, "");
  const Ran diff = run_on({"--dwarf5", "--diff", "a.s", "b.s"});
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
  const Ran map = run_on({"--json=-", "x.s"});
  EXPECT_EQ(map.status, exit_ok) << map.err;
  EXPECT_NE(map.out.find("\"mangled\":\"f\",\"first\":2,\"last\":5,"), std::string::npos) << map.out;
  EXPECT_NE(map.out.find("\"mangled\":\"g\",\"first\":6,\"last\":8,"), std::string::npos) << map.out;
  // The selection of f is its lines alone.
  const Ran f = run_on({"--function==f", "--context=0", "-o", "-", "x.s"});
  EXPECT_EQ(f.status, exit_ok) << f.err;
  EXPECT_EQ(f.out.find("g:"), std::string::npos) << f.out;
}

struct KindCase {
  const char* mangled;
  const char* kind;
};

TEST(StructorKind, FromTheMangledName) {
  const KindCase cases[] = {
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
  for (const KindCase& c : cases) EXPECT_EQ(structor_kind(c.mangled), c.kind) << c.mangled;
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
  const Ran demangled = run_on({"--list-functions", "x.s"});
  EXPECT_EQ(demangled.status, exit_ok) << demangled.err;
  EXPECT_EQ(demangled.out,
            "1  0  ??:0  Foo::Foo(int) [base]\n"
            "1  0  ??:0  Foo::Foo(int) [complete] (alias of Foo::Foo(int) [base])\n"
            "2  0  ??:0  Foo::~Foo() [deleting]\n"
            "2  0  ??:0  fold (alias of Foo::~Foo() [deleting])\n"
            "2  0  ??:0  fold2 (alias of Foo::~Foo() [deleting])\n");
  const Ran mangled = run_on({"--list-functions", "--no-demangle", "--sort=size", "x.s"});
  EXPECT_EQ(mangled.status, exit_ok) << mangled.err;
  EXPECT_EQ(mangled.out,
            "2  0  ??:0  _ZN3FooD0Ev\n"
            "2  0  ??:0  fold (alias of _ZN3FooD0Ev)\n"
            "2  0  ??:0  fold2 (alias of _ZN3FooD0Ev)\n"
            "1  0  ??:0  _ZN3FooC2Ei\n"
            "1  0  ??:0  _ZN3FooC1Ei (alias of _ZN3FooC2Ei)\n");
}

}  // namespace
}  // namespace weavasm
