// Starts nestbay_display.exe beside it with the arguments "before", an unpaired high surrogate and
// "after", which no shell passes on, and ends with the runner's exit code.
#include <windows.h>

#include <string>

int wmain() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring runner(path);
  runner = runner.substr(0, runner.find_last_of(L'\\') + 1) + L"nestbay_display.exe";

  std::wstring command_line = L"\"" + runner + L"\" before ";
  command_line += static_cast<wchar_t>(0xD800);
  command_line += L" after";

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(runner.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
    return 100;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 101;
  ::GetExitCodeProcess(process.hProcess, &exit_code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(exit_code);
}
