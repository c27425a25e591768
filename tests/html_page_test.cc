// The page --html writes, read as bytes (the browser test reads it as a
// page): its policy names the hashes of what it runs, no listing or source
// text can leave its data element, and the options it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run.h"
#include "io/sha256.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::Capture;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

TEST(Sha256, KnownDigests) {
  // FIPS 180-2's examples, as base64.
  EXPECT_EQ(sha256_base64(""), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
  EXPECT_EQ(sha256_base64("abc"), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
  EXPECT_EQ(sha256_base64("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE=");
}

int run_args(std::vector<const char*> args, Capture& out, Capture& err) {
  args.insert(args.begin(), "weavasm");
  return run(static_cast<int>(args.size()), args.data(), out.file(), err.file());
}

// What lies between `open` and the next `close` after it.
std::string between(const std::string& s, const std::string& open, const std::string& close) {
  const std::size_t a = s.find(open);
  if (a == std::string::npos) return "(no " + open + ")";
  const std::size_t b = s.find(close, a + open.size());
  return b == std::string::npos ? "(no " + close + ")" : s.substr(a + open.size(), b - a - open.size());
}

std::size_t count_of(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

const char* const markup_source =
    "// </script><script>window.__pwned=1</script>\n"
    "int f(void) { return \"\\\"&<b>'\"[0]; }\n";
const char* const markup_listing =
    "\t.file 1 \"m.c\"\n\t.type f, @function\nf:\n\t.loc 1 2 0\n"
    "\tmovl $1, %eax # <img src=x onerror=\"window.__pwned=1\"> & '\n\tret\n\t.size f, .-f\n"
    "# </style><!-- -->\n";

TEST(HtmlPage, ThePolicyAllowsExactlyWhatThePageRuns) {
  ScratchDir dir;
  write_file("m.c", markup_source);
  write_file("m.s", markup_listing);
  Capture out, err;
  ASSERT_EQ(run_args({"--html=m.html", "m.s"}, out, err), exit_ok) << err.text();
  EXPECT_EQ(err.text(), "");
  EXPECT_EQ(out.text(), "");
  const std::string page = read_file("m.html");
  EXPECT_EQ(page.compare(0, 15, "<!DOCTYPE html>"), 0);
  // One script that runs, one style sheet, and a policy naming both.
  EXPECT_EQ(count_of(page, "<script>"), 1u);
  EXPECT_EQ(count_of(page, "<style>"), 1u);
  const std::string policy = between(page, "http-equiv=\"Content-Security-Policy\" content=\"", "\"");
  const std::string script = between(page, "<script>", "</script>");
  const std::string style = between(page, "<style>", "</style>");
  EXPECT_EQ(policy, "default-src 'none'; script-src 'sha256-" + sha256_base64(script) + "'; style-src 'sha256-" +
                        sha256_base64(style) + "'; img-src data:");
  // Nothing outside the page: no address in it, beside the data (where
  // the listing's own text says "src=").
  const std::string data_open = "<script type=\"application/json\" id=\"weavasm-data\">";
  const std::string outside = page.substr(0, page.find(data_open)) + page.substr(page.find("</script>", page.find(data_open)));
  for (const char* address : {"http:", "https:", " src=", " href=", "url("})
    EXPECT_EQ(outside.find(address), std::string::npos) << address;
}

TEST(HtmlPage, NoTextLeavesTheDataElement) {
  ScratchDir dir;
  write_file("m.c", markup_source);
  write_file("m.s", markup_listing);
  Capture out, err;
  ASSERT_EQ(run_args({"--html=m.html", "m.s"}, out, err), exit_ok) << err.text();
  const std::string page = read_file("m.html");
  const std::string data = between(page, "<script type=\"application/json\" id=\"weavasm-data\">", "</script>");
  // No '<' at all inside: no text can end the element or open a comment.
  EXPECT_EQ(data.find('<'), std::string::npos) << data;
  // The texts are there, as JSON: the source line, the listing's comments.
  for (const char* text : {
           "\"// \\u003c/script>\\u003cscript>window.__pwned=1\\u003c/script>\"",
           "\"int f(void) { return \\\"\\\\\\\"&\\u003cb>'\\\"[0]; }\"",
           "\"\\tmovl $1, %eax # \\u003cimg src=x onerror=\\\"window.__pwned=1\\\"> & '\"",
           "\"# \\u003c/style>\\u003c!-- -->\"",
       })
    EXPECT_NE(data.find(text), std::string::npos) << text << "\nin " << data;
  // The page ends as the template does, after the one script.
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
}

TEST(HtmlPage, TheComparisonIsAPageToo) {
  ScratchDir dir;
  write_file("m.c", markup_source);
  write_file("a.s", markup_listing);
  std::string changed = markup_listing;
  changed.replace(changed.find("\tret"), 4, "\tnop\n\tret");
  write_file("b.s", changed);
  Capture out, err;
  // Status as a comparison's: 1, they differ.
  ASSERT_EQ(run_args({"--diff", "--html=d.html", "a.s", "b.s"}, out, err), 1) << err.text();
  EXPECT_EQ(out.text(), "");
  const std::string page = read_file("d.html");
  const std::string data = between(page, "<script type=\"application/json\" id=\"weavasm-data\">", "</script>");
  EXPECT_EQ(data.find('<'), std::string::npos);
  // The function's heading, the instruction kept, the one added, the rest
  // kept: worked out from the two listings.
  // Lines as the listings write them.
  const std::string movl = "\"\\tmovl $1, %eax # \\u003cimg src=x onerror=\\\"window.__pwned=1\\\"> & '\"";
  EXPECT_NE(data.find("\"mode\":\"diff\",\"rows\":[[\"@\",\"@@ f @@  -2 +3 insns\"],[\" \"," + movl + "," + movl +
                      "],[\"+\",null,\"\\tnop\"],[\" \",\"\\tret\",\"\\tret\"]]"),
            std::string::npos)
      << data;
  // The source as it is, line for line: two lines.
  EXPECT_NE(data.find("\"files\":[{\"name\":\"m.c\",\"lines\":[\"// \\u003c/script>"), std::string::npos);
  EXPECT_NE(data.find("[0]; }\"]}]"), std::string::npos) << data;
}

// A changed row is a changed pair as the text shows it: a deletion and an
// insertion of one source line between the same unchanged instructions.
// Instructions of different lines are removed and added, never paired.
TEST(HtmlPage, TheComparisonPairsOnlyOneSourceLinesChanges) {
  ScratchDir dir;
  write_file("src.c", "int f(int x)\n{\n    int y = x;\n    y &= 127;\n    return y * 2;\n    y = 0;\n}\n");
  const std::string head = "\t.file 1 \"src.c\"\n\t.type f, @function\nf:\n\t.loc 1 3 5\n\tpushq\t%rbp\n";
  write_file("a.s", head + "\t.loc 1 4 5\n\tandl\t$127, %edi\n\t.loc 1 5 5\n\taddl\t%eax, %eax\n\tret\n\t.size f, .-f\n");
  write_file("b.s", head + "\t.loc 1 6 5\n\tcmpq\t%rsi, %rax\n\t.loc 1 5 5\n\tsall\t%eax\n\tret\n\t.size f, .-f\n");
  Capture out, err, text, text_err;
  ASSERT_EQ(run_args({"--diff", "--html=d.html", "a.s", "b.s"}, out, err), 1) << err.text();
  const std::string data = between(read_file("d.html"), "\"rows\":[", "]],") + "]";
  EXPECT_NE(data.find("[\"-\",\"\\tandl\\t$127, %edi\",null]"), std::string::npos) << data;
  EXPECT_NE(data.find("[\"+\",null,\"\\tcmpq\\t%rsi, %rax\"]"), std::string::npos) << data;
  EXPECT_NE(data.find("[\"!\",\"\\taddl\\t%eax, %eax\",\"\\tsall\\t%eax\"]"), std::string::npos) << data;
  EXPECT_EQ(count_of(data, "[\"!\""), 1u) << data;
  EXPECT_NE(data.find("[\" \",\"\\tret\",\"\\tret\"]"), std::string::npos) << data;
  // The text: each line's changes under its own heading; the pair's
  // deletion and insertion together.
  ASSERT_EQ(run_args({"--diff", "a.s", "b.s"}, text, text_err), 1) << text_err.text();
  const std::string t = text.text();
  EXPECT_NE(t.find("only in old: src.c:4\n-\tandl\t$127, %edi\n"), std::string::npos) << t;
  EXPECT_NE(t.find("only in new: src.c:6   y = 0;\n+\tcmpq\t%rsi, %rax\n"), std::string::npos) << t;
  EXPECT_NE(t.find("src.c:5   return y * 2;\n-\taddl\t%eax, %eax\n+\tsall\t%eax\n \tret\n"), std::string::npos) << t;
}

// The data of a C++ listing: the compiled file named, the mangled names
// the lines use with their demangled forms (a name inside another word is
// none), each function's name as written where it is not its name.
const char* const cxx_source = "int foo(int x) {\n  return x + 1;\n}\nint bar(int y) {\n  return foo(y) * 2;\n}\n";
const char* const cxx_listing =
    "\t.file\t\"u.cc\"\n"
    "\t.file 0 \".\" \"u.cc\"\n"                                                       // line 2
    "\t.section\t.rodata.str1.1,\"aMS\",@progbits,1\n.LC0:\n\t.string\t\"_Z3bazv\"\n"  // 3-5
    "\t.text\n\t.globl\t_Z3fooi\n\t.type\t_Z3fooi, @function\n_Z3fooi:\n"             // 6-9
    "\t.loc 0 2 3\n\tleal\t1(%rdi), %eax\n\tret\n\t.size\t_Z3fooi, .-_Z3fooi\n"         // 10-13
    "\t.globl\t_Z3bari\n\t.type\t_Z3bari, @function\n_Z3bari:\n"                       // 14-16
    "\t.loc 0 5 3\n\tleaq\t.LC0(%rip), %rsi\n\tcall\t_Z3fooi\n\tjmp\t_Z3fooi.cold\n"   // 17-20
    "\tmovl\tx_Z3fooi, %eax\n\tcall\t_Zjunk\n\taddl\t%eax, %eax\n\tret\n"             // 21-24
    "\t.size\t_Z3bari, .-_Z3bari\n";                                                   // 25

std::string page_data(const std::string& file) {
  return between(read_file(file), "<script type=\"application/json\" id=\"weavasm-data\">", "</script>");
}

TEST(HtmlPage, CxxNamesAreThereBothWays) {
  ScratchDir dir;
  write_file("u.cc", cxx_source);
  write_file("u.s", cxx_listing);
  Capture out, err;
  ASSERT_EQ(run_args({"--dwarf5", "--html=u.html", "u.s"}, out, err), exit_ok) << err.text();
  const std::string data = page_data("u.html");
  EXPECT_NE(data.find(",\"main\":0,"), std::string::npos) << data;
  EXPECT_NE(data.find("\"functions\":[[\"foo(int)\",8,12,2,\"_Z3fooi\"],[\"bar(int)\",15,24,7,\"_Z3bari\"]]"),
            std::string::npos)
      << data;
  // (_Z3bazv is inside a string: there too, for the page to leave alone.)
  EXPECT_NE(data.find("\"symbols\":{\"_Z3bari\":\"bar(int)\",\"_Z3bazv\":\"baz()\",\"_Z3fooi\":\"foo(int)\","
                      "\"_Z3fooi.cold\":\"foo(int) [clone .cold]\"}"),
            std::string::npos)
      << data;
  EXPECT_EQ(data.find("\"numbers\""), std::string::npos);
}

// --html with --function: the page of those functions and their data, in
// listing order, each stretch with the listing's number of its first line;
// only their sources.
TEST(HtmlPage, APageOfTheFunctionsChosen) {
  ScratchDir dir;
  write_file("u.cc", cxx_source);
  write_file("other.c", "int other;\n");
  std::string listing = cxx_listing;
  listing.insert(listing.find("\t.section"), "\t.file 1 \"other.c\"\n");  // line 3
  listing += "\t.globl\tq\n\t.type\tq, @function\nq:\n\t.loc 1 1 1\n\tret\n\t.size\tq, .-q\n";
  write_file("u.s", listing);
  Capture out, err;
  ASSERT_EQ(run_args({"--dwarf5", "--html=b.html", "--function=bar", "u.s"}, out, err), exit_ok) << err.text();
  const std::string data = page_data("b.html");
  EXPECT_NE(data.find("\"title\":\"u.s: bar(int)\""), std::string::npos) << data;
  // .LC0 and its string (lines 5 and 6), then bar (15 to 26).
  EXPECT_NE(data.find("\"lines\":[\".LC0:\",\"\\t.string\\t\\\"_Z3bazv\\\"\",\"_Z3bari:\","), std::string::npos) << data;
  EXPECT_NE(data.find("\"numbers\":[[0,5],[2,17]]"), std::string::npos) << data;
  EXPECT_NE(data.find("\"functions\":[[\"bar(int)\",2,11,7,\"_Z3bari\"]]"), std::string::npos) << data;
  EXPECT_NE(data.find("\"files\":[{\"name\":\"u.cc\","), std::string::npos) << data;
  EXPECT_EQ(data.find("other.c"), std::string::npos) << data;
  EXPECT_EQ(data.find("q:"), std::string::npos) << data;
  // A pattern that names nothing fails as --function does, and writes no page.
  Capture out2, err2;
  EXPECT_EQ(run_args({"--dwarf5", "--html=n.html", "--function=nothing", "u.s"}, out2, err2), exit_failure);
  EXPECT_EQ(err2.text().compare(0, 33, "error: no function matches 'nothi"), 0) << err2.text();
  EXPECT_FALSE(testing::file_exists("n.html"));
}

// Each source line's code is one key, however often its runs come: lines
// of the source as it is, and a line past its end, the same way. Rows are
// the listing's lines less one; the refused .loc leaves its nop without a
// line.
TEST(HtmlPage, EachSourceLineIsOneKey) {
  ScratchDir dir;
  write_file("a.c", "int a1;\nint a2;\nint a3;\n");
  write_file("b.c", "int b1;\n");
  write_file("r.s",
             "\t.file 1 \"a.c\"\n\t.file 2 \"b.c\"\n\t.file 3 \"gone.c\"\n\t.text\n\t.type f, @function\nf:\n"
             "\t.loc 1 2 0\n\tnop\n"   // row 7: a.c:2, key 0
             "\t.loc 2 1 0\n\tnop\n"   // row 9: b.c:1, key 1
             "\t.loc 1 2 0\n\tnop\n"   // row 11: key 0 again
             "\t.loc 1 9 0\n\tnop\n"   // row 13: past a.c's end, key 2
             "\t.loc 3 4 0\n\tnop\n"   // refused: no line
             "\t.loc 1 9 0\n\tnop\n\tnop\n"  // rows 17 and 18: key 2 again
             "\t.size f, .-f\n");
  Capture out, err;
  ASSERT_EQ(run_args({"--html=r.html", "r.s"}, out, err), exit_ok) << err.text();
  const std::string data = page_data("r.html");
  EXPECT_NE(data.find("\"runs\":[7,7,0,9,9,1,11,11,0,13,13,2,17,18,2],\"keys\":[[0,2],[1,1],[0,9]],"),
            std::string::npos)
      << data;
}

// The compiled file: file 0's, else the one named as the listing is.
TEST(HtmlPage, TheCompiledFileIsTold) {
  ScratchDir dir;
  write_file("a.c", "int a;\n");
  write_file("u.c", "int u;\n");
  const std::string body = "\t.type f, @function\nf:\n\t.loc 1 1 0\n\tnop\n\t.loc 2 1 0\n\tret\n\t.size f, .-f\n";
  write_file("u.s", "\t.file 1 \"a.c\"\n\t.file 2 \"u.c\"\n" + body);
  write_file("v.s", "\t.file 1 \"a.c\"\n\t.file 2 \"u.c\"\n" + body);
  for (const auto& c : {std::pair<const char*, const char*>{"u.s", ",\"main\":1,"}, {"v.s", ",\"main\":-1,"}}) {
    Capture out, err;
    ASSERT_EQ(run_args({"--html=p.html", c.first}, out, err), exit_ok) << err.text();
    EXPECT_NE(page_data("p.html").find(c.second), std::string::npos) << c.first << ": " << page_data("p.html");
  }
}

struct Refused {
  std::vector<const char*> args;
  const char* message;
};

TEST(HtmlPage, WhatItIsNotWith) {
  const Refused cases[] = {
      {{"--html=", "m.s"}, "weavasm: --html needs a file name (\"-\": standard output)\n"},
      {{"--html=p.html", "--view", "m.s"},
       "weavasm: --html writes a page: not with --view, --list-functions, --summary, --json or --diff-stat\n"},
      {{"--html=p.html", "--json=m.json", "m.s"},
       "weavasm: --html writes a page: not with --view, --list-functions, --summary, --json or --diff-stat\n"},
      {{"--html=p.html", "-o", "x", "m.s"}, "weavasm: --html names its file: -o has nothing to name\n"},
  };
  ScratchDir dir;
  write_file("m.s", "\tret\n");
  for (const Refused& c : cases) {
    Capture out, err;
    EXPECT_EQ(run_args(c.args, out, err), exit_failure) << c.args[0];
    EXPECT_EQ(err.text(), std::string(c.message) + "Try 'weavasm --help' for more information.\n") << c.args[1];
    EXPECT_FALSE(testing::file_exists("p.html"));
  }
}

}  // namespace
}  // namespace weavasm
