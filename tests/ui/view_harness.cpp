#include "view_harness.h"

#include "common/data_classes/data_widget.h"
#include "common/json.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QSGRendererInterface>

#include <gtest/gtest.h>

namespace nestbay::testing {
namespace {

// The panel draws with the software renderer; so do the view tests, whoever starts them (ctest, a
// person running the binary, a debugger), since their pixels are checked against its output.
class SoftwareRenderer : public ::testing::Environment {
 public:
  void SetUp() override { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
};

[[maybe_unused]] ::testing::Environment* const kSoftwareRenderer =
    ::testing::AddGlobalTestEnvironment(new SoftwareRenderer);

}  // namespace

ViewTest::ViewTest() : ViewTest([](Settings&) {}) {}

ViewTest::ViewTest(const std::function<void(Settings&)>& adjust) {
  Settings adjusted = settings();
  adjust(adjusted);
  setSettings(adjusted);
  QCoreApplication::instance()->installEventFilter(&queuedCalls_);
  animations.install();
  // Qt's animation clock follows the wall clock whenever its driver stops, and a loaded machine
  // then leaks long real gaps into the next animations; an endless animation keeps it running.
  keepAnimationClockRunning_.setStartValue(0.0);
  keepAnimationClockRunning_.setEndValue(1.0);
  keepAnimationClockRunning_.setDuration(1000);
  keepAnimationClockRunning_.setLoopCount(-1);
  keepAnimationClockRunning_.start();
  window = std::make_unique<QQuickWindow>();
  window->resize(1280, 720);
  app = new MyApp(window.get(), window.get());
  window->show();
  advanceAndRender(milliseconds(0));
}

ViewTest::~ViewTest() {
  keepAnimationClockRunning_.stop();
  window.reset();
  animations.uninstall();
  QCoreApplication::instance()->removeEventFilter(&queuedCalls_);
}

void ViewTest::advanceAndRender(milliseconds by) {
  // In steps, so that animations see intermediate frames like a real screen would.
  const qint64 step = 50;
  qint64 left = by.count();
  do {
    const qint64 now = std::min(step, left);
    settle();
    time.advance(milliseconds(now));
    left -= now;
    animations.step();
    QCoreApplication::processEvents();
  } while (left > 0);
}

void ViewTest::settle() {
  // What was started at this instant finishes starting before time moves on. A QML animation joins
  // Qt's animation clock through queued calls (two in a row when no other QML animation runs), and
  // the app may queue more before it starts one. A turn of the event loop delivers what was queued
  // before it, and sometimes, when a real timer or a frame comes between, also what that queued:
  // so turns go on until one delivers no queued call, however many that takes on this machine.
  constexpr int kMostTurns = 100;
  for (int turn = 0; turn < kMostTurns; ++turn) {
    queuedCalls_.delivered = 0;
    QCoreApplication::processEvents();
    if (queuedCalls_.delivered == 0) {
      return;
    }
  }
  ADD_FAILURE() << "queued calls kept coming after " << kMostTurns << " turns of the event loop";
}

bool ViewTest::QueuedCallCounter::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::MetaCall) {
    ++delivered;
  }
  return false;
}

QImage ViewTest::grab() {
  animations.step();
  QCoreApplication::processEvents();
  return window->grabWindow();
}

void ViewTest::save(const QImage& image, const QString& name) {
  QDir().mkpath(QStringLiteral(NESTBAY_UI_SHOTS_DIR));
  image.save(QStringLiteral(NESTBAY_UI_SHOTS_DIR "/") + name + QStringLiteral(".png"));
}

bool ViewTest::waitForLoopback(const std::function<bool()>& condition, milliseconds limit) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > limit.count()) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

Json ViewTest::widgetRecord(const Tile& tile) {
  DataWidget w;
  w.id = tile.id;
  w.type = tile.type;
  w.posLeft = tile.left;
  w.posTop = tile.top;
  w.width = tile.width;
  w.height = tile.height;
  w.color = tile.color;
  w.data = tile.data;
  return w.getMap();
}

