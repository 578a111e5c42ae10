/*
 * Runs the supervised program as a Windows process tied to a job object. start creates it
 * suspended, puts it in the job and lets it run; wait then watches the kept process handle, so a
 * successful start must come first. That handle stays open after the child ends, until the next
 * start or the destructor closes it.
 */
#include "supervised_child.h"

namespace nestbay::runner {
namespace {

// The program's own command line without its first element (the program path).
std::wstring argumentsText() {
  const wchar_t* line = ::GetCommandLineW();
  // A line of "C:\a b\run.exe" --x "c d" gives --x "c d": the raw text is kept, so the arguments'
  // quoting survives.
  if (*line == L'"') {
    ++line;
    while (*line && *line != L'"')
      ++line;
    if (*line)
      ++line;
  } else {
    while (*line && *line != L' ' && *line != L'\t')
      ++line;
  }
  while (*line == L' ' || *line == L'\t')
    ++line;
  return line;
}

}  // namespace

WindowsProcesses::WindowsProcesses() {
  job_ = ::CreateJobObjectW(nullptr, nullptr);
  if (job_) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // The system ends the job's processes when its last handle closes, which also happens when the
    // supervisor dies.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
  }
}

WindowsProcesses::~WindowsProcesses() {
  if (child_)
    ::CloseHandle(child_);
  if (job_)
    ::CloseHandle(job_);
}

bool WindowsProcesses::start(const builds::fs::path& program) {
  if (child_) {
    ::CloseHandle(child_);
    child_ = nullptr;
  }
  std::wstring command = L"\"" + program.wstring() + L"\"";
  const std::wstring arguments = argumentsText();
  if (!arguments.empty()) {
    command += L" " + arguments;
  }
  ::SetEnvironmentVariableA(builds::kSupervisedVariable, "1");
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  const std::wstring folder = program.parent_path().wstring();
  // Suspended, so that the child runs none of its code before the job assignment below.
  // CreateProcessW may write into the command text, hence data().
  if (!::CreateProcessW(program.wstring().c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                        folder.c_str(), &startup, &process)) {
    return false;
  }
  if (job_) {
    ::AssignProcessToJobObject(job_, process.hProcess);
  }
  ::ResumeThread(process.hThread);
  ::CloseHandle(process.hThread);
  child_ = process.hProcess;
  return true;
}

std::optional<builds::Processes::Exit> WindowsProcesses::wait(std::optional<std::chrono::milliseconds> limit) {
  const DWORD timeout = limit ? static_cast<DWORD>(limit->count()) : INFINITE;
  if (::WaitForSingleObject(child_, timeout) == WAIT_TIMEOUT) {
    return std::nullopt;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(child_, &code);
  // An exception that ended the process shows as its status code (0xC0000005 and the like).
  const bool crashed = (code & 0xC0000000u) == 0xC0000000u;
  return Exit{crashed, static_cast<int>(code)};
}

}  // namespace nestbay::runner
