// --app-wrap: blocks between #APP and #NO_APP for listings whose assembler
// scrubbing is off, decided as the binary decides it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::Capture;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

// The block of a.c's line 1 with no context, as the format has it.
const std::string block = "#; \n#;   [ 00001 ] (\"a.c\")\n#; \n#; ===\n#;  0; int x;\n#; ===\n#; \n";

// One run of the binary: options go between --context=0 and the file name, first_line opens the
// listing and is given without its newline, and wrapped says whether the block must stand between
// #APP and #NO_APP.
struct WrapCase {
  std::vector<const char*> options;
  const char* first_line;
  bool wrapped;
};

TEST(AppWrap, WhenBlocksAreWrapped) {
  const WrapCase cases[] = {
      {{}, "#NO_APP", false},  // the plain run stays as it is
      {{"--dwarf5"}, "#NO_APP", true},
      {{"--dwarf5"}, "#NO_APP\r", true},
      {{"--dwarf5"}, "\t.text", false},
      {{"--dwarf5"}, "#NO_APPX", false},
      {{"--dwarf5"}, " #NO_APP", false},
      {{"--app-wrap=auto"}, "#NO_APP", true},
      {{"--app-wrap=always"}, "\t.text", true},
      {{"--dwarf5", "--app-wrap=never"}, "#NO_APP", false},
  };
  ScratchDir dir;
  write_file("a.c", "int x;\n");
  for (const WrapCase& c : cases) {
    const std::string listing = std::string(c.first_line) + "\n\t.file 1 \"a.c\"\n\t.loc 1 1 0\n\tnop\n";
    write_file("x.s", listing);
    std::vector<const char*> argv = {"weavasm", "--context=0"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back("x.s");
    Capture out, err;
    ASSERT_EQ(run(static_cast<int>(argv.size()), argv.data(), out.file(), err.file()), exit_ok) << err.text();
    std::string first = c.first_line;
    // For "#NO_APP\r" the listing holds the carriage return, but the output is expected to begin
    // with plain "#NO_APP".
    if (!first.empty() && first.back() == '\r') first.pop_back();  // carriage returns are dropped
    // The listing ends in one newline and the expected output in two.
    const std::string expected = first + "\n\t.file 1 \"a.c\"\n\t.loc 1 1 0\n" +
                                 (c.wrapped ? "#APP\n" + block + "#NO_APP\n" : block) + "\tnop\n\n";
    EXPECT_EQ(read_file("x.sss"), expected) << c.first_line << " " << (c.options.empty() ? "" : c.options.back());
  }
}

// The listing has no .loc, so the only comment to wrap is the demangled name that -C puts after
// the label: _Z1fv gives f().
TEST(AppWrap, TheNameCommentIsWrappedToo) {
  ScratchDir dir;
  write_file("x.s", "#NO_APP\n_Z1fv:\n\tret\n");
  const char* argv[] = {"weavasm", "--dwarf5", "-C", "x.s"};
  Capture out, err;
  ASSERT_EQ(run(4, argv, out.file(), err.file()), exit_ok) << err.text();
  EXPECT_EQ(read_file("x.sss"), "#NO_APP\n_Z1fv:\n#APP\n#; f()\n#NO_APP\n\tret\n\n");
}

// No x.s is written here, and the whole error text is compared, so the refusal must come before
// any complaint about a missing input.
TEST(AppWrap, AnUnknownWhenIsRefused) {
  const char* argv[] = {"weavasm", "--app-wrap=sometimes", "x.s"};
  Capture out, err;
  EXPECT_EQ(run(3, argv, out.file(), err.file()), exit_failure);
  EXPECT_EQ(err.text(), "weavasm: invalid --app-wrap 'sometimes' (auto, always, never)\n"
                        "Try 'weavasm --help' for more information.\n");
}

}  // namespace
}  // namespace weavasm
