// Nothing lost: over many generated listings (valid and malformed
// directives, CR LF and LF, blank and long lines, NUL bytes), the output
// without the tool's "#; " lines is the input without its carriage returns,
// line for line.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "driver/run.h"
#include "tests/kept_lines.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::Capture;
using testing::kept_lines;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;


// One run with `workers` and chunks of `chunk` bytes (0: as the binary
// chooses): its status, what it wrote (x.sss, or standard output) and its
// messages.
int run_pinned(const std::vector<const char*>& argv, int workers, std::size_t chunk, bool to_stdout, std::string& bytes,
               std::string& messages, RunHooks hooks = RunHooks{}) {
  hooks.workers = workers;
  hooks.chunk = chunk;
  Capture out, err;
  const int status = run(static_cast<int>(argv.size()), argv.data(), out.file(), err.file(), hooks);
  bytes = to_stdout ? out.text() : read_file("x.sss");
  messages = err.text();
  return status;
}

// The command line of an option set, less its empty places.
template <std::size_t N>
std::vector<const char*> command(const char* const (&set)[N]) {
  std::vector<const char*> argv = {"weavasm"};
  for (const char* a : set)
    if (a) argv.push_back(a);
  return argv;
}

std::string random_line(std::mt19937& rng) {
  static const char* const shapes[] = {
      "\t.file %F \"s%S.c\"", "\t.file %F \"missing.c\"", "\t.file %F s1.c", "\t.file %F \"s1.c",
      "\t.file \"unit.c\"",   "\t.loc %F %N %N",          "\t.loc %F %N",    "\t.loc %F 0",
      "\t.loc 1 %N view .LVU%N", "  .loc\t%F\t%N",        "\t.local x",      "\tmovl\t$%N, %eax",
      ".L%N:",                "",                         "   \t ",          "\t.string \"%L\"",
      "#; looks like ours",   "\t.file 0 \".\" \"s1.c\"", "\t.loc -%N +%N",  "\t.loc 99999999999 %N"};
  std::string shape = shapes[rng() % (sizeof shapes / sizeof *shapes)];
  std::string line;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] != '%') {
      line += shape[i];
      continue;
    }
    const char k = shape[++i];
    if (k == 'F') line += std::to_string(rng() % 4);
    if (k == 'S') line += std::to_string(rng() % 3 + 1);
    if (k == 'N') line += std::to_string(rng() % 40);
    if (k == 'L') line += std::string(rng() % 2 ? 10 : 3000, 'x');
  }
  if (rng() % 13 == 0) line.insert(rng() % (line.size() + 1), 1, '\r');
  if (rng() % 29 == 0) line.insert(rng() % (line.size() + 1), 1, '\0');
  return line;
}

TEST(RunProperty, EveryInputLineComesBack) {
  ScratchDir dir;
  std::mt19937 rng(12345);
  for (int round = 0; round < 200; ++round) {
    for (int s = 1; s <= 3; ++s) {
      std::string src;
      const int lines = static_cast<int>(rng() % 12);
      for (int i = 0; i < lines; ++i) src += "line " + std::to_string(i + 1) + (rng() % 4 ? "\n" : "\r\n");
      if (rng() % 2 && !src.empty()) src.pop_back();
      write_file("s" + std::to_string(s) + ".c", src);
    }
    std::string listing;
    const int count = static_cast<int>(rng() % 60);
    for (int i = 0; i < count; ++i) listing += random_line(rng) + (rng() % 3 ? "\n" : "\r\n");
    if (rng() % 2 && !listing.empty()) listing.pop_back();
    write_file("x.s", listing);

    Capture out, err;
    const char* argv[] = {"weavasm", "x.s"};
    ASSERT_EQ(run(2, argv, out.file(), err.file()), exit_ok) << err.text();
    std::vector<std::string> want = kept_lines(listing);
    want.emplace_back();  // the tool ends the last line
    ASSERT_EQ(kept_lines(read_file("x.sss")), want) << "round " << round << "\n" << listing;
  }
}

}  // namespace
}  // namespace weavasm

