// The full-screen sequence: each window-manager step waits for the one before.

#include "app_test.h"
#include "common/init.h"
#include "fake_messenger.h"

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::AppTest;
using testing::FakeMessenger;

// Checks the order of the window-manager calls made by goFullScreen, with a fake messenger that
// records each call as text. A handler answers the three state queries from the case at hand. Each
// case runs with immediate and with deferred replies, where deliver hands over what is waiting.
class FullScreenTest : public AppTest {
 protected:
  FakeMessenger plugins;
};

TEST_F(FullScreenTest, LeavesEveryOtherStateBeforeGoingFullScreen) {
  struct Case {
    bool full, maximised, minimised;
    QStringList calls;
  };
  const QString wm = QStringLiteral("nestbay/window_manager ");
  const Case cases[] = {
      {false,
       false,
       false,
       {wm + "waitUntilReadyToShow", wm + "isFullScreen", wm + "isMaximized", wm + "isMinimized",
        wm + "setFullScreen {\"value\":true}"}},
      {true,
       true,
       true,
       {wm + "waitUntilReadyToShow", wm + "isFullScreen", wm + "setFullScreen {\"value\":false}", wm + "isMaximized",
        wm + "unmaximize", wm + "isMinimized", wm + "restore", wm + "setFullScreen {\"value\":true}"}},
  };
  for (const Case& c : cases) {
    for (const bool deferred : {false, true}) {
      // One messenger serves all the runs, so calls left from the last one would spoil the
      // comparison.
      plugins.calls.clear();
      plugins.deferReplies = deferred;
      plugins.handle(QStringLiteral("nestbay/window_manager"), [&c](const QString& method, const Json&) -> Json {
        if (method == "isFullScreen")
          return c.full;
        if (method == "isMaximized")
          return c.maximised;
        if (method == "isMinimized")
          return c.minimised;
        return nullptr;
      });
      goFullScreen().detach();
      // Ten turns are enough for the longer sequence of eight calls, even at one step a turn.
      for (int turn = 0; turn < 10; ++turn) {
        if (deferred) {
          // The first call goes out before any delivery, so turn 0 allows one call and each
          // delivery allows one more.
          EXPECT_LE(plugins.calls.size(), turn + 1) << "one step at a time";
        }
        plugins.deliver();
      }
      EXPECT_EQ(plugins.calls, c.calls);
    }
  }
}

TEST_F(FullScreenTest, WithoutTheWindowManagerTheSequenceEndsQuietly) {
  goFullScreen().detach();
  // The same number as in the all-false case: the wait, three queries and the final setFullScreen.
  EXPECT_EQ(plugins.calls.size(), 5);
  EXPECT_TRUE(logs.lines().isEmpty());
}

}  // namespace
}  // namespace nestbay
