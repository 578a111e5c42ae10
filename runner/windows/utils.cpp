/*
 * Opens a console for the program's output and turns UTF-16 text into UTF-8, command-line
 * arguments included, with the empty text standing for whatever cannot be converted.
 */
#include "utils.h"

#include "nestbay_engine.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace nestbay::runner {

void CreateAndAttachConsole() {
  if (!::AllocConsole()) {
    return;
  }
  if (_wfreopen(L"CONOUT$", L"w", stdout) == nullptr) {
    _dup2(_fileno(stdout), 1);
  }
  if (_wfreopen(L"CONOUT$", L"w", stderr) == nullptr) {
    _dup2(_fileno(stdout), 2);
  }
  std::ios::sync_with_stdio();
  nb_engine_resync_output_streams();
}

namespace {

bool IsValidUtf16(const wchar_t* text) {
  for (const wchar_t* c = text; *c; ++c) {
    const auto unit = static_cast<unsigned>(*c);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // 0xD83D followed by 0xDE00 passes as a pair and both are skipped. At the end of the text
      // c[1] is the closing zero, which fails the range, so nothing past it is read.
      const auto next = static_cast<unsigned>(c[1]);
      if (next < 0xDC00 || next > 0xDFFF) {
        return false;
      }
      ++c;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string Utf8FromUtf16(const wchar_t* utf16) {
  // WideCharToMultiByte would put U+FFFD in place of a lone surrogate on systems that ignore
  // WC_ERR_INVALID_CHARS, so the check is our own.
  if (utf16 == nullptr || !IsValidUtf16(utf16)) {
    return {};
  }
  const int length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, nullptr, 0, nullptr, nullptr);
  // With -1 as the input length the count includes the closing zero: "é" gives 3 and a string of 2
  // bytes, while 1 means an empty input and 0 a failure.
  if (length <= 1) {
    return {};
  }
  std::string utf8(static_cast<size_t>(length - 1), '\0');
  if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, utf8.data(), length, nullptr, nullptr) == 0) {
    return {};
  }
  return utf8;
}

std::vector<std::string> GetCommandLineArguments() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr) {
    return {};
  }
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    arguments.push_back(Utf8FromUtf16(argv[i]));
  }
  ::LocalFree(argv);
  return arguments;
}

}  // namespace nestbay::runner
