// A stand-in for the engine library on Windows: the same C interface, a plain child window as the
// view, and a record of every call the runner makes (record.h). What it is asked to do differently
// comes from the environment: NB_STANDIN_FAIL=controller refuses the view controller,
// NB_STANDIN_FONT_CHANGE=1 sends the top-level window a font change after the first frame, and
// NB_STANDIN_CLOSE_AFTER_FRAME=1 then closes it.
#include "nestbay_engine.h"
#include "record.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

// Holds at most one pending frame callback. Registering another replaces it, and producing a frame
// uses it up.
struct NbEngine_ {
  NbVoidCallback frame_callback = nullptr;
  void* frame_user_data = nullptr;
};

struct NbView_ {
  HWND window = nullptr;
};

// Owns the engine and holds the view by value, so a view reference given to the runner points into
// this object and dies with it.
struct NbViewController_ {
  NbEngine_* engine = nullptr;
  NbView_ view;
};

struct NbPluginRegistrar_ {
  std::string name;
};

namespace {

constexpr UINT kFrameMessage = WM_APP + 1;
constexpr const wchar_t kViewClass[] = L"NbStandinView";

// The controller created last, or null once that one is destroyed. The view window is created
// without any user data, so this is how its window procedure finds the controller.
NbViewController_* g_controller = nullptr;

std::string text(const char* value) { return value ? value : "(null)"; }

std::string rectText(const RECT& rect) {
  return "x=" + std::to_string(rect.left) + " y=" + std::to_string(rect.top) +
         " width=" + std::to_string(rect.right - rect.left) + " height=" + std::to_string(rect.bottom - rect.top);
}

// Writes "frame", runs the pending callback, then writes "shown" with the top-level window's outer
// rectangle. The rectangle and visibility are read after the callback, so they include whatever
// the callback did to the window.
void produceFrame(NbViewController_* controller) {
  standin::record("frame");
  NbEngine_* engine = controller->engine;
  if (engine->frame_callback) {
    // The pointer is cleared before the call, so a callback that registers a new one keeps it for
    // the next frame; clearing afterwards would wipe the new one.
    NbVoidCallback callback = engine->frame_callback;
    engine->frame_callback = nullptr;
    callback(engine->frame_user_data);
  }
  HWND top = ::GetAncestor(controller->view.window, GA_ROOT);
  RECT outer{};
  ::GetWindowRect(top, &outer);
  standin::record("shown " + rectText(outer) + " visible=" + std::to_string(::IsWindowVisible(top) ? 1 : 0));
  // The font change is sent and so handled before this function goes on, while the close below is
  // only posted. With both settings on, the window therefore sees the font change first.
  if (standin::setting("NB_STANDIN_FONT_CHANGE") == "1") {
    ::SendMessageW(top, WM_FONTCHANGE, 0, 0);
  }
  if (standin::setting("NB_STANDIN_CLOSE_AFTER_FRAME") == "1") {
    ::PostMessageW(top, WM_CLOSE, 0, 0);
  }
}

LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    // A frame message that arrives when no controller is registered is swallowed without a record.
    case kFrameMessage:
      if (g_controller) {
        produceFrame(g_controller);
      }
      return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

std::string utf8(const wchar_t* text) {
  if (!text) {
    return {};
  }
  // A length of -1 makes the count include the terminator: "abc" gives 4, and the string is sized
  // to 3. The second call writes its final null onto the string's own terminator.
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string result(length > 0 ? length - 1 : 0, '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
  return result;
}

// The geometry the runner asks for, before the system fits the window to a screen: the null display
// of the tests is smaller than a 144-DPI window.
LRESULT CALLBACK creationHook(int code, WPARAM wparam, LPARAM lparam) {
  // This hook code comes before the window exists, so the structure still holds the values passed
  // by the creating call.
  if (code == HCBT_CREATEWND) {
    const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lparam)->lpcs;
    // The view is created with HWND_MESSAGE as its parent, so it does not show up here; only
    // windows with no parent at all are recorded.
    if (create->hwndParent == nullptr) {
      // "0x", eight hex digits and the null take 11 of the 16 characters.
      char style[16];
      std::snprintf(style, sizeof(style), "0x%08lX", static_cast<unsigned long>(create->style));
      standin::record("create_window title=" + utf8(create->lpszName) + " x=" + std::to_string(create->x) +
                      " y=" + std::to_string(create->y) + " width=" + std::to_string(create->cx) +
                      " height=" + std::to_string(create->cy) + " style=" + style);
    }
  }
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

// Tells which window class the view sits in, whether it has the parent's client size and whether
// it has the focus, all at the moment of the call.
std::string describePlacement(HWND view) {
  HWND parent = ::GetParent(view);
  wchar_t parent_class[64] = L"";
  if (parent) {
    ::GetClassNameW(parent, parent_class, 64);
  }
  RECT client{};
  RECT placed{};
  if (parent) {
    ::GetClientRect(parent, &client);
  }
  ::GetClientRect(view, &placed);
  // Client rectangles start at 0,0, so right and bottom are the width and height, and comparing
  // them compares the two sizes.
  const bool fills = parent && placed.right == client.right && placed.bottom == client.bottom;
  return "view parent=" + (parent ? utf8(parent_class) : std::string("none")) +
         " fills_client=" + (fills ? "yes" : "no") + " focus=" + (::GetFocus() == view ? "yes" : "no");
}

// Registers the window class on the first call only, then creates the view under HWND_MESSAGE. It
// stays off the screen, in spite of WS_VISIBLE, until it is given a real parent.
HWND createViewWindow(int width, int height) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW view_class{};
    view_class.lpfnWndProc = viewProc;
    view_class.hInstance = ::GetModuleHandleW(nullptr);
    view_class.lpszClassName = kViewClass;
    ::RegisterClassW(&view_class);
    registered = true;
  }
  return ::CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, HWND_MESSAGE, nullptr,
                           ::GetModuleHandleW(nullptr), nullptr);
}

