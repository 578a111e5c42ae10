// The stand-ins write one line per call they receive to the file named by NB_STANDIN_RECORD, so a
// test on the Linux side can read what the runner did.
#pragma once

#include <string>

namespace standin {

void record(const std::string& line);
// What a test asked of the stand-ins, from the environment ("" when unset).
std::string setting(const char* name);

}  // namespace standin
