#pragma once

#include "supervisor.h"

#include <windows.h>

#include <string>

namespace nestbay::runner {

// The supervised child as a Windows process: the same command line after the program, the
// supervised mark in its environment, and in a job that ends it when the supervisor ends.
class WindowsProcesses : public builds::Processes {
 public:
  WindowsProcesses();
  ~WindowsProcesses() override;
  bool start(const builds::fs::path& program) override;
  std::optional<Exit> wait(std::optional<std::chrono::milliseconds> limit) override;

 private:
  HANDLE job_ = nullptr;
  HANDLE child_ = nullptr;
};

}  // namespace nestbay::runner