namespace weavasm {
namespace {

// The pipeline against the calling thread alone: on random listings (CR LF
// and LF lines, long lines, labels, marks on the first and last lines, no
// final line feed), with 1 to 8 workers and chunks so small that every line,
// directive and CR LF pair is split by a chunk's edge somewhere, and every
// option that changes what is written, the bytes and the messages are those
// of the one-thread run.
TEST(RunProperty, ThePipelineWritesWhatOneThreadWrites) {
  ScratchDir dir;
  std::mt19937 rng(2718);
  for (int s = 1; s <= 3; ++s) {
    std::string src;
    for (int i = 1; i <= 30; ++i) src += "line " + std::to_string(i) + (i % 4 ? "\n" : "\r\n");
    write_file("s" + std::to_string(s) + ".c", src);
  }
  const char* const option_sets[][4] = {{"x.s"}, {"--no-repeat", "x.s"}, {"-C", "x.s"}, {"--dwarf5", "-C", "x.s"}};
  for (int round = 0; round < 100; ++round) {
    std::string listing;
    const int count = static_cast<int>(rng() % 120);
    for (int i = 0; i < count; ++i) {
      switch (rng() % 6) {
        case 0: listing += "\t.loc " + std::to_string(rng() % 4) + " " + std::to_string(rng() % 34) + " 0"; break;
        case 1: listing += "_Z1" + std::string(1, static_cast<char>('f' + rng() % 3)) + "v:"; break;
        case 2: listing += std::string(rng() % 16 ? 5 : 3000, 'x'); break;  // now and then past the limit
        case 3: listing += "\t.file " + std::to_string(rng() % 4) + " \"s" + std::to_string(rng() % 3 + 1) + ".c\""; break;
        default: listing += random_line(rng);
      }
      listing += rng() % 3 ? "\n" : "\r\n";
    }
    if (rng() % 2 && !listing.empty()) listing.pop_back();
    if (rng() % 2) listing += "\t.loc 1 3";  // a mark on the last line, no line feed after it
    write_file("x.s", listing);
    for (const auto& set : option_sets) {
      const std::vector<const char*> argv = command(set);
      const auto once = [&](int workers, std::size_t chunk, std::string& bytes, std::string& messages) {
        return run_pinned(argv, workers, chunk, false, bytes, messages);
      };
      std::string want, want_messages;
      ASSERT_EQ(once(0, 0, want, want_messages), exit_ok) << want_messages;
      const int workers = static_cast<int>(rng() % 8) + 1;
      // Chunks of a few bytes split everything somewhere; a few are larger.
      const std::size_t chunk = rng() % 3 ? rng() % 17 + 1 : rng() % 5000 + 1;
      std::string got, got_messages;
      ASSERT_EQ(once(workers, chunk, got, got_messages), exit_ok);
      ASSERT_EQ(got, want) << "round " << round << ", " << argv[1] << ", workers " << workers << ", chunk " << chunk;
      ASSERT_EQ(got_messages, want_messages) << "round " << round << ", workers " << workers << ", chunk " << chunk;
    }
  }
}

}  // namespace
}  // namespace weavasm

