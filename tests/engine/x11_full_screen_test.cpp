// Full screen on an X server without a window manager, where showFullScreen() alone does nothing.
// Runs under its own Xvfb.
#include "support.h"

#include "nestbay/window_manager_plugin.h"

#include <QScreen>
#include <QTest>

namespace nbtest {
namespace {

constexpr int kXServerTimeoutMs = 10000;

class BareX11 : public RunningEngine {};

TEST_F(BareX11, FullScreenFillsTheScreenAndLeavingRestores) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  start();
  QQuickWindow* view = window();
  // Placed off the origin, so the last comparison catches a lost position as well as a lost size.
  view->setGeometry(40, 30, 640, 360);
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view, kXServerTimeoutMs));
  const QRect before = view->geometry();
  const Qt::WindowFlags flags_before = view->flags();
  const QRect screen = view->screen()->geometry();
  // Were the two equal, both geometry waits below would pass without the window ever changing.
  ASSERT_NE(before, screen);

  EXPECT_EQ(call("nestbay/window_manager", "setFullScreen", {{"value", true}}), (Json{{"result", nullptr}}));
  // The state is asked once, straight after the call, while the geometry is polled, since the X
  // server confirms a resize asynchronously.
  EXPECT_EQ(call("nestbay/window_manager", "isFullScreen"), (Json{{"result", true}}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->geometry() == screen; }, kXServerTimeoutMs))
      << view->geometry().x() << "," << view->geometry().y() << " " << view->width() << "x" << view->height();
  EXPECT_TRUE(view->flags().testFlag(Qt::FramelessWindowHint));

  EXPECT_EQ(call("nestbay/window_manager", "setFullScreen", {{"value", false}}), (Json{{"result", nullptr}}));
  EXPECT_EQ(call("nestbay/window_manager", "isFullScreen"), (Json{{"result", false}}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->geometry() == before; }, kXServerTimeoutMs))
      << view->geometry().x() << "," << view->geometry().y() << " " << view->width() << "x" << view->height();
  // Compares the whole set, so the frameless hint seen in full screen must be gone again and no
  // other flag lost.
  EXPECT_EQ(view->flags(), flags_before);
}

}  // namespace
}  // namespace nbtest
