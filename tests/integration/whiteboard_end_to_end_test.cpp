// The real program on a virtual X screen against the reference service: the sample whiteboard
// with its owner and strokes in two pens, and a stroke the service pushes appearing on it.
// Screenshots go to build/ui-shots.

#include "line_stream.h"
#include "reference_service.h"
#include "virtual_screen.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace nestbay::testing {
namespace {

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
  env.insert(QStringLiteral("NESTBAY_CLIENT_BASE_URL"), service.pictureBaseUrl());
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
