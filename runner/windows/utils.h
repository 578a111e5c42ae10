// Process set-up helpers of the Windows runner: the console and the command line.
#pragma once

#include <string>
#include <vector>

namespace nestbay::runner {

// Started under a debugger without a console of the parent's to attach to, the runner makes one of
// its own so that the program's output is seen.
void CreateAndAttachConsole();

// The process's arguments after the program path, as UTF-8. An argument that is not valid UTF-16
// becomes the empty text.
std::vector<std::string> GetCommandLineArguments();

// UTF-16 to UTF-8; the empty text when the input holds an unpaired surrogate.
std::string Utf8FromUtf16(const wchar_t* utf16);

}  // namespace nestbay::runner
