// The Windows runner: hosts the engine with data\app.so in a 1280 x 720 window, registers the
// plug-ins and runs the message loop until the window is closed. Started from a build of an
// install (P\builds\<n>, with P\current naming the build to start), it supervises instead: the
// display runs as its child, from the build the pointer names, on the same trial as on Linux.
#include "engine_window.h"
#include "supervised_child.h"
#include "utils.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <optional>

using nestbay::runner::EngineWindow;
using nestbay::runner::ProjectRecord;

namespace {

// The install this runner was started from; nothing when it runs in place or is the supervised one.
std::optional<std::filesystem::path> installToSupervise() {
  if (::GetEnvironmentVariableA(nestbay::builds::kSupervisedVariable, nullptr, 0) > 0) {
    return std::nullopt;
  }
  wchar_t path[MAX_PATH * 4];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) {
    return std::nullopt;
  }
  return nestbay::builds::installRootOf(std::filesystem::path(path).parent_path());
}

}  // namespace

int APIENTRY wWinMain(_In_ HINSTANCE, _In_opt_ HINSTANCE, _In_ wchar_t*, _In_ int) {
  // Output goes to the console the program was started from; under a debugger without one, to a
  // console of its own.
  if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) {
    nestbay::runner::CreateAndAttachConsole();
  }

  if (const std::optional<std::filesystem::path> root = installToSupervise()) {
    nestbay::runner::WindowsProcesses processes;
    return nestbay::builds::supervise(*root, "nestbay_display.exe", processes, [](const std::string& line) {
      std::fprintf(stdout, "%s\n", line.c_str());
      std::fflush(stdout);
    });
  }

  // The engine and the plug-ins may use COM.
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  ProjectRecord project(L"data");
  project.setEntryArguments(nestbay::runner::GetCommandLineArguments());

  EngineWindow window(project);
  if (!window.openWindow(L"nestbay_display", {10, 10}, {1280, 720})) {
    return EXIT_FAILURE;
  }
  window.setQuitOnClose(true);

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }

  ::CoUninitialize();
  return EXIT_SUCCESS;
}
