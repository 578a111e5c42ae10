#pragma once

#include "app_test.h"
#include "common/my_app.h"
#include "fake_messenger.h"

#include <QAnimationDriver>
#include <QVariantAnimation>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <memory>

namespace nestbay::testing {

// Drives the views' animations from virtual time, so a 750 ms fade is over after advance(750ms).
class VirtualAnimationDriver : public QAnimationDriver {
 public:
  explicit VirtualAnimationDriver(const VirtualTime& time) : time_(time) {}
  // Qt restarts its driver when animations resume after a pause and expects the clock from zero.
  void start() override {
    startedAt_ = time_.elapsedMs();
    QAnimationDriver::start();
  }
  qint64 elapsed() const override { return time_.elapsedMs() - startedAt_; }
  void step() { advance(); }

 private:
  const VirtualTime& time_;
  qint64 startedAt_ = 0;
};

// The whole app in an offscreen window, on virtual time.
class ViewTest : public AppTest {
 protected:
  ViewTest();
  // Settings the app reads once, when it is built (the trust for pictures, their base address).
  explicit ViewTest(const std::function<void(Settings&)>& adjust);
  ~ViewTest() override;

  // Moves virtual time, then lets the views catch up and draws a frame.
  void advanceAndRender(milliseconds by);
  // Lets what was queued at the current instant run, without moving time.
  void settle();
  QImage grab();
  // Saves a picture for a person to look at.
  void save(const QImage& image, const QString& name);

  // Real traffic on loopback (a picture host): runs the event loop until the condition holds or
  // the limit has passed; the result is the condition's.
  static bool waitForLoopback(const std::function<bool()>& condition, milliseconds limit = milliseconds(10000));

  QQuickItem* findText(const QString& text) const;
  // Visible and fully opaque along its whole ancestry.
  static bool isShown(const QQuickItem* item);

  // Counts the queued calls the event loop delivers, for settle().
  struct QueuedCallCounter : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override;
    int delivered = 0;
  };

  FakeMessenger plugins;
  QueuedCallCounter queuedCalls_;
  VirtualAnimationDriver animations{time};
  QVariantAnimation keepAnimationClockRunning_;
  std::unique_ptr<QQuickWindow> window;
  MyApp* app = nullptr;
};

}  // namespace nestbay::testing
