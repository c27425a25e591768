// Other programs run from this one (the compiler under --launch): starting
// them, the signals meant for them while they run, the response files their
// command lines name, and the private scratch directory their outputs go to.
//
// Thread contract: one thread, before any other is started or after all have
// ended; run_program waits for the program it starts. At most one
// SignalForwarding lives at a time.
#ifndef WEAVASM_IO_PROCESS_H
#define WEAVASM_IO_PROCESS_H

#include <signal.h>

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
/// `quiet`: its standard output and error go to /dev/null. While a
/// SignalForwarding lives, the signals it catches are passed on to the
/// program, one caught before it started too.
ProgramEnd run_program(const std::vector<std::string>& argv, bool quiet);

/// Where a program runs and where its output goes.
struct ProgramPlace {
  /// Its working directory; empty: this process's.
  std::string directory;
  /// A file its standard output and error go to (made or emptied); empty:
  /// this process's streams.
  std::string output;
};

/// The same, run in `place`: the directory is entered in the new process
/// only, so this one's stays as it was. A directory that cannot be entered
/// is a start_error.
ProgramEnd run_program(const std::vector<std::string>& argv, const ProgramPlace& place);

/// While it lives: SIGINT, SIGTERM and SIGHUP (those not ignored when it
/// was made) are caught, kept, and passed on to the program run_program is
/// running, so that the program ends as it would have without this process
/// in between, and this process can clean up and then end as the program
/// did. Then SIGPIPE is ignored too: a message written to a pipe nobody
/// reads any more fails (EPIPE), which a warning may; it no longer ends the
/// process. The former actions come back when it goes.
class SignalForwarding {
 public:
  SignalForwarding();
  ~SignalForwarding();
  SignalForwarding(const SignalForwarding&) = delete;
  SignalForwarding& operator=(const SignalForwarding&) = delete;

  /// The first signal caught, or 0.
  int received() const;

  /// While one lives, the caught signals wait (blocked): for work of this
  /// process's own that must finish, or not begin, whole. The signals
  /// that came meanwhile are caught when it goes.
  class Hold {
   public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    sigset_t saved_;
  };

 private:
  struct sigaction saved_[4];
  bool handled_[4];
};

/// Reads a whole regular file (the response files of a command line).
/// False when it is not one, or cannot be read.
bool read_whole_file(const std::string& name, std::string& text);

/// A directory of its own under $TMPDIR (else /tmp), mode 0700, removed
/// with what it holds (files only) when the object goes, or at remove().
class ScratchDirectory {
 public:
  /// Throws Failure when it cannot be made.
  ScratchDirectory();
  ~ScratchDirectory() { remove(); }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& path() const { return path_; }
  /// Removes it now (before a process ends without unwinding).
  void remove() noexcept;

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