namespace weavasm {
namespace {

// The model through the pipeline against the calling thread alone: random
// listings of functions (every way one ends, labels, data, inline assembly,
// instructions on label lines, CR LF, long lines), cut in chunks so small
// that each of those lines is split somewhere, give the same reports, views
// and selections, byte for byte, with the same messages and status.
TEST(RunProperty, TheModelIsTheSameWhereverTheChunksEnd) {
  ScratchDir dir;
  std::mt19937 rng(31415);
  write_file("s1.c", "a\nb\nc\nd\ne\nf\ng\nh\n");
  const char* const shapes[] = {
      "\t.type f%N, @function", "f%N:", "\t.size f%N, .-f%N", ".Lfunc_end%N:", "\t.cfi_endproc",
      "\t.cfi_startproc",       ".L%N:", "\tmovl .L%N(%rip), %eax", "\tjmp .L%N", "\t.loc 1 %N 0",
      "\t.section .rodata",     "\t.text", "\t.long .L%N", "\t.string \"x\"", "#APP", "#NO_APP",
      "f%N:\tret",              "1:", "\tjnz 1b", "\t.set .L%N, .L%N", "# comment", "",
      "\tnop",                  "\tleaq .L%N(%rip), %rdi", "\tcall f%N@PLT",
  };
  const char* const option_sets[][5] = {
      {"--json=-", "x.s"},
      {"--summary", "--top=2", "x.s"},
      {"--list-functions", "--sort=size", "x.s"},
      {"--view", "-o", "-", "x.s"},
      {"--function=f1", "-o", "-", "x.s"},
      {"--view", "--function=/f[23]/", "-o", "-", "x.s"},
      {"--at", "s1.c:3", "--view", "--json=-", "x.s"},
      {"--at", "s1.c:2", "-o", "-", "x.s"},
      {"--at-asm", "7", "--json=-", "x.s"},
  };
  for (int round = 0; round < 60; ++round) {
    std::string listing = "\t.file 1 \"s1.c\"\n";
    const int count = static_cast<int>(rng() % 150);
    for (int i = 0; i < count; ++i) {
      std::string shape = shapes[rng() % (sizeof shapes / sizeof *shapes)];
      std::string line;
      for (std::size_t k = 0; k < shape.size(); ++k) {
        if (shape[k] == '%' && shape[k + 1] == 'N') {
          line += std::to_string(rng() % 5 + (shape[0] == '\t' && shape[2] == 'l' ? 1 : 0));
          ++k;
        } else {
          line += shape[k];
        }
      }
      if (rng() % 20 == 0) line += std::string(3000, 'x');  // past the line limit
      listing += line + (rng() % 4 ? "\n" : "\r\n");
    }
    if (rng() % 2 && !listing.empty()) listing.pop_back();
    write_file("x.s", listing);
    for (const auto& set : option_sets) {
      const std::vector<const char*> argv = command(set);
      const auto once = [&](int workers, std::size_t chunk, std::string& bytes, std::string& messages) {
        return run_pinned(argv, workers, chunk, true, bytes, messages);
      };
      std::string want, want_messages, got, got_messages;
      const int want_status = once(0, 0, want, want_messages);
      const int workers = static_cast<int>(rng() % 8) + 1;
      const std::size_t chunk = rng() % 3 ? rng() % 17 + 1 : rng() % 5000 + 1;
      ASSERT_EQ(once(workers, chunk, got, got_messages), want_status) << got_messages;
      ASSERT_EQ(got, want) << "round " << round << ", " << argv[1] << ", workers " << workers << ", chunk " << chunk
                           << "\n" << listing;
      ASSERT_EQ(got_messages, want_messages) << "round " << round << ", workers " << workers << ", chunk " << chunk;
      std::string why;
      if (std::string(argv.end()[-2]).rfind("--json", 0) == 0 && want_status == exit_ok) {
        ASSERT_TRUE(testing::fits_schema(want, why)) << why << "\n" << want;
      }
    }
  }
}

}  // namespace
}  // namespace weavasm

