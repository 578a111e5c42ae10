// The real program on a virtual X screen against the reference service: the bills tile with its
// three day lists, and a pushed update that moves a bill to the next day. Screenshots go to
// build/ui-shots.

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

TEST(BillsEndToEnd, TheBillsTileShowsThreeDaysAndAPushedUpdateMovesABill) {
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

  // The sample bill widget (column 8, row 0, 4 x 2) asks for its days and gets them.
  ASSERT_TRUE(service.waitForLogLine([](const QString& line) { return line.startsWith("<- ") && line.contains("get_bills_for_board"); },
                                     30s));
  ASSERT_TRUE(log.waitFor(QStringLiteral("\"bills\":["), 10s));
  const QRect tile(8 * 160, 0, 4 * 160, 1080 / 2 + 60);
  const QColor yellow(0xFF, 0xEB, 0x3B), green(0x4C, 0xAF, 0x50), brown(0x79, 0x55, 0x48);
  // Fade-in, first load, items opening: until the four dots are drawn whole, that is until two
  // shots in a row show the same dots (a shot mid-opening shows smaller ones).
  int lastDot = -1;
  const QImage before = waitForShot(
      screen, QStringLiteral("bills-end-to-end"),
      [&](const QImage& shot) {
        const int dot = countPixels(shot, tile, yellow);
        const bool settled = dot == lastDot;
        lastDot = dot;
        return settled && dot > 50 && countPixels(shot, tile, brown) >= 2 * dot - dot / 4;
      },
      30s);
  ASSERT_FALSE(before.isNull());
  // Today: Electricity (paid) and rent; tomorrow the bundle; the day after the insurance.
  const int todayDot = countPixels(before, tile, yellow);
  EXPECT_GT(todayDot, 50) << "rent, unpaid, due today";
  EXPECT_NEAR(countPixels(before, tile, green), todayDot, todayDot / 5) << "electricity, paid";
  EXPECT_NEAR(countPixels(before, tile, brown), 2 * todayDot, todayDot / 2) << "two unpaid bills on later days";

  const qsizetype mark = log.mark();
  ASSERT_TRUE(service.sendOrder(QStringLiteral(R"(bill-update {"id":204,"date_due":"+1"})")));
  ASSERT_TRUE(log.waitFor(QStringLiteral("\"action\":\"update\""), 10s, mark));
  const QImage after = waitForShot(
      screen, QStringLiteral("bills-end-to-end-moved"),
      [&](const QImage& shot) {
        return countPixels(shot, tile, yellow) == 0 && countPixels(shot, tile, brown) >= 3 * todayDot - todayDot / 4;
      },
      20s);
  EXPECT_EQ(countPixels(after, tile, yellow), 0) << "the rent left today's list";
  EXPECT_NEAR(countPixels(after, tile, brown), 3 * todayDot, todayDot / 2) << "and is due tomorrow now";

  display.kill();
  display.waitForFinished(5000);
}

}  // namespace
}  // namespace nestbay::testing
