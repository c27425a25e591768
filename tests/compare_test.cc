// Comparing two builds: the edit script, the instructions' normal form,
// the names two builds give one file, how changes are grouped for showing,
// and whole comparisons as the binary runs them.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "compare/edit_script.h"
#include "compare/function_code.h"
#include "compare/function_diff.h"
#include "driver/run.h"
#include "index/source_lookup.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::Capture;
using testing::ScratchDir;
using testing::write_file;

// Applies a script: the kept and inserted items, in order, must be b, and
// the kept and deleted ones a.
void check_script(const std::string& a, const std::string& b, const std::vector<Edit>& edits) {
  std::string from_a, to_b;
  std::size_t ai = 0, bi = 0;
  for (const Edit& e : edits) {
    if (e.kind != Edit::ins) {
      ASSERT_EQ(e.a_at, ai) << a << " -> " << b;
      from_a += a[ai++];
    }
    if (e.kind != Edit::del) {
      ASSERT_EQ(e.b_at, bi) << a << " -> " << b;
      to_b += b[bi++];
    }
    if (e.kind == Edit::keep) {
      ASSERT_EQ(a[e.a_at], b[e.b_at]);
    }
  }
  EXPECT_EQ(from_a, a);
  EXPECT_EQ(to_b, b);
}

std::size_t lcs(const std::string& a, const std::string& b) {
  std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j)
      t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
  return t[a.size()][b.size()];
}

std::size_t kept(const std::vector<Edit>& edits) {
  std::size_t n = 0;
  for (const Edit& e : edits) n += e.kind == Edit::keep;
  return n;
}

TEST(EditScript, IsRightAndShortest) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"abc", ""}, {"", "abc"}, {"abc", "abc"}, {"abcabba", "cbabac"},
      {"xaby", "xby"}, {"ab", "ba"}, {"aaaa", "aa"}, {"abc", "xyz"},
  };
  for (const auto& c : cases) {
    const std::string a = c.first, b = c.second;
    const auto edits = edit_script(a.size(), b.size(), [&](std::size_t i, std::size_t j) { return a[i] == b[j]; });
    check_script(a, b, edits);
    EXPECT_EQ(kept(edits), lcs(a, b)) << a << " -> " << b;
  }
  // Random sequences of a few letters: many equal items, many paths.
  std::mt19937 rng(99);
  for (int round = 0; round < 500; ++round) {
    std::string a, b;
    for (unsigned i = rng() % 30; i > 0; --i) a += static_cast<char>('a' + rng() % 3);
    for (unsigned i = rng() % 30; i > 0; --i) b += static_cast<char>('a' + rng() % 3);
    const auto edits = edit_script(a.size(), b.size(), [&](std::size_t i, std::size_t j) { return a[i] == b[j]; });
    check_script(a, b, edits);
    ASSERT_EQ(kept(edits), lcs(a, b)) << a << " -> " << b;
  }
}

TEST(EditScript, PastItsBoundTheScriptIsStillRight) {
  std::mt19937 rng(7);
  std::string a, b;
  for (int i = 0; i < 3000; ++i) a += static_cast<char>('a' + rng() % 20);
  for (int i = 0; i < 3000; ++i) b += static_cast<char>('a' + rng() % 20);
  a = "head" + a + "tail";
  b = "head" + b + "tail";
  const auto edits =
      edit_script(a.size(), b.size(), [&](std::size_t i, std::size_t j) { return a[i] == b[j]; }, 16);
  check_script(a, b, edits);
  EXPECT_EQ(kept(edits), 8u);  // the common head and tail only
}

// The bound is the most edits searched for: a script that needs exactly
// that many is still found (not replaced by deleting and inserting all).
TEST(EditScript, FindsAScriptThatNeedsExactlyItsBound) {
  // 256 + 256 items on each side that the other lacks, around one item
  // both have: 1024 edits and a kept item, with the bound the comparison
  // uses.
  std::string a, b;
  for (int i = 0; i < 256; ++i) a += 'a', b += 'b';
  a += 'k', b += 'k';
  for (int i = 0; i < 256; ++i) a += 'c', b += 'd';
  const auto same = [&](std::size_t i, std::size_t j) { return a[i] == b[j]; };
  const auto edits = edit_script(a.size(), b.size(), same);
  check_script(a, b, edits);
  EXPECT_EQ(kept(edits), 1u);
  EXPECT_EQ(edits.size(), 1025u);
  // The same at a small bound given.
  const std::string x = "akc", y = "bkd";
  const auto small = edit_script(3, 3, [&](std::size_t i, std::size_t j) { return x[i] == y[j]; }, 4);
  check_script(x, y, small);
  EXPECT_EQ(kept(small), 1u);
}