namespace weavasm {
namespace {

// Sources too large to hold are read only for the lines their windows
// show, and large ones are read in blocks on several threads: with every
// source taken for one (CR LF and LF lines, overlong ones, NUL bytes, no
// final line feed, empty files, marks past the end), each job writes the
// bytes and messages of a run that reads them whole on one thread.
TEST(RunProperty, SourcesReadForTheirWindowsWriteWhatWholeOnesDo) {
  ScratchDir dir;
  std::mt19937 rng(1618);
  const char* const option_sets[][5] = {{"x.s"},
                                        {"--context=0", "x.s"},
                                        {"--context=2", "--no-repeat", "x.s"},
                                        {"--dwarf5", "x.s"},
                                        {"--view", "-o", "-", "x.s"},
                                        {"--function=f", "-o", "-", "x.s"}};
  for (int round = 0; round < 60; ++round) {
    for (int s = 1; s <= 3; ++s) {
      std::string src;
      const int lines = static_cast<int>(rng() % 40);
      for (int i = 0; i < lines; ++i) {
        src += rng() % 11 ? "line " + std::to_string(i + 1) : std::string(3000, 'y');
        if (rng() % 17 == 0) src += '\0';
        src += rng() % 4 ? "\n" : "\r\n";
      }
      if (rng() % 2 && !src.empty()) src.pop_back();
      write_file("s" + std::to_string(s) + ".c", src);
    }
    std::string listing = "\t.file 1 \"s1.c\"\n\t.file 2 \"s2.c\"\n\t.file 3 \"s3.c\"\n"
                          "\t.type f, @function\nf:\n";
    const int count = static_cast<int>(rng() % 80);
    for (int i = 0; i < count; ++i) {
      listing += "\t.loc " + std::to_string(rng() % 3 + 1) + " " + std::to_string(rng() % 48 + 1) + " 0\n";
      listing += rng() % 3 ? "\tnop\n" : random_line(rng) + "\n";
    }
    listing += "\t.size f, .-f\n";
    write_file("x.s", listing);
    for (const auto& set : option_sets) {
      const std::vector<const char*> argv = command(set);
      const bool to_stdout = argv.size() > 2 && std::string(argv[argv.size() - 2]) == "-";
      std::string want, want_messages, got, got_messages;
      const int want_status = run_pinned(argv, 0, 0, to_stdout, want, want_messages);
      RunHooks windows_only;
      windows_only.whole_source_max = -1;
      const int got_status = run_pinned(argv, 2, 0, to_stdout, got, got_messages, windows_only);
      ASSERT_EQ(got_status, want_status) << "round " << round << ", " << argv[1];
      ASSERT_EQ(got, want) << "round " << round << ", " << argv[1] << "\n" << listing;
      ASSERT_EQ(got_messages, want_messages) << "round " << round << ", " << argv[1];
      RunHooks in_blocks;
      in_blocks.source_blocks = SourceBlocking{rng() % 64 + 1, 1};
      if (round % 2) in_blocks.whole_source_max = -1;  // left in their files, in blocks
      const int blocks_status = run_pinned(argv, 2, 0, to_stdout, got, got_messages, in_blocks);
      const std::string blocks = "round " + std::to_string(round) + ", " + argv[1] + ", blocks of " +
                                 std::to_string(in_blocks.source_blocks.block);
      ASSERT_EQ(blocks_status, want_status) << blocks;
      ASSERT_EQ(got, want) << blocks << "\n" << listing;
      ASSERT_EQ(got_messages, want_messages) << blocks;
    }
  }
}

}  // namespace
}  // namespace weavasm

