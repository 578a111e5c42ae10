// The real program on a virtual X screen against the reference service: the calendar tile with its
// holiday and birthday, and pushed event commands (a series change fetches once, any other three
// times). Screenshots go to build/ui-shots.

#include "line_stream.h"
#include "reference_service.h"
#include "virtual_screen.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdlib>

namespace nestbay::testing {
namespace {

// Pictures are decoded from lossy webp and scaled: their colours are near, not exact.
int countPixelsNear(const QImage& image, const QRect& area, QColor color) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor seen = image.pixelColor(x, y);
      n += std::abs(seen.red() - color.red()) <= 6 && std::abs(seen.green() - color.green()) <= 6 &&
                   std::abs(seen.blue() - color.blue()) <= 6
               ? 1
               : 0;
    }
  }
  return n;
}

TEST(CalendarEndToEnd, TheCalendarTileShowsAHolidayAndABirthdayAndRefetchesOnEventCommands) {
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

  auto isFetch = [](const QString& line) { return line.startsWith("<- ") && line.contains("get_events_for_board"); };
  // The sample calendar widget (column 0, row 0, 5 x 2, lists 4 and 15) asks for its days.
  ASSERT_TRUE(service.waitForLogLine(isFetch, 30s));
  ASSERT_TRUE(log.waitFor(QStringLiteral("\"events\":["), 10s));
  const QRect tile(0, 0, 5 * 160, 1080 / 2 + 60);
  const QColor brown(0x79, 0x55, 0x48);
  // The owners' picture from the service's picture host: Morgan's blue disc (webp).
  const QColor morgan(0x3F, 0x7F, 0xBF);
  // Fade-in, first load, items opening: until the holiday's brown box is open (about 760 x 40)
  // and the owners' pictures are in.
  const QImage shot = waitForShot(
      screen, QStringLiteral("calendar-end-to-end"),
      [&](const QImage& image) { return countPixels(image, tile, brown) > 20000 && countPixelsNear(image, tile, morgan) > 3 * 300; },
      30s);
  ASSERT_FALSE(shot.isNull());
  EXPECT_GT(countPixels(shot, tile, brown), 20000) << "tomorrow's holiday";
  EXPECT_GT(countPixelsNear(shot, tile, morgan), 3 * 300) << "the owner's picture on the birthday and the events";
  EXPECT_TRUE(log.indexOf([](const QString& line) { return line.contains("\"title\":\"Alexandra\"") && line.contains("\"is_birthday\":1"); }) >= 0)
      << "the birthday came with the answer";

  auto fetchesSince = [&](qsizetype mark) {
    int n = 0;
    for (qsizetype i = mark; i < service.logLines().size(); ++i) {
      n += isFetch(service.logLines()[i]) ? 1 : 0;
    }
    return n;
  };
  auto settle = [] { QTest::qWait(3000); };
  // The board drops the unshared list 15 from the widget after its first load, which fetches once
  // more: wait until the display has been quiet for a while.
  for (int seen = -1; seen != fetchesSince(0);) {
    seen = fetchesSince(0);
    settle();
  }

  // A change to one event: each day list fetches.
  qsizetype mark = service.logLines().size();
  ASSERT_TRUE(service.sendOrder(QStringLiteral(R"x(event-update {"id":301,"title":"Dentist (moved)","start":"+0 11:00","stop":"+0 12:00"})x")));
  ASSERT_TRUE(service.waitForLogLine(isFetch, 10s, mark));
  settle();
  EXPECT_EQ(fetchesSince(mark), 3);

  // A change to a series: the content fades and fetches once.
  mark = service.logLines().size();
  ASSERT_TRUE(service.sendOrder(QStringLiteral(R"(event-update {"id":302,"is_recur":1})")));
  ASSERT_TRUE(service.waitForLogLine(isFetch, 10s, mark));
  settle();
  EXPECT_EQ(fetchesSince(mark), 1);

  const QImage moved = waitForShot(
      screen, QStringLiteral("calendar-end-to-end-moved"), [&](const QImage& image) { return countPixels(image, tile, brown) > 20000; },
      20s);
  EXPECT_GT(countPixels(moved, tile, brown), 20000);

  display.kill();
  display.waitForFinished(5000);
}

}  // namespace
}  // namespace nestbay::testing
