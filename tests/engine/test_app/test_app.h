// What the test app's entry saw, for tests that load it in their own process.
#pragma once

#include "nestbay_engine.h"

#include <string>
#include <vector>

struct NbTestAppRecord {
  int entry_calls = 0;
  NbEngineRef engine = nullptr;
  NbMessengerRef messenger = nullptr;
  NbViewRef view = nullptr;
  std::vector<std::string> args;
  std::string assets_path;
  bool engine_running_at_entry = false;
};

extern "C" {
NB_EXPORT const NbTestAppRecord* nb_test_app_record(void);
NB_EXPORT void nb_test_app_reset(void);
}
