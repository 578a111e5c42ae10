// What the command that starts the program runs first: it starts the build the pointer names as a
// child process and watches it. A build on trial that cannot start, ends abnormally before it
// confirms, is rolled back and the previous build started; one that confirms, or runs for
// kTrialTime, is kept. A child asking for a restart is started again from the pointer, which an
// update may just have moved.
#pragma once

#include "build_layout.h"

#include <chrono>
#include <optional>

namespace nestbay::builds {

// The exit code by which a supervised program asks to be started again.
inline constexpr int kRestartExitCode = 75;
// Set in a supervised program's environment: it runs the display rather than supervising.
inline constexpr char kSupervisedVariable[] = "NESTBAY_SUPERVISED";
inline constexpr std::chrono::seconds kTrialTime{120};

// Starting and waiting for the one child; the runners give the platform's processes, tests a script.
class Processes {
 public:
  struct Exit {
    bool crashed = false;  // ended by a signal or an exception rather than by returning
    int code = 0;          // the exit code, or the signal
  };
  virtual ~Processes() = default;
  // Starts the program file as the supervised child; false when it cannot be started.
  virtual bool start(const fs::path& program) = 0;
  // Waits for the child to end, at most limit when given; nothing when the limit passed first.
  virtual std::optional<Exit> wait(std::optional<std::chrono::milliseconds> limit) = 0;
};

std::string describe(const Processes::Exit& exit);

// Runs until a build ends for good; returns the exit code to end with.
int supervise(const fs::path& root, const fs::path& runnerName, Processes& processes, const Log& log);

}  // namespace nestbay::builds
