/*
 * Creates a top-level window and routes its messages to the object that owns it. openWindow passes
 * this through CreateWindowW; WndProc stores it in the window's user data at WM_NCCREATE, and
 * later messages reach the virtual handleMessage through it. Derived classes add their set-up in
 * afterOpen and their clean-up in beforeClose, which can run more than once. Window objects are
 * counted, since they share one window class that goes with the last of them.
 */
#include "win32_window.h"

#include "nestbay_engine.h"
#include "resource.h"

#include <dwmapi.h>

namespace nestbay::runner {

namespace {

constexpr const wchar_t kWindowClassName[] = L"NESTBAY_DISPLAY_WINDOW";

// The attribute number of the immersive dark title bar; older SDK headers do not name it.
constexpr DWORD kDwmUseImmersiveDarkMode = 20;

constexpr const wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

int g_active_window_count = 0;

// Drops the fraction: 10 at a scale of 1.25 gives 12.
int Scale(unsigned source, double scale) { return static_cast<int>(source * scale); }

// Non-client areas follow the monitor's DPI only where the system offers it (Windows 10 1607 on).
void EnableFullDpiSupportIfAvailable(HWND window) {
  HMODULE user32 = ::LoadLibraryW(L"User32.dll");
  if (!user32) {
    return;
  }
  using EnableNonClientDpiScaling = BOOL(__stdcall*)(HWND);
  // Looked up at run time, since a direct import would keep the program from starting on a system
  // without the function.
  auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
      reinterpret_cast<void*>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable) {
    enable(window);
  }
  ::FreeLibrary(user32);
}

}  // namespace

// Registers the window class once, the first time a window is opened, and unregisters it when the
// last window object is gone.
class WindowClassRegistrar {
 public:
  static WindowClassRegistrar& instance() {
    static WindowClassRegistrar registrar;
    return registrar;
  }

  const wchar_t* getWindowClass() {
    if (!class_registered_) {
      WNDCLASSW window_class{};
      window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
      window_class.lpszClassName = kWindowClassName;
      window_class.style = CS_HREDRAW | CS_VREDRAW;
      window_class.cbClsExtra = 0;
      window_class.cbWndExtra = 0;
      window_class.hInstance = ::GetModuleHandleW(nullptr);
      window_class.hIcon = ::LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
      window_class.hbrBackground = nullptr;
      window_class.lpszMenuName = nullptr;
      window_class.lpfnWndProc = Win32Window::WndProc;
      ::RegisterClassW(&window_class);
      class_registered_ = true;
    }
    return kWindowClassName;
  }

  void unregisterWindowClass() {
    ::UnregisterClassW(kWindowClassName, nullptr);
    class_registered_ = false;
  }

 private:
  bool class_registered_ = false;
};

Win32Window::Win32Window() { ++g_active_window_count; }

Win32Window::~Win32Window() {
  // Counted down first, so that closeWindow sees 0 for the last object and unregisters the class.
  // Virtual calls from here reach the base versions, so a derived class must run its own
  // beforeClose in its destructor.
  --g_active_window_count;
  closeWindow();
}

