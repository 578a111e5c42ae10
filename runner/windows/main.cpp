// The Windows runner: hosts the engine with data\app.so in a 1280 x 720 window, registers the
// plug-ins and runs the message loop until the window is closed.
#include "engine_window.h"
#include "utils.h"

#include <windows.h>
#include <objbase.h>

using nestbay::runner::EngineWindow;
using nestbay::runner::ProjectRecord;

int APIENTRY wWinMain(_In_ HINSTANCE, _In_opt_ HINSTANCE, _In_ wchar_t*, _In_ int) {
  // Output goes to the console the program was started from; under a debugger without one, to a
  // console of its own.
  if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) {
    nestbay::runner::CreateAndAttachConsole();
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
