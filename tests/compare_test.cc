// Comparing two builds: the edit script, the instructions' normal form and
// the names two builds give one file.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "compare/edit_script.h"
#include "compare/function_code.h"
#include "index/source_lookup.h"

namespace weavasm {
namespace {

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
    normalise_instruction(c.insn, c.ignore, labels, out);
    EXPECT_EQ(out, c.norm) << c.insn;
  }
  // Labels are numbered in the order the function first names them.
  LabelNumbers labels;
  std::string a, b;
  for (const char* insn : {"jmp .L9", "jne .L4", "jmp .L9"}) normalise_instruction(insn, none, labels, a += '|');
  labels.clear();
  for (const char* insn : {"jmp .L2", "jne .L3", "jmp .L2"}) normalise_instruction(insn, none, labels, b += '|');
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, "|jmp .L#1|jne .L#2|jmp .L#1");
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
  };
  for (const Case& c : cases) EXPECT_EQ(source_key(c.name, c.comp_dir, c.strip), c.key) << c.name.full;
}

}  // namespace
}  // namespace weavasm
