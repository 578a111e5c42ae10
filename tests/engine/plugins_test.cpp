// The three plug-ins over their channels, as the app calls them.
#include "support.h"

#include "nestbay/screen_query_plugin.h"
#include "nestbay/self_update_plugin.h"
#include "nestbay/window_manager_plugin.h"

#include <QGuiApplication>
#include <QScreen>

namespace nbtest {
namespace {

// Talks to the three plug-ins in JSON as the app does: a message names a method and its args, and
// the reply is an object with either a result or an error. The fixture starts an engine before
// each test; call and sendRaw then send one message and hand back its reply, and the tests compare
// that with the real Qt window. Changes of the window's geometry may need further turns of the
// event loop, so they are waited for rather than read at once.
constexpr const char* kSelfUpdate = "nestbay/self_update";
constexpr const char* kScreenQuery = "nestbay/screen_query";
constexpr const char* kWindowManager = "nestbay/window_manager";

// The expected reply of a call that succeeded. Methods with nothing to return answer with a null
// result, which is still a success.
Json result(Json value) { return Json{{"result", std::move(value)}}; }

class PluginChannels : public RunningEngine {
 protected:
  void SetUp() override { start(); }
};

TEST_F(PluginChannels, UnknownMethodsAreNamedInTheError) {
  for (const char* channel : {kSelfUpdate, kScreenQuery, kWindowManager}) {
    SCOPED_TRACE(channel);
    EXPECT_EQ(call(channel, "selfDestruct", {{"now", true}}), (Json{{"error", "unknown method selfDestruct"}}));
  }
}

TEST_F(PluginChannels, UndecodableMessagesGetAnErrorReply) {
  // They break at different stages: nothing at all, no JSON, JSON that is not an object, an object
  // without a method, a method that is not text, and a valid method whose args are not valid
  // UTF-8.
  const std::string messages[] = {
      "",
      "not json",
      R"(["getBuildNumber"])",
      R"({"args":null})",
      R"({"method":7,"args":null})",
      "{\"method\":\"getBuildNumber\",\"args\":\"\xff\xfe\"}",
  };
  for (const std::string& message : messages) {
    SCOPED_TRACE(message);
    // Catches the log so that it does not clutter the test output; what it says is not checked.
    testing::internal::CaptureStderr();
    const std::optional<std::string> reply = sendRaw(kSelfUpdate, message);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reply.has_value());
    // With exceptions turned off, a reply that is not JSON becomes a discarded value and fails the
    // next check instead of throwing.
    const Json decoded = Json::parse(*reply, nullptr, false);
    ASSERT_TRUE(decoded.is_object()) << *reply;
    ASSERT_EQ(decoded.size(), 1u) << *reply;
    EXPECT_TRUE(decoded.contains("error") && decoded["error"].is_string()) << *reply;
  }
}

TEST_F(PluginChannels, ArgsMayBeLeftOut) {
  // The build number is the text 3, not a number. It comes from the default project's version, as
  // this test sets none.
  EXPECT_EQ(Json::parse(*sendRaw(kSelfUpdate, R"({"method":"getBuildNumber"})")), result("3"));
}

TEST_F(PluginChannels, ScreenInfoDescribesTheWindowsScreen) {
  const Json info = call(kScreenQuery, "getScreenInfo");
  ASSERT_TRUE(info.contains("result")) << info.dump();
  const Json& screen_info = info["result"];
  QScreen* screen = window()->screen();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(screen_info["width"].is_number_integer());
  ASSERT_TRUE(screen_info["height"].is_number_integer());
  ASSERT_TRUE(screen_info["dpi"].is_number());
  ASSERT_TRUE(screen_info["devicePixelRatio"].is_number());
  EXPECT_EQ(screen_info["width"].get<int>(), screen->geometry().width());
  EXPECT_EQ(screen_info["height"].get<int>(), screen->geometry().height());
  EXPECT_DOUBLE_EQ(screen_info["dpi"].get<double>(), screen->logicalDotsPerInch());
  EXPECT_DOUBLE_EQ(screen_info["devicePixelRatio"].get<double>(), screen->devicePixelRatio());
  // Compares the whole list of keys, so an extra, missing or reordered one fails.
  EXPECT_EQ(std::vector<std::string>({"width", "height", "dpi", "devicePixelRatio"}), [&] {
    std::vector<std::string> keys;
    for (const auto& item : screen_info.items()) {
      keys.push_back(item.key());
    }
    return keys;
  }());
}

TEST_F(PluginChannels, FullScreenFillsTheScreenAndLeavingRestores) {
  window()->setGeometry(40, 30, 640, 360);
  window()->show();
  ASSERT_TRUE(pumpUntil([&] { return window()->isExposed(); }));
  // Read after the window is exposed, because the platform may place it elsewhere than was asked;
  // this is the geometry that leaving full screen has to bring back.
  const QRect before = window()->geometry();
  const Qt::WindowFlags flags_before = window()->flags();
  const QRect screen = window()->screen()->geometry();
  // If the window filled the screen already, the checks below would prove nothing.
  ASSERT_NE(before, screen);

  EXPECT_EQ(call(kWindowManager, "isFullScreen"), result(false));
  EXPECT_EQ(call(kWindowManager, "setFullScreen", {{"value", true}}), result(nullptr));
  EXPECT_EQ(call(kWindowManager, "isFullScreen"), result(true));
  EXPECT_TRUE(pumpUntil([&] { return window()->geometry() == screen; }))
      << "window at " << window()->geometry().x() << "," << window()->geometry().y() << " " << window()->width() << "x"
      << window()->height();
  // Asking again changes nothing.
  EXPECT_EQ(call(kWindowManager, "setFullScreen", {{"value", true}}), result(nullptr));
  EXPECT_EQ(window()->geometry(), screen);

  EXPECT_EQ(call(kWindowManager, "setFullScreen", {{"value", false}}), result(nullptr));
  EXPECT_EQ(call(kWindowManager, "isFullScreen"), result(false));
  EXPECT_TRUE(pumpUntil([&] { return window()->geometry() == before; }));
  // Leaving must restore the window flags too, in case full screen was reached by changing them.
  EXPECT_EQ(window()->flags(), flags_before);
}

TEST_F(PluginChannels, SetFullScreenRefusesBadArgs) {
  // Null args, no value, text, a number and a list. The 1 matters most: it must not be taken for
  // true.
  const Json bad_args[] = {nullptr, Json::object(), {{"value", "yes"}}, {{"value", 1}}, Json::array({true})};
  for (const Json& args : bad_args) {
    SCOPED_TRACE(args.dump());
    const Json reply = call(kWindowManager, "setFullScreen", args);
    EXPECT_TRUE(reply.contains("error") && reply["error"].is_string()) << reply.dump();
    EXPECT_FALSE(window()->windowStates().testFlag(Qt::WindowFullScreen));
  }
  EXPECT_EQ(call(kWindowManager, "isFullScreen"), result(false));
}

TEST_F(PluginChannels, UnmaximizeAndRestoreUndoTheirStates) {
  window()->setGeometry(40, 30, 640, 360);
  window()->show();
  ASSERT_TRUE(pumpUntil([&] { return window()->isExposed(); }));
  const QRect before = window()->geometry();

  window()->showMaximized();
  EXPECT_EQ(call(kWindowManager, "isMaximized"), result(true));
  EXPECT_EQ(call(kWindowManager, "unmaximize"), result(nullptr));
  EXPECT_EQ(call(kWindowManager, "isMaximized"), result(false));
  EXPECT_TRUE(pumpUntil([&] { return window()->geometry() == before; }));

  window()->showMinimized();
  EXPECT_EQ(call(kWindowManager, "isMinimized"), result(true));
  EXPECT_EQ(call(kWindowManager, "restore"), result(nullptr));
  EXPECT_EQ(call(kWindowManager, "isMinimized"), result(false));
  // Restoring has to leave the window on show, not merely clear its minimised state.
  EXPECT_TRUE(window()->isVisible());

  // Neither touches a window that is not in their state.
  EXPECT_EQ(call(kWindowManager, "unmaximize"), result(nullptr));
  EXPECT_EQ(call(kWindowManager, "restore"), result(nullptr));
  EXPECT_EQ(window()->windowStates(), Qt::WindowNoState);
}

TEST_F(PluginChannels, WaitUntilReadyToShowAnswersOnceTheWindowIsShown) {
  ASSERT_FALSE(window()->isVisible());
  std::optional<std::string> reply;
  // Kept apart from the reply's text, so that a null reply would not look like no reply at all.
  bool arrived = false;
  const std::string message = R"({"method":"waitUntilReadyToShow","args":null})";
  struct Waiting {
    bool* arrived;
    std::optional<std::string>* reply;
  } waiting{&arrived, &reply};
  // Sent by hand rather than through call, because the answer is held back until the window is
  // shown and the test has to go on meanwhile.
  ASSERT_TRUE(nb_messenger_send_with_reply(
      messenger(), kWindowManager, reinterpret_cast<const uint8_t*>(message.data()), message.size(),
      [](const uint8_t* data, size_t size, void* user_data) {
        auto* waiting = static_cast<Waiting*>(user_data);
        *waiting->arrived = true;
        if (data) {
          waiting->reply->emplace(reinterpret_cast<const char*>(data), size);
        }
      },
      &waiting));
  pump(50);
  EXPECT_FALSE(arrived) << "answered while the window is hidden";

  nb_view_show(nb_view_controller_get_view(controller_));
  ASSERT_TRUE(pumpUntil([&] { return arrived; }));
  EXPECT_EQ(reply, std::optional<std::string>(R"({"result":null})"));

  // Once shown, at once.
  EXPECT_EQ(call(kWindowManager, "waitUntilReadyToShow"), result(nullptr));
}

struct BuildNumberCase {
  const char* version;
  Json reply;  // the error text is only checked for being there
};

// Not built on PluginChannels, whose SetUp would already have started an engine with the default
// version; here each case starts its own.
class BuildNumber : public RunningEngine {};

TEST_F(BuildNumber, IsTheTextAfterThePlus) {
  // A version without a plus, or with nothing after it, has no build number and gets an error.
  // That error must quote the version, which is what the search below checks.
  const BuildNumberCase cases[] = {
      {"1.0.2+3", result("3")},
      {"2.10.0+1234", result("1234")},
      {"1.0.2", Json{{"error", ""}}},
      {"1.0.2+", Json{{"error", ""}}},
  };
  for (const BuildNumberCase& expected : cases) {
    SCOPED_TRACE(expected.version);
    Project project;
    project.version = expected.version;
    start(project);
    const Json reply = call(kSelfUpdate, "getBuildNumber");
    if (expected.reply.contains("result")) {
      EXPECT_EQ(reply, expected.reply);
    } else {
      ASSERT_TRUE(reply.contains("error") && reply["error"].is_string()) << reply.dump();
      EXPECT_NE(reply["error"].get<std::string>().find(expected.version), std::string::npos) << reply.dump();
    }
    // Ends this case's engine before the next one starts. GoogleTest calls TearDown once more
    // after the test, so it has to bear being called twice.
    TearDown();
  }
}

TEST_F(PluginChannels, RegisteringTwiceKeepsOnePlugin) {
  testing::internal::CaptureStderr();
  // The plug-in is already in place from the start of the engine. The second registration is only
  // logged, and the channel goes on answering.
  nb_screen_query_plugin_register(nb_engine_get_plugin_registrar(engine(), "ScreenQueryPlugin"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("already registered"), std::string::npos);
  EXPECT_TRUE(call(kScreenQuery, "getScreenInfo").contains("result"));
}

// Needs no engine: each register function must notice the null itself and log exactly one line,
// three in all.
TEST(PluginRegistration, ANullRegistrarIsLoggedNotFollowed) {
  testing::internal::CaptureStderr();
  nb_self_update_plugin_register(nullptr);
  nb_screen_query_plugin_register(nullptr);
  nb_window_manager_plugin_register(nullptr);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 3) << errors;
}

}  // namespace
}  // namespace nbtest
