/*
 * Both functions read the environment afresh on each call, and the file is opened, appended to and
 * closed every time, so no handle stays open.
 */
#include "record.h"

#include <windows.h>

#include <vector>

namespace standin {

void record(const std::string& line) {
  const std::string path = setting("NB_STANDIN_RECORD");
  if (path.empty()) {
    return;
  }
  HANDLE file = ::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  const std::string text = line + "\n";
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(file);
}

std::string setting(const char* name) {
  // Without a buffer the call returns the length including the terminating null, so 0 means unset.
  const DWORD size = ::GetEnvironmentVariableA(name, nullptr, 0);
  if (size == 0) {
    return {};
  }
  std::vector<char> value(size);
  ::GetEnvironmentVariableA(name, value.data(), size);
  return std::string(value.data());
}

}  // namespace standin
