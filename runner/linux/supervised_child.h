#pragma once

#include "supervisor.h"

#include <string>
#include <vector>

namespace nestbay::builds {

// The supervised child as a POSIX process: the same arguments, the supervised mark in its
// environment, and it ends with the supervisor (a supervisor killed outright leaves no display).
class PosixProcesses : public Processes {
 public:
  explicit PosixProcesses(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}
  bool start(const fs::path& program) override;
  std::optional<Exit> wait(std::optional<std::chrono::milliseconds> limit) override;

 private:
  std::vector<std::string> arguments_;
  int child_ = -1;
};

}  // namespace nestbay::builds