TEST(FunctionCode, TheNormalForm) {
  struct Case {
    const char* insn;
    Ignore ignore;
    const char* norm;
  };
  const Ignore none{}, regs{true, false, false}, imms{false, true, false}, syms{false, false, true};
  const Case cases[] = {
      {"movl\t$1, %eax", none, "movl $1,%eax"},
      {"movl   $1 ,  %eax   ", none, "movl $1,%eax"},
      {"addq\t$16, %rax  # comment", none, "addq $16,%rax"},
      {"jmp\t.L7", none, "jmp .L#1"},
      {"jmp\t.LBB0_3", none, "jmp .L#1"},
      {"leaq\t.LC12(%rip), %rdi", none, "leaq .L#1(%rip),%rdi"},
      {"jne\t1b", none, "jne .L#1"},
      {"call\tfoo@PLT", none, "call foo@PLT"},
      {"call\tfoo@PLT", syms, "call L"},
      {"movl\t%edi, %r12d", regs, "movl %r,%r"},
      {"movl\t$42, 8(%rsp)", imms, "movl $i,8(%rsp)"},
      {"movl\t$-1, %eax", imms, "movl $i,%eax"},
      {"movabsq\t$0x1f, %rax", imms, "movabsq $i,%rax"},
      {".Lnot_a_mnemonic", none, ".Lnot_a_mnemonic"},
  };
  for (const Case& c : cases) {
    LabelNumbers labels;
    std::string out;
    normalise_instruction(x86_dialect(), c.insn, c.ignore, labels, out);
    EXPECT_EQ(out, c.norm) << c.insn;
  }
  // Labels are numbered in the order the function first names them.
  LabelNumbers labels;
  std::string a, b;
  for (const char* insn : {"jmp .L9", "jne .L4", "jmp .L9"}) normalise_instruction(x86_dialect(), insn, none, labels, a += '|');
  labels.clear();
  for (const char* insn : {"jmp .L2", "jne .L3", "jmp .L2"}) normalise_instruction(x86_dialect(), insn, none, labels, b += '|');
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, "|jmp .L#1|jne .L#2|jmp .L#1");
}

