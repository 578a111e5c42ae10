// Shared by the in-process engine tests: a running engine over the test app, with the plug-ins
// registered, and a way to call a plug-in channel and wait for the answer.
#pragma once

#include "nestbay_engine.h"
#include "test_app/test_app.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QQuickWindow>

#include <optional>
#include <string>
#include <vector>

namespace nbtest {

using Json = nlohmann::ordered_json;

// Turns the event loop until pred holds; a bounded number of turns, no clock. True if it held.
template <typename Pred>
bool pumpUntil(Pred pred, int turns = 200) {
  for (int i = 0; i < turns && !pred(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return pred();
}

inline void pump(int turns = 20) {
  for (int i = 0; i < turns; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

// The project record the tests use, with the strings it points to.
struct Project {
  std::string library = NB_TEST_APP_PATH;
  std::string entry;
  std::string version = "1.0.2+3";
  std::string assets = "data/assets";
  std::vector<std::string> args;

  NbProjectRecord record() {
    argv.clear();
    for (const std::string& arg : args) {
      argv.push_back(arg.c_str());
    }
    NbProjectRecord project{};
    project.struct_size = sizeof(project);
    project.assets_path = assets.c_str();
    project.icu_data_path = "data/icudtl.dat";
    project.app_library_path = library.c_str();
    project.entry_point = entry.empty() ? nullptr : entry.c_str();
    project.entry_argc = static_cast<int>(argv.size());
    project.entry_argv = argv.data();
    project.product_version = version.c_str();
    return project;
  }

 private:
  std::vector<const char*> argv;
};

const NbTestAppRecord& testAppRecord();
void resetTestApp();

class RunningEngine : public ::testing::Test {
 protected:
  void TearDown() override;

  // Creates the controller; by default also turns the loop until the app entry has run and
  // registers the three plug-ins.
  void start(Project project = {}, bool register_plugins = true);
  NbEngineRef engine() const { return nb_view_controller_get_engine(controller_); }
  NbMessengerRef messenger() const { return nb_engine_get_messenger(engine()); }
  QQuickWindow* window() const;

  // Sends raw bytes on a channel; the answer, or nullopt for "no answer".
  std::optional<std::string> sendRaw(const std::string& channel, const std::string& message);
  // A method call over the codec; the decoded answer.
  Json call(const std::string& channel, const std::string& method, const Json& args = nullptr);

  NbViewControllerRef controller_ = nullptr;
};

}  // namespace nbtest
