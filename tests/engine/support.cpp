/*
 * Runs an engine inside the test process over the test app library and exchanges messages with its
 * plug-ins. A test first calls start, which resets the app's record, creates the engine and its
 * controller, and by default registers the plug-ins and turns the event loop until the entry has
 * run. After that, call wraps a method in JSON and hands it to sendRaw, which turns the loop until
 * the reply callback fires. The main function supplies the QGuiApplication around the tests.
 */
#include "support.h"

#include "nestbay/screen_query_plugin.h"
#include "nestbay/self_update_plugin.h"
#include "nestbay/window_manager_plugin.h"

#include <QGuiApplication>
#include <QLibrary>

namespace nbtest {

namespace {

// Resolves the accessor once and keeps the result, even a null one. QLibrary objects for the same
// file share one loaded copy, so resetTestApp acts on the same record.
NbTestAppRecord* (*recordFunction())() {
  static QLibrary library(QStringLiteral(NB_TEST_APP_PATH));
  static auto function = reinterpret_cast<NbTestAppRecord* (*)()>(library.resolve("nb_test_app_record"));
  return function;
}

// Filled in by the reply callback; arrived with no data means the answer was null, not that it is
// still pending.
struct WaitingReply {
  bool arrived = false;
  std::optional<std::string> data;
};

}  // namespace

const NbTestAppRecord& testAppRecord() {
  auto function = recordFunction();
  if (!function) {
    throw std::runtime_error("the test app's record cannot be read from " NB_TEST_APP_PATH);
  }
  return *function();
}

void resetTestApp() {
  static QLibrary library(QStringLiteral(NB_TEST_APP_PATH));
  if (auto reset = reinterpret_cast<void (*)()>(library.resolve("nb_test_app_reset"))) {
    reset();
  }
}

void RunningEngine::TearDown() {
  if (controller_) {
    nb_view_controller_destroy(controller_);
    controller_ = nullptr;
  }
}

void RunningEngine::start(Project project, bool register_plugins) {
  // The reset has to come first: the wait at the end expects entry_calls to be exactly 1, and a
  // count left by an earlier test would break it.
  resetTestApp();
  // The record borrows its strings from project, which lives until start returns.
  NbProjectRecord record = project.record();
  NbEngineRef engine = nb_engine_create(&record);
  ASSERT_NE(engine, nullptr);
  controller_ = nb_view_controller_create(1280, 720, engine);
  ASSERT_NE(controller_, nullptr);
  if (!register_plugins) {
    return;
  }
  nb_self_update_plugin_register(nb_engine_get_plugin_registrar(engine, "SelfUpdatePlugin"));
  nb_screen_query_plugin_register(nb_engine_get_plugin_registrar(engine, "ScreenQueryPlugin"));
  nb_window_manager_plugin_register(nb_engine_get_plugin_registrar(engine, "WindowManagerPlugin"));
  ASSERT_TRUE(pumpUntil([] { return testAppRecord().entry_calls == 1; }));
}

QQuickWindow* RunningEngine::window() const {
  return static_cast<QQuickWindow*>(nb_view_get_window(nb_view_controller_get_view(controller_)));
}

std::optional<std::string> RunningEngine::sendRaw(const std::string& channel, const std::string& message) {
  WaitingReply waiting;
  const bool sent = nb_messenger_send_with_reply(
      messenger(), channel.c_str(), reinterpret_cast<const uint8_t*>(message.data()), message.size(),
      [](const uint8_t* data, size_t size, void* user_data) {
        auto* waiting = static_cast<WaitingReply*>(user_data);
        waiting->arrived = true;
        // A non-null pointer with size 0 gives an empty string, distinct from nullopt.
        if (data) {
          waiting->data.emplace(reinterpret_cast<const char*>(data), size);
        }
      },
      &waiting);
  EXPECT_TRUE(sent);
  EXPECT_TRUE(pumpUntil([&] { return waiting.arrived; })) << "no reply on " << channel << " to " << message;
  return waiting.data;
}

Json RunningEngine::call(const std::string& channel, const std::string& method, const Json& args) {
  const std::string message = Json{{"method", method}, {"args", args}}.dump();
  const std::optional<std::string> reply = sendRaw(channel, message);
  if (!reply) {
    ADD_FAILURE() << "nobody answered " << message << " on " << channel;
    return nullptr;
  }
  // With exceptions turned off, bad JSON yields a discarded value, which the next check reports.
  Json decoded = Json::parse(*reply, nullptr, false);
  EXPECT_FALSE(decoded.is_discarded()) << "reply is not JSON: " << *reply;
  return decoded;
}

}  // namespace nbtest

namespace {

// The tests' QGuiApplication, made when tests run (not when CTest lists them).
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { application_ = std::make_unique<QGuiApplication>(argc_, argv_); }
  void TearDown() override { application_.reset(); }

 private:
  // QGuiApplication keeps references to argc and argv, so they are members that outlive it.
  int argc_ = 1;
  char name_[16] = "engine_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> application_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
  return RUN_ALL_TESTS();
}
