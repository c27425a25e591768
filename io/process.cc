#include "io/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "io/failure.h"
#include "io/platform.h"

extern char** environ;

namespace weavasm {
namespace platform {

namespace {

// The signals passed on, and what the handler shares with the rest: the
// program being run (0: none) and the first signal caught.
constexpr int forwarded[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t forwarded_count = sizeof forwarded / sizeof *forwarded;
volatile std::sig_atomic_t running_child = 0;
volatile std::sig_atomic_t first_signal = 0;
bool forwarding = false;

extern "C" void forward_signal(int sig) {
  const int saved_errno = errno;
  if (!first_signal) first_signal = sig;
  const pid_t child = static_cast<pid_t>(running_child);
  if (child > 0) ::kill(child, sig);
  errno = saved_errno;
}

sigset_t forwarded_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : forwarded) sigaddset(&set, sig);
  return set;
}

}  // namespace

int ProgramEnd::shell_status() const {
  if (start_error) return start_error == ENOENT ? 127 : 126;
  return signalled ? 128 + code : code;
}

ProgramEnd run_program(const std::vector<std::string>& argv, bool quiet) {
  ProgramPlace place;
  if (quiet) place.output = "/dev/null";
  return run_program(argv, place);
}

ProgramEnd run_program(const std::vector<std::string>& argv, const ProgramPlace& place) {
  ProgramEnd end;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_init(&actions);
  // What this process ignores (SIGXFSZ, SIGPIPE) or blocks is not the
  // program's business: it starts as from a shell.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (!place.output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, place.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  if (!place.directory.empty()) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
    posix_spawn_file_actions_addchdir_np(&actions, place.directory.c_str());
#else
    // Without the spawn's own chdir: a directory that is not there is told
    // before the start, and the program is started from it below.
    if (::access(place.directory.c_str(), X_OK) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      posix_spawnattr_destroy(&attr);
      end.start_error = errno;
      return end;
    }
#endif
  }
  // The signals wait until the handler knows whom to pass them to.
  const sigset_t held = forwarded_set();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &held, &before);
  pid_t pid = 0;
#if !(defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29)))
  // One thread (the contract above): the directory is this process's for
  // the moment of the spawn only.
  const int back = place.directory.empty() ? -1 : ::open(".", O_RDONLY | O_CLOEXEC);
  if (back >= 0 && ::chdir(place.directory.c_str()) != 0) {
    ::close(back);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    end.start_error = errno;
    return end;
  }
#endif
  const int started = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
#if !(defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29)))
  if (back >= 0) {
    // Back where it was; should that fail, the run's later names would
    // mean other files: it is the spawn's failure.
    if (::fchdir(back) != 0 && started == 0) end.start_error = errno;
    ::close(back);
  }
#endif
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (started != 0) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    end.start_error = started;
    return end;
  }
  if (forwarding) {
    running_child = pid;
    // One caught before the program started was meant for it as well.
    if (first_signal) ::kill(pid, first_signal);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);

  // Waited for without reaping it, so that a signal passed on meanwhile
  // never reaches another process that took its number.
  siginfo_t info;
  for (;;) {
    std::memset(&info, 0, sizeof info);
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0) break;
    if (errno != EINTR) break;
  }
  sigprocmask(SIG_BLOCK, &held, &before);
  running_child = 0;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      end.start_error = errno;
      return end;
    }
  }
  if (WIFSIGNALED(status)) {
    end.signalled = true;
    end.code = WTERMSIG(status);
  } else {
    end.code = WEXITSTATUS(status);
  }
  return end;
}

SignalForwarding::SignalForwarding() {
  first_signal = 0;
  running_child = 0;
  const int all[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
  for (std::size_t i = 0; i < 4; ++i) {
    handled_[i] = false;
    if (::sigaction(all[i], nullptr, &saved_[i]) != 0) continue;
    if (saved_[i].sa_handler == SIG_IGN) continue;  // ignored by whoever started us: stays so
    struct sigaction act;
    std::memset(&act, 0, sizeof act);
    act.sa_handler = all[i] == SIGPIPE ? SIG_IGN : forward_signal;
    sigemptyset(&act.sa_mask);
    // The handler runs with the others blocked: it counts the first.
    if (all[i] != SIGPIPE) act.sa_mask = forwarded_set();
    handled_[i] = ::sigaction(all[i], &act, nullptr) == 0;
  }
  forwarding = true;
}

SignalForwarding::~SignalForwarding() {
  forwarding = false;
  const int all[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
  for (std::size_t i = 0; i < 4; ++i)
    if (handled_[i]) ::sigaction(all[i], &saved_[i], nullptr);
}

int SignalForwarding::received() const { return static_cast<int>(first_signal); }

SignalForwarding::Hold::Hold() {
  const sigset_t held = forwarded_set();
  sigprocmask(SIG_BLOCK, &held, &saved_);
}

SignalForwarding::Hold::~Hold() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

bool read_whole_file(const std::string& name, std::string& text) {
  int error = 0;
  FileInfo info;
  const int fd = open_regular(name.c_str(), &info, error);
  if (fd < 0) return false;
  text.clear();
  char buf[64 * 1024];
  for (;;) {
    const std::size_t n = read_some(fd, buf, sizeof buf, error);
    if (n == 0) break;
    text.append(buf, n);
  }
  close_fd(fd);
  return error == 0;
}

ScratchDirectory::ScratchDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/weavasm-XXXXXX";
  if (!mkdtemp(&pattern[0])) throw Failure(pattern, describe_error(errno));
  path_ = pattern;
}

void ScratchDirectory::remove() noexcept {
  if (path_.empty()) return;
  if (DIR* d = opendir(path_.c_str())) {
    while (const dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        unlink((path_ + "/" + e->d_name).c_str());
    }
    closedir(d);
  }
  rmdir(path_.c_str());
  path_.clear();
}

void end_by_signal(int sig) {
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

std::string current_directory() {
  std::vector<char> buf(4096);
  for (;;) {
    if (getcwd(buf.data(), buf.size())) return buf.data();
    if (errno != ERANGE || buf.size() > (1u << 20)) return std::string();
    buf.resize(buf.size() * 2);
  }
}

}  // namespace platform
}  // namespace weavasm