// What the assembler encodes alike is alike, and nothing else: each pair
// was checked with GNU as (a `q` form with --64, an `l` form with --32;
// tests/e2e/diff_spellings_test.sh checks them all again).
TEST(FunctionCode, SpellingsOfOneInstructionAreOne) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"ret", "retq", true},
      {"ret", "retl", true},
      {"call\tfoo", "callq\tfoo", true},
      {"call\t*%rax", "callq\t*%rax", true},
      {"calll\tfoo", "call\tfoo", true},
      {"jmp\t*%rax", "jmpq\t*%rax", true},
      {"push\t%rbp", "pushq\t%rbp", true},
      {"pushl\t%ebp", "push\t%ebp", true},
      {"pop\t%rbp", "popq\t%rbp", true},
      {"leave", "leaveq", true},
      {"pushf", "pushfq", true},
      {"popfq", "popf", true},
      {"sall\t$2, %eax", "shll\t$2, %eax", true},
      {"salq\t%cl, %rax", "shlq\t%cl, %rax", true},
      {"jae\t.L3", "jnb\t.L3", true},
      {"jae\t.L3", "jnc\t.L3", true},
      {"jb\t.L3", "jc\t.L3", true},
      {"jb\t.L3", "jnae\t.L3", true},
      {"je\t.L3", "jz\t.L3", true},
      {"jne\t.L3", "jnz\t.L3", true},
      {"jbe\t.L3", "jna\t.L3", true},
      {"ja\t.L3", "jnbe\t.L3", true},
      {"jp\t.L3", "jpe\t.L3", true},
      {"jnp\t.L3", "jpo\t.L3", true},
      {"jl\t.L3", "jnge\t.L3", true},
      {"jge\t.L3", "jnl\t.L3", true},
      {"jle\t.L3", "jng\t.L3", true},
      {"jg\t.L3", "jnle\t.L3", true},
      {"setae\t%al", "setnb\t%al", true},
      {"sete\t%al", "setz\t%al", true},
      {"setg\t%al", "setnle\t%al", true},
      {"cmovne\t%edx, %eax", "cmovnz\t%edx, %eax", true},
      {"cmovl\t%rdx, %rax", "cmovlq\t%rdx, %rax", true},
      {"cmovl\t%edx, %eax", "cmovll\t%edx, %eax", true},
      {"cmove\t%edx, %eax", "cmovel\t%edx, %eax", true},
      {"cmovge\t%edx, %eax", "cmovnll\t%edx, %eax", true},
      {"cmovae\t%dx, %ax", "cmovnbw\t%dx, %ax", true},
      {"rep stosq", "repz stosq", true},
      {"repne scasb", "repnz scasb", true},
      {"rep ret", "repz retq", true},
      {"lock xaddl\t%eax, (%rdx)", "lock xaddl %eax,(%rdx)", true},
      {"notrack jmp\t*%rax", "notrack jmpq\t*%rax", true},
      // Near misses.
      {"jb\t.L3", "jbe\t.L3", false},
      {"jl\t.L3", "jle\t.L3", false},
      {"jae\t.L3", "ja\t.L3", false},
      {"jp\t.L3", "jnp\t.L3", false},
      {"setl\t%al", "setle\t%al", false},
      {"cmovl\t%edx, %eax", "cmovle\t%edx, %eax", false},
      {"cmovll\t%edx, %eax", "cmovlel\t%edx, %eax", false},
      {"pushw\t$1", "pushq\t$1", false},
      {"iret", "iretq", false},
      {"rep ret", "ret", false},
      {"notrack jmp\t*%rax", "jmp\t*%rax", false},
      {"lock addl\t$1, (%rax)", "addl\t$1, (%rax)", false},
      {"sarl\t$2, %eax", "shll\t$2, %eax", false},
      {"shrl\t$2, %eax", "shll\t$2, %eax", false},
      {"loope\t.L3", "loopne\t.L3", false},
      {"jmp\t*%rax", "call\t*%rax", false},
  };
  for (const Ignore& ignore : {Ignore{}, Ignore{true, true, true}}) {
    for (const Case& c : cases) {
      LabelNumbers la, lb;
      std::string na, nb;
      normalise_instruction(x86_dialect(), c.a, ignore, la, na);
      normalise_instruction(x86_dialect(), c.b, ignore, lb, nb);
      EXPECT_EQ(na == nb, c.same) << c.a << " / " << c.b << ": " << na << " / " << nb;
    }
  }
  // Only the comparison's form changes: the mnemonic's normal spelling,
  // and the word after a prefix is a mnemonic, not a symbol.
  LabelNumbers labels;
  std::string out;
  normalise_instruction(x86_dialect(), "repz stosq", Ignore{false, false, true}, labels, out);
  EXPECT_EQ(out, "rep stosq");
  out.clear();
  normalise_instruction(x86_dialect(), "jnb\t.L7", Ignore{}, labels, out);
  EXPECT_EQ(out, "jae .L#1");
}

TEST(SourceKey, TwoBuildDirectoriesNameOneFile) {
  struct Case {
    SourceName name;
    const char* comp_dir;
    unsigned strip;
    const char* key;
  };
  const Case cases[] = {
      {{"/build/a/src/x.c", "src/x.c"}, "/build/a", 0, "src/x.c"},
      {{"/build/b/src/x.c", "src/x.c"}, "/build/b/", 0, "src/x.c"},
      {{"/build/a/inc/y.h", ""}, "/build/a", 0, "inc/y.h"},  // absolute, under the compilation directory
      {{"/build/ab/y.h", ""}, "/build/a", 0, "/build/ab/y.h"},  // not under it
      {{"/usr/include/stdio.h", ""}, "/build/a", 0, "/usr/include/stdio.h"},
      {{"/home/u/src/z.c", ""}, "", 2, "src/z.c"},
      {{"./table.h", ""}, "", 0, "table.h"},
      {{"/build/a/./t.h", "./t.h"}, "/build/a", 0, "t.h"},
      {{"plain.c", ""}, "", 0, "plain.c"},
      // Compilers' spellings of one name.
      {{"/usr/bin/../lib/gcc/x86_64-linux-gnu/12/../../../../include/c++/12/bits/basic_string.h", ""}, "/build/a", 0,
       "/usr/include/c++/12/bits/basic_string.h"},
      {{"/usr/include/c++/12/bits/basic_string.h", ""}, "/build/a", 0, "/usr/include/c++/12/bits/basic_string.h"},
      {{"/usr//include/./stdio.h", ""}, "", 0, "/usr/include/stdio.h"},
      {{"/build/a/src/../inc/u.h", "src/../inc/u.h"}, "/build/a", 0, "inc/u.h"},
      {{"/build/a/./inc//u.h", ""}, "/build/a", 0, "inc/u.h"},
      {{"/build/a/../b/u.h", ""}, "/build/a", 0, "/build/b/u.h"},  // lexically not under it
      {{"/x/../home/u/src/z.c", ""}, "", 2, "src/z.c"},
      {{"../lib/k.h", "../lib/k.h"}, "/build/a", 0, "../lib/k.h"},
  };
  for (const Case& c : cases) EXPECT_EQ(source_key(c.name, c.comp_dir, c.strip), c.key) << c.name.full;
}

