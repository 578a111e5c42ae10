// The real program on a virtual X screen against the reference service: the bills tile with its
// three day lists, and a pushed update that moves a bill to the next day. Screenshots go to
// build/ui-shots.

#include "line_stream.h"
#include "reference_service.h"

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

// A virtual 1920 x 1080 X screen for one test.
class VirtualScreen {
 public:
  // Xvfb picks a free display number itself and writes it out once it accepts clients, so a
  // screen of another program is never mistaken for ours.
  VirtualScreen() {
    server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                                           QStringLiteral("tcp")});
    if (!server_.waitForStarted(5000)) {
      return;
    }
    QByteArray out;
    while (!out.contains('\n') && server_.waitForReadyRead(10000)) {
      out += server_.readAllStandardOutput();
    }
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    if (ok) {
      name_ = QStringLiteral(":%1").arg(number);
      ready_ = true;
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
  // Fade-in, first load, items opening: until the four dots are drawn whole.
  const QImage before = waitForShot(
      screen, QStringLiteral("bills-end-to-end"),
      [&](const QImage& shot) {
        const int dot = countPixels(shot, tile, yellow);
        return dot > 50 && countPixels(shot, tile, brown) >= 2 * dot - dot / 4;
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
