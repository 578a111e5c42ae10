// The real program on a virtual X screen against the reference service: the sample whiteboard
// with its owner and strokes in two pens, and a stroke the service pushes appearing on it.
// Screenshots go to build/ui-shots.

#include "line_stream.h"
#include "reference_service.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

namespace nestbay::testing {
namespace {

// A virtual 1920 x 1080 X screen for one test.
class VirtualScreen {
 public:
  VirtualScreen() {
    for (int number = 140; number < 160 && !running(); ++number) {
      name_ = QStringLiteral(":%1").arg(number);
      server_.start(QStringLiteral("Xvfb"), {name_, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
      if (!server_.waitForStarted(5000)) {
        return;
      }
      for (int i = 0; i < 50 && server_.state() == QProcess::Running; ++i) {
        QProcess probe;
        probe.setProcessEnvironment(environment());
        probe.start(QStringLiteral("xdpyinfo"), {});
        if (probe.waitForFinished(2000) && probe.exitCode() == 0) {
          ready_ = true;
          return;
        }
        QThread::msleep(100);  // a child process starting, not a test waiting on the program
      }
      server_.kill();
      server_.waitForFinished(2000);
    }
  }
  ~VirtualScreen() {
    server_.kill();
    server_.waitForFinished(5000);
  }

  bool running() const { return ready_; }
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name_);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
  }

  QImage shoot(const QString& name) const {
    QDir().mkpath(QStringLiteral(NESTBAY_UI_SHOTS_DIR));
    const QString path = QStringLiteral(NESTBAY_UI_SHOTS_DIR "/") + name + QStringLiteral(".png");
    QProcess import;
    import.setProcessEnvironment(environment());
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    import.waitForFinished(20000);
    return QImage(path);
  }

 private:
  QProcess server_;
  QString name_;
  bool ready_ = false;
};

// Screenshots until one shows what `shows` looks for, or the time is up; the last one either way.
QImage waitForShot(const VirtualScreen& screen, const QString& name, const std::function<bool(const QImage&)>& shows,
                   std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  QImage shot;
  do {
    shot = screen.shoot(name);
    if (!shot.isNull() && shows(shot)) {
      break;
    }
  } while (std::chrono::steady_clock::now() < end);
  return shot;
}

int countPixels(const QImage& image, const QRect& area, QColor color) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      n += image.pixelColor(x, y) == color ? 1 : 0;
    }
  }
  return n;
}

TEST(WhiteboardEndToEnd, TheSampleWhiteboardShowsItsStrokesAndAPushedStrokeAppears) {
  if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty()) {
    GTEST_SKIP() << "needs Xvfb and ImageMagick (./scripts/setup installs them)";
  }
  VirtualScreen screen;
  ASSERT_TRUE(screen.running());

  QTemporaryDir data;
  const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  {
    QFile prefs(QDir(data.path()).filePath(QStringLiteral("prefs.json")));
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write(QStringLiteral("{\"guid\":\"%1\"}").arg(guid).toUtf8());
  }
  ReferenceService service({.knownDevices = {guid}});
  ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();

  QProcess display;
  QProcessEnvironment env = screen.environment();
  env.insert(QStringLiteral("NESTBAY_SERVICE_HOST"), service.hostAndPort());
  env.insert(QStringLiteral("NESTBAY_CA_FILE"), ReferenceService::caFile());
  env.insert(QStringLiteral("NESTBAY_DATA_DIR"), data.path());
  display.setProcessEnvironment(env);
  display.setProcessChannelMode(QProcess::MergedChannels);
  LineStream log(display);
  display.start(QStringLiteral(NESTBAY_DISPLAY_BINARY), {});

  // The sample whiteboard (column 4, row 2, 5 x 2) asks for lists 9 and 17 and shows them in turn.
  ASSERT_TRUE(service.waitForLogLine(
      [](const QString& line) { return line.startsWith("<- ") && line.contains("get_whiteboard_data_for_board"); }, 30s));
  const QRect tile(4 * 160, 1080 / 2, 5 * 160, 1080 / 2);
  const QColor red(0xE5, 0x39, 0x35), blue(0x1E, 0x88, 0xE5), green(0x43, 0xA0, 0x47);
  const QImage before = waitForShot(
      screen, QStringLiteral("whiteboard-end-to-end"),
      [&](const QImage& shot) { return countPixels(shot, tile, red) > 300 && countPixels(shot, tile, blue) > 100; }, 40s);
  ASSERT_FALSE(before.isNull());
  EXPECT_GT(countPixels(before, tile, red), 300) << "Morgan's house";
  EXPECT_GT(countPixels(before, tile, blue), 100) << "Alex's sun";
  EXPECT_EQ(countPixels(before, tile, green), 0);

  const qsizetype mark = log.mark();
  ASSERT_TRUE(service.sendOrder(QStringLiteral("whiteboard-add 9")));
  ASSERT_TRUE(log.waitFor(QStringLiteral("\"action\":\"add\""), 10s, mark));
  // At once while list 9 is on screen, else on its next turn.
  const QImage after = waitForShot(
      screen, QStringLiteral("whiteboard-end-to-end-added"),
      [&](const QImage& shot) { return countPixels(shot, tile, green) > 300 && countPixels(shot, tile, red) > 300; }, 40s);
  EXPECT_GT(countPixels(after, tile, green), 300) << "the pushed zigzag";
  EXPECT_GT(countPixels(after, tile, red), 300) << "drawn over the house, which stays";

  display.kill();
  display.waitForFinished(5000);
}

}  // namespace
}  // namespace nestbay::testing
