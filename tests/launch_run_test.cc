// The launcher's status is the compiler's, exactly: a build tool tells a
// failed compile (its status), a compiler that cannot be run (126) and one
// that is not there (127) apart by it. Each through the run, as main runs it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "driver/run.h"
#include "tests/test_util.h"

namespace weavasm {
namespace {

using testing::Capture;
using testing::ScratchDir;
using testing::write_file;

struct Launched {
  int status;
  std::string err;
};

Launched launch(const std::vector<const char*>& command) {
  std::vector<const char*> args{"weavasm", "--launch", "--"};
  args.insert(args.end(), command.begin(), command.end());
  Capture out, err;
  const int status = run(static_cast<int>(args.size()), args.data(), out.file(), err.file());
  return Launched{status, err.text()};
}

// A "compiler" that exits with the status it is given (no compile: nothing
// else is said).
void write_compiler(const char* name, mode_t mode) {
  write_file(name, "#!/bin/sh\nexit \"$1\"\n");
  ASSERT_EQ(::chmod(name, mode), 0);
}

TEST(Launch, ReturnsTheCompilersOwnStatus) {
  ScratchDir dir;
  write_compiler("cc.sh", 0755);
  for (const char* code : {"0", "1", "2", "3", "42", "125"}) {
    const Launched r = launch({"./cc.sh", code});
    EXPECT_EQ(r.status, std::stoi(code)) << "compiler status " << code;
    EXPECT_EQ(r.err, "") << "compiler status " << code;
  }
}

TEST(Launch, ACompilerThatCannotBeRunIs126) {
  ScratchDir dir;
  write_compiler("cc.sh", 0644);  // there, but not executable (for root too)
  const Launched r = launch({"./cc.sh", "0"});
  EXPECT_EQ(r.status, 126);
  EXPECT_EQ(r.err, "weavasm: ./cc.sh: Permission denied\n");
}

TEST(Launch, ACompilerNotFoundIs127) {
  ScratchDir dir;
  const Launched r = launch({"./no-such-cc", "0"});
  EXPECT_EQ(r.status, 127);
  EXPECT_EQ(r.err, "weavasm: ./no-such-cc: No such file or directory\n");
}

}  // namespace
}  // namespace weavasm