namespace weavasm {
namespace {

// The view and the page are written in pieces, side by side, each guessing
// where the lines before it left the sorting. Cut at every line (and pieces
// of a line or two, held or written at their turn), on listings whose state
// runs across the cuts (inline assembly, a comment block, a section pushed
// and popped or left with .previous, data under its label, code before any
// mark), every view and page is the one thread's, byte for byte.
TEST(RunProperty, ViewsWrittenInPiecesAreTheOneThreadsViews) {
  ScratchDir dir;
  write_file("s1.c", "a\nb\nc\nd\ne\nf\ng\nh\n");
  const char* const fixed[] = {
      // inline assembly across a cut: its label and directive stay kept
      "\t.text\n\t.type f1, @function\nf1:\n\t.loc 1 1 0\n\tnop\n#APP\n# 5 \"s1.c\" 1\n\t.byte 0x90\n.Lx:\n\tjmp "
      ".Lx\n#NO_APP\n\tret\n\t.size f1, .-f1\n",
      // a comment block across a cut hides what looks like a section change
      "\t.text\nf1:\n\t.loc 1 2 0\n\tnop\n/* a\n\t.section .rodata\n\t.string \"no\"\n*/\n\tret\n.LC0:\n\t.string \"x\"\n",
      // a section pushed in one piece and popped in another
      "\t.text\nf1:\n\t.loc 1 1 0\n\tleaq .LC1(%rip), %rdi\n\t.pushsection .rodata\n.LC1:\n\t.string \"k\"\n\t.string "
      "\"l\"\n\t.popsection\n\tret\n\t.pushsection .debug_info\n\t.long 0\n\t.popsection\n\tnop\n",
      // .previous after data, and after a debugging section
      "\t.text\nf1:\n\tnop\n\t.section .rodata\n.LC2:\n\t.long 1\n\t.previous\n\t.loc 1 3 0\n\tleaq .LC2(%rip), "
      "%rax\n\t.section .debug_line\n.Ldebug:\n\t.long 7\n\t.previous\n\tret\n",
      // data under a label no cut may lose, named from far below
      "\t.section .rodata\n.LC3:\n\t.string \"a\"\n\t.string \"b\"\n\t.string \"c\"\n\t.text\n\t.type f2, "
      "@function\nf2:\n\tnop\n\tnop\n\tleaq .LC3(%rip), %rdi\n\tret\n\t.size f2, .-f2\n",
      // code before any mark, after a cut, then marks
      "\t.text\n\t.globl f3\n\t.type f3, @function\nf3:\n\tpushq %rbp\n\tmovq %rsp, %rbp\n\t.loc 1 4 0\n\tpopq "
      "%rbp\n\t.loc 1 5 0\n\tret\n\t.size f3, .-f3\n\t.section .note.GNU-stack,\"\",@progbits\n",
  };
  const char* const shapes[] = {
      "\t.type f%N, @function", "f%N:", "\t.size f%N, .-f%N", "\t.cfi_endproc", "\t.cfi_startproc", ".L%N:",
      "\tmovl .L%N(%rip), %eax", "\tjmp .L%N", "\t.loc 1 %N 0", "\t.section .rodata", "\t.text", "\t.long .L%N",
      "\t.string \"x\"", "#APP", "#NO_APP", "/* c", "*/", "\t.pushsection .rodata", "\t.pushsection .debug_info",
      "\t.popsection", "\t.previous", "\t.section .debug_str", "# comment", "", "\tnop", "\tleaq .L%N(%rip), %rdi",
      "\t.set .L%N, .L%N", "\t.globl d%N", "d%N:", "\t.quad d%N",
  };
  const char* const option_sets[][6] = {
      {"--view", "-o", "-", "x.s"},
      {"--view", "-C", "--function=/f[13]/", "-o", "-", "x.s"},
      {"--html=-", "x.s"},
      {"--html=-", "--function=f1", "x.s"},
      {"--at", "s1.c:3", "--view", "-o", "-", "x.s"},
  };
  std::mt19937 rng(1729);
  for (int round = 0; round < 120; ++round) {
    std::string listing;
    if (round < static_cast<int>(sizeof fixed / sizeof *fixed)) {
      listing = std::string("\t.file 1 \"s1.c\"\n") + fixed[round];
    } else {
      listing = "\t.file 1 \"s1.c\"\n";
      const int count = static_cast<int>(rng() % 120);
      for (int i = 0; i < count; ++i) {
        std::string shape = shapes[rng() % (sizeof shapes / sizeof *shapes)];
        for (std::size_t k = 0; k < shape.size(); ++k) {
          if (shape[k] == '%' && shape[k + 1] == 'N') {
            listing += std::to_string(rng() % 5 + 1);
            ++k;
          } else {
            listing += shape[k];
          }
        }
        listing += rng() % 5 ? "\n" : "\r\n";
      }
    }
    write_file("x.s", listing);
    for (const auto& set : option_sets) {
      const std::vector<const char*> argv = command(set);
      std::string want, want_messages, got, got_messages;
      const int want_status = run_pinned(argv, 0, 0, true, want, want_messages);
      for (int cut = 0; cut < 3; ++cut) {
        RunHooks pieces;
        pieces.resume_gap = cut == 2 ? static_cast<std::int64_t>(rng() % 60 + 1) : 1;  // a point at every line
        pieces.view_pieces.lines = rng() % 3 + 1;
        pieces.view_pieces.bytes = static_cast<std::int64_t>(rng() % 200 + 1);
        pieces.view_pieces.held_most = cut == 1 ? 0 : static_cast<std::int64_t>(rng() % 400);  // 0: each at its turn
        const int workers = static_cast<int>(rng() % 4) + 2;
        const int got_status = run_pinned(argv, workers, 0, true, got, got_messages, pieces);
        const std::string where = "round " + std::to_string(round) + ", " + argv[1] + " " + argv[2] + ", gap " +
                                  std::to_string(pieces.resume_gap) + ", lines " +
                                  std::to_string(pieces.view_pieces.lines) + ", bytes " +
                                  std::to_string(pieces.view_pieces.bytes) + ", held " +
                                  std::to_string(pieces.view_pieces.held_most) + "\n" + listing;
        ASSERT_EQ(got_status, want_status) << where;
        ASSERT_EQ(got, want) << where;
        ASSERT_EQ(got_messages, want_messages) << where;
      }
    }
  }
}

}  // namespace
}  // namespace weavasm