// A function's code made by hand: each instruction's source line (in one
// file) and text.
FunctionCode code_of(const std::vector<std::pair<std::uint32_t, std::string>>& insns) {
  FunctionCode c;
  LabelNumbers labels;
  for (const auto& i : insns) {
    FunctionCode::Instruction in;
    in.key = SharedKey{0, i.first};
    in.text_at = static_cast<std::uint32_t>(c.text.size());
    c.text += i.second;
    in.text_len = static_cast<std::uint32_t>(i.second.size());
    in.norm_at = static_cast<std::uint32_t>(c.norms.size());
    normalise_instruction(x86_dialect(), i.second, Ignore{}, labels, c.norms);
    in.norm_len = static_cast<std::uint32_t>(c.norms.size() - in.norm_at);
    in.hash = std::hash<std::string_view>()(std::string_view(c.norms).substr(in.norm_at, in.norm_len));
    c.insns.push_back(in);
  }
  return c;
}

// The script shown: "=x" kept, "-x" deleted, "+x" inserted, and "|" where
// one change group ends and another begins.
std::string shown(const FunctionCode& a, const FunctionCode& b, const std::vector<Edit>& edits) {
  std::string out;
  for (std::size_t i = 0; i < edits.size();) {
    if (edits[i].kind == Edit::keep) {
      out += " =" + std::string(b.line(edits[i].b_at));
      ++i;
      continue;
    }
    const ChangeGroup g = change_group(a, b, edits, i);
    EXPECT_GT(g.end, g.first);
    out += " |";
    for (std::size_t k = g.first; k < g.end; ++k)
      out += edits[k].kind == Edit::del ? " -" + std::string(a.line(edits[k].a_at)) : " +" + std::string(b.line(edits[k].b_at));
    i = g.end;
  }
  return out;
}

