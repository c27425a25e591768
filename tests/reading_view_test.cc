// The view's names under -C, and -C wherever the tool shows a name: the
// view (names demangled where they stand), the selection (a comment after
// each C++ label) and the reports (demangled, as without -C).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run.h"
#include "tests/test_util.h"
#include "views/reading_view.h"

namespace weavasm {
namespace {

using testing::Capture;
using testing::ScratchDir;
using testing::write_file;

struct DemangleCase {
  const char* text;
  const char* shown;
};

// Names that must change and text that must come back untouched share one table. In the jump to
// _Z3fooi.cold the suffix belongs to the symbol and becomes [clone .cold], while @PLT and +16 are
// not part of it and stay behind the demangled name.
TEST(DemangledText, NamesWhereTheyStand) {
  const DemangleCase cases[] = {
      {"\tcall\t_Z3fooi@PLT", "\tcall\tfoo(int)@PLT"},
      {"_Z3fooi:", "foo(int):"},
      {"\tleaq\t_ZTV3Bar+16(%rip), %rax", "\tleaq\tvtable for Bar+16(%rip), %rax"},
      {"\tjmp\t_Z3fooi.cold", "\tjmp\tfoo(int) [clone .cold]"},
      {"\tcall\t__Z3fooi", "\tcall\tfoo(int)"},  // Mach-O's underscore
      {"\t.set\t_ZN3FooC1Ev,_ZN3FooC2Ev", "\t.set\tFoo::Foo() [complete],Foo::Foo() [base]"},
      {"\t.string\t\"_Z3fooi\"", "\t.string\t\"_Z3fooi\""},  // a text, not a name
      {"\tcall\tx_Z3fooi", "\tcall\tx_Z3fooi"},              // inside another name
      {"\tcall\t_Zfoo", "\tcall\t_Zfoo"},                    // not a mangled name
      {"\tmovl\t$1, %eax", "\tmovl\t$1, %eax"},
  };
  // buf is new for each case, so nothing left by the case before can be taken for a result, and it
  // is still alive when the result is compared.
  for (const DemangleCase& c : cases) {
    std::string buf;
    EXPECT_EQ(demangled_text(c.text, buf), c.shown) << c.text;
  }
}

struct NameCase {
  const char* what;
  // The options alone: the test puts the program's name before them and the listing's name after
  // them.
  std::vector<const char*> args;
  std::vector<const char*> present, absent;
};

class NamesShown : public ::testing::TestWithParam<NameCase> {};

// GoogleTest finds this through the argument's namespace and prints the case's words instead of
// the struct's bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

// twice holds two instructions, leal and ret, and main two more, movl and the jump to twice. The
// labels .LFB0 and .LFE0 are referred to from .debug_info alone. No .loc line stands here, so the
// reports have no source place to give.
const char* const cxx_listing =
    "\t.text\n"
    "\t.globl\t_Z5twicei\n"
    "\t.type\t_Z5twicei, @function\n"
    "_Z5twicei:\n"
    ".LFB0:\n"
    "\tleal\t(%rdi,%rdi), %eax\n"
    "\tret\n"
    ".LFE0:\n"
    "\t.size\t_Z5twicei, .-_Z5twicei\n"
    "\t.globl\tmain\n"
    "\t.type\tmain, @function\n"
    "main:\n"
    "\tmovl\t$2, %edi\n"
    "\tjmp\t_Z5twicei\n"
    "\t.size\tmain, .-main\n"
    "\t.section\t.debug_info,\"\",@progbits\n"
    "\t.quad\t.LFB0\n"
    "\t.quad\t.LFE0\n";

// Both lists are searched for in standard output, so a case that makes a listing has to pass -o -,
// while the reports go there by themselves.
TEST_P(NamesShown, AsTheOptionsSay) {
  const NameCase& c = GetParam();
  ScratchDir dir;
  write_file("x.s", cxx_listing);
  std::vector<const char*> argv = {"weavasm"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  argv.push_back("x.s");
  Capture out, err;
  EXPECT_EQ(run(static_cast<int>(argv.size()), argv.data(), out.file(), err.file()), exit_ok) << err.text();
  EXPECT_EQ(err.text(), "");
  for (const char* p : c.present) EXPECT_NE(out.text().find(p), std::string::npos) << p << " in:\n" << out.text();
  for (const char* a : c.absent) EXPECT_EQ(out.text().find(a), std::string::npos) << a << " in:\n" << out.text();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamesShown,
    ::testing::Values(
        // The compiler's labels only debugging data names are not shown.
        NameCase{"the view: names as written", {"--view", "-o", "-"},
                 {"_Z5twicei:\n\tleal", "\tjmp\t_Z5twicei\n"}, {".LFB0", ".LFE0", "twice(int)"}},
        NameCase{"the view with -C: demangled where they stand", {"--view", "-C", "-o", "-"},
                 {"\ntwice(int):\n\tleal", "\tjmp\ttwice(int)\n"}, {"_Z5twicei", ".LFB0", ".LFE0"}},
        NameCase{"a function's view with -C", {"--view", "-C", "--function=main", "-o", "-"},
                 {"main:\n", "\tjmp\ttwice(int)\n"}, {"_Z5twicei", "leal"}},
        NameCase{"the selection with -C: a comment after the label", {"-C", "--function=twice", "-o", "-"},
                 {"_Z5twicei:\n#; twice(int)\n"}, {"main:"}},
        NameCase{"the function list with -C: demangled", {"-C", "--list-functions"},
                 {"2  0  ??:0  twice(int)\n", "2  0  ??:0  main\n"}, {"_Z5twicei"}},
        NameCase{"the summary with -C: demangled", {"-C", "--summary", "--function=twice"},
                 {"twice(int)  ??:0  2 instructions"}, {"_Z5twicei"}}));

}  // namespace
}  // namespace weavasm
