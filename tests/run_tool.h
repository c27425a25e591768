// One run of the tool through run(), as the binary makes it, with what it
// wrote to standard output and standard error: for the tests that drive the
// whole run.
#ifndef WEAVASM_TESTS_RUN_TOOL_H
#define WEAVASM_TESTS_RUN_TOOL_H

#include <string>
#include <vector>

#include "driver/run.h"
#include "tests/test_util.h"

namespace weavasm {
namespace testing {

struct ToolRun {
  int status;
  std::string out, err;
};

/// `args` without the program's name.
inline ToolRun run_tool(std::vector<const char*> args, const RunHooks& hooks = RunHooks{}) {
  args.insert(args.begin(), "weavasm");
  Capture out, err;
  const int status = run(static_cast<int>(args.size()), args.data(), out.file(), err.file(), hooks);
  return ToolRun{status, out.text(), err.text()};
}

}  // namespace testing
}  // namespace weavasm

#endif