bool Win32Window::openWindow(const std::wstring& title, const Point& origin, const Size& size) {
  closeWindow();

  const wchar_t* window_class = WindowClassRegistrar::instance().getWindowClass();

  const POINT target_point = {static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
  HMONITOR monitor = ::MonitorFromPoint(target_point, MONITOR_DEFAULTTONEAREST);
  const unsigned dpi = nb_get_dpi_for_monitor(reinterpret_cast<intptr_t>(monitor));
  // 96 DPI is a scale of 1. At 144 it is 1.5, so 1280 x 720 at 10, 10 becomes 1920 x 1080 at 15,
  // 15.
  const double scale = dpi / 96.0;

  HWND window = ::CreateWindowW(window_class, title.c_str(), WS_OVERLAPPEDWINDOW, Scale(origin.x, scale),
                                Scale(origin.y, scale), Scale(size.width, scale), Scale(size.height, scale), nullptr,
                                nullptr, ::GetModuleHandleW(nullptr), this);
  if (!window) {
    return false;
  }

  applyTitleBarTheme(window);
  return afterOpen();
}

void Win32Window::closeWindow() {
  beforeClose();
  // DestroyWindow sends WM_DESTROY before it returns, and handleMessage then calls closeWindow
  // again; that inner call finds window_handle_ null and does not destroy twice.
  if (window_handle_) {
    ::DestroyWindow(window_handle_);
    window_handle_ = nullptr;
  }
  if (g_active_window_count == 0) {
    WindowClassRegistrar::instance().unregisterWindowClass();
  }
}

LRESULT CALLBACK Win32Window::WndProc(HWND const window, UINT const message, WPARAM const wparam,
                                      LPARAM const lparam) noexcept {
  if (message == WM_NCCREATE) {
    auto* create_struct = reinterpret_cast<CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create_struct->lpCreateParams));
    auto* that = static_cast<Win32Window*>(create_struct->lpCreateParams);
    EnableFullDpiSupportIfAvailable(window);
    // Set here, not after CreateWindowW returns, because messages sent during creation already
    // reach handleMessage and may use it.
    that->window_handle_ = window;
  } else if (Win32Window* that = GetThisFromHandle(window)) {
    return that->handleMessage(window, message, wparam, lparam);
  }
  // WM_NCCREATE ends here too, since creation fails unless it returns TRUE; so do messages sent
  // before it, when no object is stored yet.
  return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::handleMessage(HWND hwnd, UINT const message, WPARAM const wparam, LPARAM const lparam) noexcept {
  switch (message) {
    case WM_DESTROY:
      // The system is already destroying the window, so the handle is cleared to keep closeWindow
      // from calling DestroyWindow on it.
      window_handle_ = nullptr;
      closeWindow();
      if (quit_on_close_) {
        ::PostQuitMessage(0);
      }
      return 0;

    case WM_DPICHANGED: {
      auto* suggested = reinterpret_cast<RECT*>(lparam);
      const LONG width = suggested->right - suggested->left;
      const LONG height = suggested->bottom - suggested->top;
      ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE: {
      const RECT rect = clientArea();
      if (child_content_ != nullptr) {
        ::MoveWindow(child_content_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
      }
      return 0;
    }
    // Activation goes to the top-level window, while the keyboard belongs to the content, so the
    // focus is passed on.
    case WM_ACTIVATE:
      if (child_content_ != nullptr) {
        ::SetFocus(child_content_);
      }
      return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED:
      applyTitleBarTheme(hwnd);
      return 0;
  }
  // window_handle_ is already null for messages after WM_DESTROY, such as WM_NCDESTROY, so hwnd is
  // used then.
  return ::DefWindowProcW(window_handle_ ? window_handle_ : hwnd, message, wparam, lparam);
}

bool Win32Window::afterOpen() { return true; }

void Win32Window::beforeClose() {}

Win32Window* Win32Window::GetThisFromHandle(HWND const window) noexcept {
  return reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

void Win32Window::setContent(HWND content) {
  child_content_ = content;
  ::SetParent(content, window_handle_);
  // Measured and moved after SetParent, because a child's position counts from its parent's client
  // area.
  const RECT frame = clientArea();
  ::MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
  ::SetFocus(child_content_);
}

RECT Win32Window::clientArea() const {
  RECT frame{};
  ::GetClientRect(window_handle_, &frame);
  return frame;
}

void applyTitleBarTheme(HWND window) {
  DWORD light_mode = 0;
  DWORD light_mode_size = sizeof(light_mode);
  const LSTATUS result = ::RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr,
                                        &light_mode, &light_mode_size);
  if (result == ERROR_SUCCESS) {
    // A stored 0 turns the dark title bar on; 1 or another value turns it off.
    BOOL enable_dark_mode = light_mode == 0;
    ::DwmSetWindowAttribute(window, kDwmUseImmersiveDarkMode, &enable_dark_mode, sizeof(enable_dark_mode));
  }
}

}  // namespace nestbay::runner