// An app library that says "broken" cannot be loaded, as a real engine could not load one that is
// not a library; it lets a test spoil one build of an install and not another.
bool appLibraryIsBroken() {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A full buffer means the path was cut off. Then, as when the path or the file cannot be read,
  // the library counts as not broken.
  if (length == 0 || length >= MAX_PATH) {
    return false;
  }
  std::wstring app(path, length);
  // The null module above is the running program, so the path is taken from the executable's
  // directory: data\app.so beside it.
  app = app.substr(0, app.find_last_of(L'\\') + 1) + L"data\\app.so";
  FILE* file = _wfopen(app.c_str(), L"rb");
  if (!file) {
    return false;
  }
  char start[6] = {};
  const size_t read = std::fread(start, 1, sizeof(start), file);
  std::fclose(file);
  // Exactly six bytes are compared, with no terminator in the buffer. A shorter file never
  // matches, and anything after "broken" is ignored.
  return read == sizeof(start) && std::string(start, sizeof(start)) == "broken";
}

}  // namespace

// The hook covers only the thread that loads this library, so the runner's window is recorded only
// if that same thread creates it.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    ::SetWindowsHookExW(WH_CBT, creationHook, nullptr, ::GetCurrentThreadId());
  }
  return TRUE;
}

extern "C" {

NbEngineRef nb_engine_create(const NbProjectRecord* project) {
  standin::record("engine_create assets=" + text(project->assets_path) + " icu=" + text(project->icu_data_path) +
                  " app=" + text(project->app_library_path) + " entry=" + text(project->entry_point) +
                  " options=" + std::to_string(project->option_a) + "," + std::to_string(project->option_b) +
                  " version=" + text(project->product_version) + " argc=" + std::to_string(project->entry_argc));
  // Each argument gets a line of its own, in order, so an argument with spaces in it stays
  // distinct from two arguments.
  for (int i = 0; i < project->entry_argc; ++i) {
    standin::record("arg=" + text(project->entry_argv[i]));
  }
  return new NbEngine_;
}

// Takes over the engine whatever the outcome: on failure it is deleted here, on success the
// controller deletes it later. The caller must not use its engine reference after a null result. A
// refusal leaves no "controller_create" line in the record.
NbViewControllerRef nb_view_controller_create(int width, int height, NbEngineRef engine) {
  if (standin::setting("NB_STANDIN_FAIL") == "controller" || appLibraryIsBroken()) {
    std::fputs("Failed to create view controller.\n", stderr);
    std::fflush(stderr);
    delete engine;
    return nullptr;
  }
  standin::record("controller_create " + std::to_string(width) + "x" + std::to_string(height));
  auto* controller = new NbViewController_;
  controller->engine = engine;
  controller->view.window = createViewWindow(width, height);
  g_controller = controller;
  return controller;
}

// The call is recorded even for a null controller. Otherwise the window goes first, then the
// engine and the controller, so engine and view references taken from it end here.
void nb_view_controller_destroy(NbViewControllerRef controller) {
  standin::record("controller_destroy");
  if (!controller) {
    return;
  }
  if (controller->view.window) {
    ::DestroyWindow(controller->view.window);
  }
  delete controller->engine;
  if (g_controller == controller) {
    g_controller = nullptr;
  }
  delete controller;
}

NbEngineRef nb_view_controller_get_engine(NbViewControllerRef controller) {
  return controller ? controller->engine : nullptr;
}

// Gives null when the window could not be created, so a non-null view has had a window.
NbViewRef nb_view_controller_get_view(NbViewControllerRef controller) {
  return controller && controller->view.window ? &controller->view : nullptr;
}

NbPluginRegistrarRef nb_engine_get_plugin_registrar(NbEngineRef, const char* plugin_name) {
  standin::record("registrar " + text(plugin_name));
  // Pointers are stored rather than values, so a registrar handed out earlier stays valid when the
  // vector grows. Each call makes a new one, even for a name seen before.
  static std::vector<NbPluginRegistrar_*> registrars;
  registrars.push_back(new NbPluginRegistrar_{text(plugin_name)});
  return registrars.back();
}

intptr_t nb_view_get_native_window(NbViewRef view) { return view ? reinterpret_cast<intptr_t>(view->window) : 0; }

// The placement is recorded at registration, which shows whether the runner had already put the
// view into its window by then. Nothing is called here; the callback waits for the next frame.
void nb_engine_set_next_frame_callback(NbEngineRef engine, NbVoidCallback callback, void* user_data) {
  if (g_controller) {
    standin::record(describePlacement(g_controller->view.window));
  }
  standin::record("next_frame_callback");
  engine->frame_callback = callback;
  engine->frame_user_data = user_data;
}

// The controller must not be null. A frame is recorded for each posted message that is handled,
// whether or not a callback is waiting.
void nb_view_controller_force_redraw(NbViewControllerRef controller) {
  standin::record("force_redraw");
  // As in the real engine, the frame comes on a later turn of the loop.
  ::PostMessageW(controller->view.window, kFrameMessage, 0, 0);
}

// Returning false tells the runner that the message was not handled, and the result pointer is
// left untouched.
bool nb_view_controller_handle_top_level_message(NbViewControllerRef, intptr_t, unsigned message, uintptr_t, intptr_t,
                                                 intptr_t*) {
  if (message == WM_FONTCHANGE) {
    standin::record("offered WM_FONTCHANGE");
  }
  return false;
}

void nb_engine_reload_system_fonts(NbEngineRef) { standin::record("reload_system_fonts"); }

// Asks shcore.dll for the monitor's horizontal DPI. The value stays 0 if the library, the function
// or the call fails, and the screen's own DPI is used instead.
unsigned nb_get_dpi_for_monitor(intptr_t monitor) {
  unsigned dpi = 0;
  if (HMODULE shcore = ::LoadLibraryW(L"shcore.dll")) {
    using GetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    auto get =
        reinterpret_cast<GetDpiForMonitor>(reinterpret_cast<void*>(::GetProcAddress(shcore, "GetDpiForMonitor")));
    UINT x = 0;
    UINT y = 0;
    if (get && SUCCEEDED(get(reinterpret_cast<HMONITOR>(monitor), 0, &x, &y))) {
      dpi = x;
    }
    ::FreeLibrary(shcore);
  }
  if (dpi == 0) {
    HDC screen = ::GetDC(nullptr);
    dpi = static_cast<unsigned>(::GetDeviceCaps(screen, LOGPIXELSX));
    ::ReleaseDC(nullptr, screen);
  }
  standin::record("dpi " + std::to_string(dpi));
  return dpi;
}

void nb_engine_resync_output_streams(void) { standin::record("resync_output_streams"); }

}  // extern "C"
