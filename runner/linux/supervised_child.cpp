/*
 * Forks and execs a program, keeps its pid in child_ and reaps that pid in wait, so a start that
 * returned true must come before wait.
 */
#include "supervised_child.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nestbay::builds {

bool PosixProcesses::start(const fs::path& program) {
  std::vector<char*> argv;
  std::string path = program.string();
  argv.push_back(path.data());
  for (std::string& argument : arguments_) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  // Read before the fork: if the supervisor dies before prctl takes effect, no death signal comes,
  // and the changed parent pid tells the child to leave.
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    return false;
  }
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) {
      ::_exit(1);
    }
    ::setenv(kSupervisedVariable, "1", 1);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  child_ = child;
  return true;
}

std::optional<Processes::Exit> PosixProcesses::wait(std::optional<std::chrono::milliseconds> limit) {
  const auto until = std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds(0));
  // waitpid runs before the clock check, so a limit of 0 still polls once. With 120 ms it polls at
  // about 0, 50, 100 and 150 ms, then gives up.
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(child_, &status, limit ? WNOHANG : 0);
    if (ended == child_) {
      child_ = -1;
      if (WIFSIGNALED(status)) {
        return Exit{true, WTERMSIG(status)};
      }
      // 127: execv failed, the build's runner could not be started.
      return Exit{false, WEXITSTATUS(status)};
    }
    if (ended < 0 && errno != EINTR) {
      return Exit{true, 0};
    }
    if (limit && std::chrono::steady_clock::now() >= until) {
      return std::nullopt;
    }
    if (limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

}  // namespace nestbay::builds
