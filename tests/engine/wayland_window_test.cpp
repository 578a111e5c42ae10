// The window management channel on Wayland, inside a kiosk compositor (cage) that sizes every
// window itself: each method answers, none logs a complaint, and full screen is what the
// compositor grants.
#include "support.h"

#include "nestbay/window_manager_plugin.h"

#include <QScreen>
#include <QTest>

#include <mutex>

namespace nbtest {
namespace {

constexpr int kCompositorTimeoutMs = 10000;
constexpr const char* kWindowManager = "nestbay/window_manager";

// Qt's warnings while a test runs, such as "Wayland does not support QWindow::requestActivate()".
std::mutex g_warnings_mutex;
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg) {
    std::lock_guard lock(g_warnings_mutex);
    g_warnings << message;
  }
  g_previous(type, context, message);
}

class WaylandKiosk : public RunningEngine {
 protected:
  void SetUp() override { g_previous = qInstallMessageHandler(collectWarnings); }
  void TearDown() override {
    RunningEngine::TearDown();
    qInstallMessageHandler(g_previous);
  }
  QStringList warnings() {
    std::lock_guard lock(g_warnings_mutex);
    return g_warnings;
  }
};

TEST_F(WaylandKiosk, EveryMethodAnswersAndTheCompositorSizesTheWindow) {
  ASSERT_TRUE(QGuiApplication::platformName().startsWith("wayland")) << QGuiApplication::platformName().toStdString();
  start();
  QQuickWindow* view = window();
  view->resize(640, 360);
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view, kCompositorTimeoutMs));
  const Json ok = {{"result", nullptr}};

  // The start-up sequence of the app, as it runs it.
  EXPECT_EQ(call(kWindowManager, "waitUntilReadyToShow"), ok);
  EXPECT_EQ(call(kWindowManager, "isFullScreen"), (Json{{"result", false}}));
  const Json maximized = call(kWindowManager, "isMaximized");
  ASSERT_TRUE(maximized["result"].is_boolean());
  EXPECT_EQ(call(kWindowManager, "unmaximize"), ok);
  EXPECT_EQ(call(kWindowManager, "isMinimized"), (Json{{"result", false}}));
  EXPECT_EQ(call(kWindowManager, "restore"), ok);
  EXPECT_EQ(call(kWindowManager, "setFullScreen", {{"value", true}}), ok);

  // Full screen is the compositor's answer, and the window then covers the output.
  const QSize output = view->screen()->size();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return call(kWindowManager, "isFullScreen") == Json{{"result", true}};
      },
      kCompositorTimeoutMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->size() == output; }, kCompositorTimeoutMs))
      << view->width() << "x" << view->height() << " on " << output.width() << "x" << output.height();
  // Asked again (the app does at every start), nothing changes.
  EXPECT_EQ(call(kWindowManager, "setFullScreen", {{"value", true}}), ok);
  EXPECT_EQ(call(kWindowManager, "restore"), ok);
  EXPECT_EQ(call(kWindowManager, "setFullScreen", {{"value", false}}), ok);
  QTest::qWait(200);
  EXPECT_TRUE(view->isVisible());
  EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace nbtest