void ViewTest::showBoard(const std::vector<Tile>& tiles) {
  Json widgets = Json::array();
  for (const Tile& tile : tiles) {
    widgets.push_back(widgetRecord(tile));
  }
  Json command = Json::object();
  command["type"] = "command";
  command["action"] = "save_widgets";
  command["widgets"] = json::dump(widgets).toStdString();
  channel().push(json::dump(command));
  advanceAndRender(milliseconds(50));
}

void ViewTest::pushNightAllDay() {
  Json command = Json::object();
  command["type"] = "command";
  command["action"] = "updateDisplaySettings";
  command["data"] = Json{{"night_mode_enabled", 1}, {"night_mode_start", "00:00:00"}, {"night_mode_stop", "23:59:59"}};
  channel().push(json::dump(command));
}

void ViewTest::expectBoardDimmed(const QImage& day, const QImage& night, double moving) {
  const QQuickItem* veil = named("nightVeil");
  ASSERT_NE(veil, nullptr);
  EXPECT_TRUE(veil->isVisible());
  const QRect board = sceneRect(veil).toAlignedRect() & night.rect();
  ASSERT_FALSE(board.isEmpty());
  const int pixels = board.width() * board.height();
  const int dimmed = countDimmed(day, night, board, 0.4);
  EXPECT_GE(dimmed, qRound(pixels * (1 - moving))) << "of " << pixels << " pixels of the board";
  // Nothing is left at day brightness: even white text is dimmed.
  EXPECT_EQ(countWhere(night, board, [](QRgb c) { return qGray(c) > 0.4 * 255 + 3; }), 0);
}

void ViewTest::answerLatest(const QString& object, const QString& action, const QString& data) {
  service.answerLatest(object, action, json::parse(data));
}

namespace {

QQuickItem* findIn(QQuickItem* item, const std::function<bool(const QQuickItem*)>& matches) {
  if (matches(item)) {
    return item;
  }
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findIn(child, matches)) {
      return found;
    }
  }
  return nullptr;
}

void collectIn(QQuickItem* item, const std::function<bool(const QQuickItem*)>& matches, QList<QQuickItem*>& found) {
  if (matches(item)) {
    found << item;
  }
  for (QQuickItem* child : item->childItems()) {
    collectIn(child, matches, found);
  }
}

}  // namespace

QQuickItem* ViewTest::findItem(const std::function<bool(const QQuickItem*)>& matches) const {
  return findIn(window->contentItem(), matches);
}

QQuickItem* ViewTest::findItem(QQuickItem* within, const std::function<bool(const QQuickItem*)>& matches) {
  return findIn(within, matches);
}

QList<QQuickItem*> ViewTest::findItems(const std::function<bool(const QQuickItem*)>& matches) const {
  QList<QQuickItem*> found;
  collectIn(window->contentItem(), matches, found);
  return found;
}

QList<QQuickItem*> ViewTest::findItems(QQuickItem* within, const std::function<bool(const QQuickItem*)>& matches) {
  QList<QQuickItem*> found;
  collectIn(within, matches, found);
  return found;
}

QQuickItem* ViewTest::findNamed(QQuickItem* within, const char* name) {
  return findIn(within, [name](const QQuickItem* item) { return item->objectName() == QLatin1String(name); });
}

QQuickItem* ViewTest::findText(const QString& text) const {
  return findItem([&text](const QQuickItem* item) {
    return item->property("text").toString() == text && item->inherits("QQuickText");
  });
}

int ViewTest::countShown(const QString& text) const {
  return static_cast<int>(findItems([&text](const QQuickItem* item) {
                            return item->inherits("QQuickText") && item->property("text").toString() == text &&
                                   isShown(item);
                          }).size());
}

QQuickItem* ViewTest::named(const char* name) const {
  const QList<QQuickItem*> found =
      findItems([name](const QQuickItem* item) { return item->objectName() == QLatin1String(name); });
  return found.isEmpty() ? nullptr : found.last();
}

QRectF ViewTest::sceneRect(const QQuickItem* item) {
  return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

bool ViewTest::isShown(const QQuickItem* item) {
  for (; item != nullptr; item = item->parentItem()) {
    if (!item->isVisible() || item->opacity() < 0.999) {
      return false;
    }
  }
  return true;
}

}  // namespace nestbay::testing