// Changes are shown by source line: a deletion and an insertion of one line
// between the same kept instructions are one group (a changed pair), and
// those of different lines never are, however the script interleaved them.
TEST(DiffFunctions, ChangesAreGroupedBySourceLine) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint32_t, std::string>> a, b;
    const char* want;
  };
  const Case cases[] = {
      {"one line changed", {{3, "p"}, {4, "x"}, {5, "r"}}, {{3, "p"}, {4, "y"}, {5, "r"}}, " =p | -x +y =r"},
      {"a line gone, another come: no pair",
       {{3, "p"}, {4, "andl"}, {5, "r"}},
       {{3, "p"}, {6, "cmpq"}, {5, "r"}},
       " =p | -andl | +cmpq =r"},
      {"two lines changed at once: each with its own",
       {{3, "p"}, {4, "a1"}, {4, "a2"}, {5, "b1"}, {9, "r"}},
       {{3, "p"}, {4, "c1"}, {5, "d1"}, {5, "d2"}, {9, "r"}},
       " =p | -a1 -a2 +c1 | -b1 +d1 +d2 =r"},
      {"lines in another order on one side",
       {{3, "p"}, {4, "a"}, {5, "b"}, {6, "e"}, {9, "r"}},
       {{3, "p"}, {5, "c"}, {6, "f"}, {4, "d"}, {9, "r"}},
       " =p | -a | -b +c | -e +f | +d =r"},
  };
  for (const Case& c : cases) {
    const FunctionCode a = code_of(c.a), b = code_of(c.b);
    const std::vector<Edit> edits = diff_functions(a, b);
    EXPECT_EQ(shown(a, b, edits), c.want) << c.what;
  }
  // Random functions: the script stays right, every group is one line's,
  // its deletions first, and no stretch of changes deletes an instruction
  // it inserts (that one is kept, whatever line each side gives it).
  std::mt19937 rng(5);
  for (int round = 0; round < 400; ++round) {
    std::vector<std::pair<std::uint32_t, std::string>> x, y;
    for (unsigned i = rng() % 25; i > 0; --i) x.emplace_back(1 + rng() % 4, std::string(1, static_cast<char>('a' + rng() % 4)));
    for (unsigned i = rng() % 25; i > 0; --i) y.emplace_back(1 + rng() % 4, std::string(1, static_cast<char>('a' + rng() % 4)));
    const FunctionCode a = code_of(x), b = code_of(y);
    const std::vector<Edit> edits = diff_functions(a, b);
    std::string sa, sb;
    for (const auto& i : x) sa += i.second;
    for (const auto& i : y) sb += i.second;
    if (sa == sb) {
      EXPECT_TRUE(edits.empty());
      continue;
    }
    check_script(sa, sb, edits);
    for (std::size_t i = 0; i < edits.size();) {
      if (edits[i].kind == Edit::keep) {
        ++i;
        continue;
      }
      const ChangeGroup g = change_group(a, b, edits, i);
      ASSERT_GT(g.end, g.first);
      for (std::size_t k = g.first; k < g.end; ++k) {
        EXPECT_EQ(edits[k].kind, k < g.insertions ? Edit::del : Edit::ins);
        EXPECT_EQ(edit_key(a, b, edits[k]), edit_key(a, b, edits[g.first]));
      }
      i = g.end;
    }
    for (std::size_t i = 0; i < edits.size();) {
      std::size_t j = i;
      std::string deleted, inserted;
      for (; j < edits.size() && edits[j].kind != Edit::keep; ++j)
        (edits[j].kind == Edit::del ? deleted : inserted) += edits[j].kind == Edit::del ? sa[edits[j].a_at] : sb[edits[j].b_at];
      for (char c : deleted) EXPECT_EQ(inserted.find(c), std::string::npos) << sa << " -> " << sb;
      i = j == i ? i + 1 : j;
    }
  }
}

// A group's insertions written before its deletions are put after them,
// whatever found the script; their places on the other side follow.
TEST(DiffFunctions, AGroupsDeletionsComeFirst) {
  const FunctionCode a = code_of({{3, "p"}, {4, "x"}, {4, "z"}, {9, "r"}});
  const FunctionCode b = code_of({{3, "p"}, {4, "y"}, {5, "w"}, {9, "r"}});
  std::vector<Edit> edits = {{Edit::keep, 0, 0}, {Edit::ins, 1, 1}, {Edit::del, 1, 2}, {Edit::del, 2, 2},
                             {Edit::ins, 3, 2}, {Edit::keep, 3, 3}};
  deletions_first(a, b, edits);
  EXPECT_EQ(shown(a, b, edits), " =p | -x -z +y | +w =r");
  check_script("pxzr", "pywr", edits);
  EXPECT_EQ(edits[1].b_at, 1u);  // x and z go before y
  EXPECT_EQ(edits[2].b_at, 1u);
  EXPECT_EQ(edits[3].a_at, 3u);  // y comes after them
}

// Whole comparisons, as the binary runs them: OLD and NEW listings of
// src.c (there, unless the case says it is missing).
struct DiffCase {
  const char* what;
  std::string older, newer;
  std::vector<const char*> options;
  bool source_there;
  std::string out;
  std::string err;
  int status;
};

void PrintTo(const DiffCase& c, std::ostream* os) { *os << '"' << c.what << '"'; }

class DiffRun : public ::testing::TestWithParam<DiffCase> {};