namespace weavasm {
namespace {

// A listing of many sources names them at its head, and they are looked up
// on several threads before the rules run, as are those named further on,
// by the threads that scan their chunks: with heads of every kind of
// `.file` line (found, missing, named twice, under two numbers, by a link,
// by another spelling, a directory, a FIFO, a built-in name, malformed ones,
// carriage returns, names found only under --source-dir or --prefix), in
// chunks that cut the head anywhere, the bytes, messages and status are the
// one thread's, which looks each up in turn.
TEST(RunProperty, SourcesLookedUpAheadAreTheOnesLookedUpInTurn) {
  ScratchDir dir;
  std::mt19937 rng(4242);
  for (int s = 1; s <= 6; ++s) {
    std::string src;
    for (int i = 1; i <= 12; ++i) src += "s" + std::to_string(s) + " line " + std::to_string(i) + "\n";
    write_file("s" + std::to_string(s) + ".c", src);
  }
  std::filesystem::create_directories("tree/inc");
  write_file("tree/inc/deep.h", "deep 1\ndeep 2\ndeep 3\n");
  std::filesystem::create_directories("a_dir.c");
  ASSERT_EQ(::mkfifo("fifo.c", 0600), 0);
  ASSERT_EQ(::symlink("s1.c", "link.c"), 0);
  const std::string here = std::filesystem::current_path().string();
  const std::vector<std::string> names = {"s1.c", "s2.c", "s3.c", "s4.c", "s5.c", "s6.c",
                                          "./s2.c", "sub/../s3.c", here + "/s4.c", "link.c", "gone.c", "gone2.c",
                                          "a_dir.c", "fifo.c", "<built-in>", "s5.c\r", "inc/deep.h",
                                          "/elsewhere/tree/inc/deep.h", ""};
  const char* const option_sets[][5] = {{"x.s"},
                                        {"--no-repeat", "x.s"},
                                        {"--source-dir=tree", "x.s"},
                                        {"--prefix=", "--prefix-strip=1", "x.s"},
                                        {"--dwarf5", "x.s"}};
  const std::string prefix = "--prefix=" + here;
  for (int round = 0; round < 40; ++round) {
    std::string listing;
    const int files = static_cast<int>(rng() % 64) + 16;
    for (int i = 0; i < files; ++i) {
      const std::string& name = names[rng() % names.size()];
      switch (rng() % 12) {
        case 0: listing += "\t.file \"" + name + "\""; break;          // the unit's name
        case 1: listing += "\t.file " + std::to_string(rng() % 40) + " \"" + name; break;  // no closing quote
        case 2: listing += "  .file\t" + std::to_string(rng() % 40) + "\t\"" + name + "\""; break;
        default: listing += "\t.file " + std::to_string(rng() % 40) + " \"" + name + "\"";
      }
      listing += rng() % 5 ? "\n" : "\r\n";
    }
    // Past the head, marks and now and then a source named on the way.
    const int marks = static_cast<int>(rng() % 80);
    for (int i = 0; i < marks; ++i) {
      listing += "\t.loc " + std::to_string(rng() % 40) + " " + std::to_string(rng() % 14) + " 0\n\tnop\n";
      if (rng() % 4 == 0)
        listing += "\t.file " + std::to_string(rng() % 40) + " \"" + names[rng() % names.size()] + "\"\n";
    }
    write_file("x.s", listing);
    for (const auto& set : option_sets) {
      std::vector<const char*> argv = command(set);
      for (const char*& a : argv)
        if (std::string(a) == "--prefix=") a = prefix.c_str();
      std::string want, want_messages, got, got_messages;
      const int want_status = run_pinned(argv, 0, 0, false, want, want_messages);
      const int workers = static_cast<int>(rng() % 7) + 1;
      const std::size_t chunk = rng() % 2 ? 0 : rng() % 1500 + 300;
      const int got_status = run_pinned(argv, workers, chunk, false, got, got_messages);
      const std::string where = "round " + std::to_string(round) + ", " + argv[1] + ", workers " +
                                std::to_string(workers) + ", chunk " + std::to_string(chunk);
      ASSERT_EQ(got_status, want_status) << where;
      ASSERT_EQ(got, want) << where << "\n" << listing;
      ASSERT_EQ(got_messages, want_messages) << where;
    }
  }
}

}  // namespace
}  // namespace weavasm

