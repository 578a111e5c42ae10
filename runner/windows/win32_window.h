// A top-level Win32 window that hosts one content window (the engine's view) and follows the
// monitor's DPI and the user's light or dark title-bar choice.
#pragma once

#include <windows.h>

#include <string>

namespace nestbay::runner {

class Win32Window {
 public:
  struct Point {
    unsigned x = 0;
    unsigned y = 0;
  };
  struct Size {
    unsigned width = 0;
    unsigned height = 0;
  };

  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window, hidden, at origin and size given in 96-DPI pixels and scaled to the DPI of
  // the monitor nearest the origin. False when the window or afterOpen fails.
  bool openWindow(const std::wstring& title, const Point& origin, const Size& size);
  void closeWindow();

  void setQuitOnClose(bool quit_on_close) { quit_on_close_ = quit_on_close; }
  HWND handle() const { return window_handle_; }

  // Makes the child fill the client area and take the keyboard focus.
  void setContent(HWND content);
  RECT clientArea() const;

 protected:
  virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  virtual bool afterOpen();
  virtual void beforeClose();

 private:
  friend class WindowClassRegistrar;
  static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  static Win32Window* GetThisFromHandle(HWND window) noexcept;

  bool quit_on_close_ = false;
  HWND window_handle_ = nullptr;
  HWND child_content_ = nullptr;
};

// Sets the window's dark title bar from the current user's "AppsUseLightTheme" choice; leaves the
// title bar as it is when the choice cannot be read.
void applyTitleBarTheme(HWND window);

}  // namespace nestbay::runner