TEST_P(DiffRun, SaysWhatChanged) {
  ScratchDir dir;
  const DiffCase& c = GetParam();
  if (c.source_there) write_file("src.c", "int f(int x)\n{\n    int y = x + 1;\n    return y * 2;\n}\nint g(void);\n");
  write_file("old.s", c.older);
  write_file("new.s", c.newer);
  std::vector<const char*> args = {"weavasm", "--diff"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back("old.s");
  args.push_back("new.s");
  Capture out, err;
  const int status = run(static_cast<int>(args.size()), args.data(), out.file(), err.file());
  EXPECT_EQ(out.text(), c.out);
  EXPECT_EQ(err.text(), c.err);
  EXPECT_EQ(status, c.status);
}

// A function: its label, and its body of `.loc` and instruction lines.
std::string function(const std::string& name, const std::string& body) {
  return "\t.globl\t" + name + "\n\t.type\t" + name + ", @function\n" + name + ":\n\t.cfi_startproc\n" + body +
         "\t.cfi_endproc\n\t.size\t" + name + ", .-" + name + "\n";
}
const std::string head = "\t.file\t\"src.c\"\n\t.text\n\t.file 1 \"src.c\"\n";
const std::string f_body = "\t.loc 1 3 5\n\tleal\t1(%rdi), %eax\n\t.loc 1 4 5\n\taddl\t%eax, %eax\n\tret\n";
const std::string g_body = "\t.loc 1 6 1\n\txorl\t%eax, %eax\n\tret\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, DiffRun,
    ::testing::Values(
        DiffCase{"the same: nothing, status 0", head + function("f", f_body), head + function("f", f_body), {}, true,
                 "", "", 0},
        DiffCase{"a removed function alone makes the status 1", head + function("f", f_body) + function("g", g_body),
                 head + function("f", f_body), {}, true, "@@ g @@  removed, -2 insns\n", "", 1},
        DiffCase{"an added function alone makes the status 1", head + function("f", f_body),
                 head + function("f", f_body) + function("g", g_body), {}, true, "@@ g @@  added, +2 insns\n", "", 1},
        DiffCase{"a removed function in the table",
                 head + function("f", f_body) + function("g", g_body), head + function("f", f_body), {"--diff-stat"},
                 true, "OLD  NEW  DELTA  NAME\n  2    -     -2  g\n  2    0     -2    src.c:6\n  5    3     -2  total\n",
                 "", 1},
        // Two functions of one name: the second is the second's
        // counterpart, not the first's.
        DiffCase{"functions of one name pair in their order",
                 head + function("f", f_body) + function("f", "\t.loc 1 4 5\n\tmovl\t$2, %eax\n\tret\n"),
                 head + function("f", f_body) + function("f", "\t.loc 1 4 5\n\tmovl\t$3, %eax\n\tret\n"),
                 {},
                 true,
                 "@@ f @@  -2 +2 insns\nsrc.c:4   return y * 2;\n-\tmovl\t$2, %eax\n+\tmovl\t$3, %eax\n \tret\n",
                 "",
                 1},
        DiffCase{"functions of one name, all the same",
                 head + function("f", f_body) + function("f", g_body),
                 head + function("f", f_body) + function("f", g_body), {}, true, "", "", 0},
        // What follows .cfi_endproc before .size is the function's (its
        // symbol's size holds it), as the other views count: two more
        // instructions of the line of the .loc before them.
        DiffCase{"instructions after .cfi_endproc, before .size, are the function's", head + function("f", f_body),
                 head + "\t.globl\tf\n\t.type\tf, @function\nf:\n\t.cfi_startproc\n" + f_body +
                     "\t.cfi_endproc\n\tud2\n\tnop\n\t.size\tf, .-f\n",
                 {"--diff-stat"}, true,
                 "OLD  NEW  DELTA  NAME\n  3    5     +2  f\n  2    4     +2    src.c:4\n  3    5     +2  total\n", "", 1},
        // A kept instruction the older side gives another line: no "only
        // in" heading over it (it is in both).
        DiffCase{"an unchanged instruction of another line is under no only-in heading",
                 head + function("f", "\t.loc 1 3 5\n\tleal\t1(%rdi), %eax\n\t.loc 1 4 5\n\taddl\t%eax, %eax\n"
                                      "\t.loc 1 5 1\n\tret\n"),
                 head + function("f", "\t.loc 1 3 5\n\tleal\t1(%rdi), %eax\n\t.loc 1 4 5\n\tsall\t%eax\n"
                                      "\t.loc 1 6 1\n\tret\n"),
                 {},
                 true,
                 "@@ f @@  -3 +3 insns\nsrc.c:3   int y = x + 1;\n \tleal\t1(%rdi), %eax\nsrc.c:4   return y * 2;\n"
                 "-\taddl\t%eax, %eax\n+\tsall\t%eax\nsrc.c:6   int g(void);\n \tret\n",
                 "",
                 1},
        // gcc gives a function's ret its closing brace, clang its last
        // statement: the ret is the same, kept, not removed and added.
        DiffCase{"the same instruction of another line on the other side is kept",
                 head + function("f", "\t.loc 1 3 5\n\tleal\t1(%rdi), %eax\n\taddl\t%eax, %eax\n\t.loc 1 5 1\n"
                                      "\tret\n"),
                 head + function("f", "\t.loc 1 3 5\n\tleal\t1(%rdi), %eax\n\taddl\t%eax, %eax\n\tpopq\t%rcx\n"
                                      "\tretq\n"),
                 {},
                 true,
                 "@@ f @@  -3 +4 insns\nsrc.c:3   int y = x + 1;\n \tleal\t1(%rdi), %eax\n \taddl\t%eax, %eax\n"
                 "+\tpopq\t%rcx\n \tretq\n",
                 "",
                 1},
        // ... and what is around it stays where the comparison of lines put
        // it: the insertion of line 3 by line 3, before line 5's deletion.
        DiffCase{"the rest of the stretch keeps its order",
                 head + function("f", "\t.loc 1 3 5\n\tleal\t1(%rdi), %eax\n\taddl\t%eax, %eax\n\t.loc 1 5 1\n"
                                      "\txorl\t%eax, %eax\n\tret\n"),
                 head + function("f", "\t.loc 1 3 5\n\tleal\t1(%rdi), %eax\n\taddl\t%eax, %eax\n\tpopq\t%rcx\n"
                                      "\tretq\n"),
                 {},
                 true,
                 "@@ f @@  -4 +4 insns\nsrc.c:3   int y = x + 1;\n \tleal\t1(%rdi), %eax\n \taddl\t%eax, %eax\n"
                 "+\tpopq\t%rcx\nonly in old: src.c:5\n-\txorl\t%eax, %eax\nsrc.c:3   int y = x + 1;\n \tretq\n",
                 "",
                 1},
        // The newer side's source missing: the lines still come from the
        // .loc lines, as the older side's do.
        DiffCase{"the lines of a side whose source is missing",
                 head + function("f", f_body),
                 head + function("f", "\t.loc 1 3 5\n\tleal\t1(%rdi), %eax\n\t.loc 1 4 5\n\tsall\t%eax\n\tret\n"),
                 {"--diff-stat"}, false,
                 "OLD  NEW  DELTA  NAME\n  3    3      0  f\n  2    2      0    src.c:4\n  3    3      0  total\n",
                 "new.s: 003: '.file': invalid format: open file name: \"\t.file 1 \"src.c\"\"\n", 1},
        DiffCase{"the lines of a side whose source is missing, --dwarf5",
                 head + function("f", f_body),
                 head + function("f", "\t.loc 1 3 5\n\tleal\t1(%rdi), %eax\n\t.loc 1 4 5\n\tsall\t%eax\n\tret\n"),
                 {"--dwarf5", "--diff-stat"}, false,
                 "OLD  NEW  DELTA  NAME\n  3    3      0  f\n  2    2      0    src.c:4\n  3    3      0  total\n",
                 "new.s: 003: '.file': invalid format: source not found: \"\t.file 1 \"src.c\"\" (looked in: .)\n", 1},
        // An instruction both sides have, unchanged, is never added or
        // removed, nor under an "only in" heading.
        DiffCase{"unchanged instructions where a source is missing",
                 head + function("f", "\t.loc 1 3 5\n\txorl\t%r8d, %r8d\n\tleal\t1(%rdi), %eax\n\t.loc 1 4 5\n"
                                      "\taddl\t%eax, %eax\n\tret\n"),
                 head + function("f", "\t.loc 1 3 5\n\txorl\t%r8d, %r8d\n\tleal\t1(%rdi), %eax\n\t.loc 1 4 5\n"
                                      "\tsall\t%eax\n\tret\n"),
                 {"--dwarf5"}, false,
                 "@@ f @@  -4 +4 insns\nsrc.c:3\n \txorl\t%r8d, %r8d\n \tleal\t1(%rdi), %eax\nsrc.c:4\n"
                 "-\taddl\t%eax, %eax\n+\tsall\t%eax\n \tret\n",
                 "new.s: 003: '.file': invalid format: source not found: \"\t.file 1 \"src.c\"\" (looked in: .)\n", 1}));

}  // namespace
}  // namespace weavasm
