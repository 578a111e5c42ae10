#pragma once

#include "app_test.h"
#include "common/my_app.h"
#include "fake_messenger.h"
#include "pixels.h"

#include <QAnimationDriver>
#include <QVariantAnimation>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <memory>
#include <vector>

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

// A tile as the board's "save_widgets" command carries it: its grid place in columns and rows.
struct Tile {
  qint64 id = 1;
  QString type;
  int left = 0;
  int top = 0;
  int width = 4;
  int height = 2;
  QString color = QStringLiteral("Blue");
  QString data = QStringLiteral("{}");  // the widget's own settings, a JSON text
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

  // The board of these tiles, as the service pushes it, taken in one frame (the tiles' fade-in
  // and their contents' first requests follow on the clock).
  void showBoard(const std::vector<Tile>& tiles);
  // The widget record a tile stands for.
  static Json widgetRecord(const Tile& tile);
  // Night all day, as the service pushes it; the board dims over the next second.
  void pushNightAllDay();
  // The board in `night` is the board in `day` dimmed through the night veil, but for at most
  // `moving` of its pixels (a pulse, a ticking text).
  void expectBoardDimmed(const QImage& day, const QImage& night, double moving = 0.02);
  // Answers the latest request of (object, action) with this "data" as JSON text.
  void answerLatest(const QString& object, const QString& action, const QString& data);

  // The first item of the scene, in drawing-tree order, that `matches`; nullptr when none does.
  QQuickItem* findItem(const std::function<bool(const QQuickItem*)>& matches) const;
  // The same within one item and its descendants.
  static QQuickItem* findItem(QQuickItem* within, const std::function<bool(const QQuickItem*)>& matches);
  // Every item that `matches`, in drawing-tree order.
  QList<QQuickItem*> findItems(const std::function<bool(const QQuickItem*)>& matches) const;
  QQuickItem* findText(const QString& text) const;
  // How many texts of exactly this content are shown (`isShown`).
  int countShown(const QString& text) const;
  // The last item of this object name, in drawing-tree order.
  QQuickItem* named(const char* name) const;
  // The first item of this object name within one item and its descendants.
  static QQuickItem* findNamed(QQuickItem* within, const char* name);
  // Every item within one item and its descendants that `matches`, in drawing-tree order.
  static QList<QQuickItem*> findItems(QQuickItem* within, const std::function<bool(const QQuickItem*)>& matches);
  static QRectF sceneRect(const QQuickItem* item);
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