namespace weavasm {
namespace {

// Answers looked up ahead hold descriptors until their lines take them:
// under a low limit, with more sources than descriptors (named at the head
// and further on), a run on several threads writes what one thread writes,
// never a source missing for want of a descriptor.
TEST(RunProperty, LookupsAheadStayWithinTheDescriptors) {
  ScratchDir dir;
  std::string listing;
  for (int i = 1; i <= 300; ++i) {
    write_file("f" + std::to_string(i) + ".c", "int f" + std::to_string(i) + ";\n");
    if (i <= 150) listing += "\t.file " + std::to_string(i) + " \"f" + std::to_string(i) + ".c\"\n";
  }
  for (int i = 1; i <= 300; ++i) {
    if (i > 150) listing += "\t.file " + std::to_string(i) + " \"f" + std::to_string(i) + ".c\"\n";
    listing += "\t.loc " + std::to_string(i) + " 1 0\n\tnop\n";
  }
  write_file("x.s", listing);
  const std::vector<const char*> argv = {"weavasm", "x.s"};
  std::string want, want_messages;
  ASSERT_EQ(run_pinned(argv, 0, 0, false, want, want_messages), exit_ok);
  ASSERT_EQ(want_messages, "");

  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  for (const rlim_t limit : {48, 64, 100, 200}) {
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{512}}) {
      rlimit low = old;
      low.rlim_cur = limit;
      ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
      std::string got, got_messages;
      const int status = run_pinned(argv, 3, chunk, false, got, got_messages);
      ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
      ASSERT_EQ(status, exit_ok) << "limit " << limit << ", chunk " << chunk << ": " << got_messages;
      ASSERT_EQ(got_messages, "") << "limit " << limit << ", chunk " << chunk;
      ASSERT_EQ(got, want) << "limit " << limit << ", chunk " << chunk;
    }
  }
}

}  // namespace
}  // namespace weavasm
