// Other programs run from this one (the compiler under --launch), and the
// private scratch directory their outputs go to.
//
// Thread contract: one thread; run_program waits for the program it starts.
#ifndef WEAVASM_IO_PROCESS_H
#define WEAVASM_IO_PROCESS_H

#include <string>
#include <vector>

namespace weavasm {
namespace platform {

/// How a program ended.
struct ProgramEnd {
  /// 0 when it ran; else why it could not be started (errno).
  int start_error = 0;
  /// Its exit status, or the signal that ended it.
  bool signalled = false;
  int code = 0;
  /// As a shell reports it: the status, 128 + the signal, 127 when the
  /// program was not found and 126 when it could not be run.
  int shell_status() const;
};

/// Runs `argv` (argv[0] looked for on PATH as execvp does) and waits for
/// it. It starts with the signals' default actions and none blocked
/// (whatever this process ignores), and with this process's descriptors;
/// `quiet`: its standard output and error go to /dev/null.
ProgramEnd run_program(const std::vector<std::string>& argv, bool quiet);

/// A directory of its own under $TMPDIR (else /tmp), mode 0700, removed
/// with what it holds (files only) when the object goes.
class ScratchDirectory {
 public:
  /// Throws Failure when it cannot be made.
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

/// Ends this process by signal `sig`, as the program it ran was ended (so
/// that make or a shell sees what happened); exits 128 + sig if the signal
/// does not end it.
[[noreturn]] void end_by_signal(int sig);

/// The current directory, or empty when it cannot be told.
std::string current_directory();

}  // namespace platform
}  // namespace weavasm

#endif
