// Stands in for the system's dwmapi.dll (loaded first under WINEDLLOVERRIDES=dwmapi=n): records the
// window attributes the runner sets, since Wine draws no title bar to look at.
#include "record.h"

#include <windows.h>

#include <string>

extern "C" HRESULT WINAPI DwmSetWindowAttribute(HWND, DWORD attribute, LPCVOID value, DWORD size) {
  std::string line = "dwm_attribute " + std::to_string(attribute) + " size=" + std::to_string(size);
  if (size == sizeof(BOOL) && value) {
    line += " value=" + std::to_string(*static_cast<const BOOL*>(value));
  }
  standin::record(line);
  return S_OK;
}
