// The kiosk session as the package's unit starts it: the unit's own command line and environment,
// the settings file, cage on its headless back end instead of the panel's screen, the display
// against the reference service, and a screenshot of the output taken with grim.

#include "display_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

namespace nestbay::testing {
namespace {

const QString kProgramFolder = QStringLiteral("/opt/nestbay-board");

QStringList readLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    return {};
  }
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// What the unit runs: its ExecStart words and its environment (Environment= lines, then the
// settings file it names), with the runtime folder's specifier filled in.
struct UnitCommand {
  QStringList command;
  QStringList environment;  // KEY=VALUE, in the order systemd applies them
};

UnitCommand readUnit(const QString& unitPath, const QString& settingsPath, const QString& runtimeRoot) {
  UnitCommand unit;
  for (QString line : readLines(unitPath)) {
    line.replace(QStringLiteral("%t"), runtimeRoot);
    if (line.startsWith(QStringLiteral("ExecStart="))) {
      unit.command = line.mid(10).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    } else if (line.startsWith(QStringLiteral("Environment="))) {
      unit.environment << line.mid(12);
    } else if (line.startsWith(QStringLiteral("EnvironmentFile="))) {
      for (const QString& setting : readLines(settingsPath)) {
        if (!setting.isEmpty() && !setting.startsWith(QLatin1Char('#'))) {
          unit.environment << setting;
        }
      }
    }
  }
  return unit;
}

// A folder the session's user owns alone.
bool giveTo(const QString& path, uid_t uid, gid_t gid) {
  return ::chown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

TEST(KioskSession, TheUnitsCommandShowsTheBoardFullScreenUnderCage) {
  for (const char* tool : {"cage", "grim", "runuser"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
      GTEST_SKIP() << tool << " is not installed (./scripts/setup installs it)";
    }
  }
  // cage refuses to run as root: a root test runs the session as nobody, as the unit runs it as nestbay.
  const bool asRoot = ::geteuid() == 0;
  const passwd* nobody = asRoot ? ::getpwnam("nobody") : nullptr;
  ASSERT_TRUE(!asRoot || nobody) << "no user nobody to run the session as";
  const uid_t uid = asRoot ? nobody->pw_uid : ::geteuid();
  const gid_t gid = asRoot ? nobody->pw_gid : ::getegid();

  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  ::chmod(QFile::encodeName(root.path()).constData(), 0755);
  const QString runtimeRoot = root.filePath(QStringLiteral("run"));
  const QString dataDir = root.filePath(QStringLiteral("data"));
  ASSERT_TRUE(QDir().mkpath(runtimeRoot + QStringLiteral("/nestbay-board")) && QDir().mkpath(dataDir));
  const QString runtimeDir = runtimeRoot + QStringLiteral("/nestbay-board");
  const QString guid = storeDeviceGuid(dataDir);
  ASSERT_FALSE(guid.isEmpty());
  for (const QString& path : {runtimeDir, dataDir, dataDir + QStringLiteral("/prefs.json")}) {
    ASSERT_TRUE(giveTo(path, uid, gid)) << path.toStdString();
  }
  ::chmod(QFile::encodeName(runtimeDir).constData(), 0700);

  ReferenceService service({.knownDevices = {guid}});
  ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();

  const UnitCommand unit = readUnit(QStringLiteral(NESTBAY_SOURCE_DIR "/packaging/nestbay-board.service"),
                                    QStringLiteral(NESTBAY_SOURCE_DIR "/packaging/nestbay-board.default"), runtimeRoot);
  ASSERT_GE(unit.command.size(), 2);
  EXPECT_EQ(QFileInfo(unit.command.first()).fileName(), QStringLiteral("cage"));
  EXPECT_EQ(unit.command.last(), kProgramFolder + QStringLiteral("/current/nestbay_display"));
  EXPECT_TRUE(unit.environment.contains(QStringLiteral("XDG_RUNTIME_DIR=") + runtimeDir));
  EXPECT_TRUE(unit.environment.contains(QStringLiteral("NESTBAY_DATA_DIR=/var/lib/nestbay-board")))
      << "the settings file names the package's data folder";

  // The unit's command on a program folder laid out as the package lays it out (the build's bundle
  // as builds/<n>, "current" pointing at it), and what stands in for the panel: cage's headless
  // output, the test service and a test data folder.
  const QString bundle = QFileInfo(QStringLiteral(NESTBAY_DISPLAY_BINARY)).absolutePath();
  const QString programFolder = root.filePath(QStringLiteral("nestbay-board"));
  ASSERT_TRUE(QDir().mkpath(programFolder + QStringLiteral("/builds")));
  ASSERT_TRUE(QFile::link(bundle, programFolder + QStringLiteral("/builds/3")));
  ASSERT_TRUE(QFile::link(QStringLiteral("builds/3"), programFolder + QStringLiteral("/current")));
  QStringList command = unit.command;
  command.last().replace(kProgramFolder, programFolder);
  QStringList environment = unit.environment;
  environment << QStringLiteral("WLR_BACKENDS=headless") << QStringLiteral("WLR_RENDERER=pixman")
              << QStringLiteral("WLR_LIBINPUT_NO_DEVICES=1")
              << QStringLiteral("NESTBAY_SERVICE_HOST=") + service.hostAndPort()
              << QStringLiteral("NESTBAY_UPDATE_HOST=") + service.hostAndPort()
              << QStringLiteral("NESTBAY_CLIENT_BASE_URL=") + service.pictureBaseUrl()
              << QStringLiteral("NESTBAY_CA_FILE=") + ReferenceService::caFile()
              << QStringLiteral("NESTBAY_DATA_DIR=") + dataDir << QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin");
  const auto asSessionUser = [&](const QStringList& env, const QStringList& program) {
    QStringList arguments;
    if (asRoot) {
      arguments << QStringLiteral("-u") << QStringLiteral("nobody") << QStringLiteral("--");
    }
    arguments << QStringLiteral("env") << QStringLiteral("-i") << env << program;
    return arguments;
  };

  QProcess session;
  session.setProcessChannelMode(QProcess::MergedChannels);
  LineStream log(session);
  session.start(asRoot ? QStringLiteral("runuser") : QStringLiteral("env"),
                asRoot ? asSessionUser(environment, command) : asSessionUser(environment, command).mid(1));
  ASSERT_TRUE(session.waitForStarted(5000));
  const auto stop = qScopeGuard([&session] {
    session.terminate();
    if (!session.waitForFinished(5000)) {
      session.kill();
      session.waitForFinished(5000);
    }
  });

  ASSERT_TRUE(log.waitFor(QStringLiteral("Main screen: board"), 30s))
      << log.lines().join(QLatin1Char('\n')).toStdString();

  // The board's five coloured tiles (the whiteboard's white aside), drawn whole and reaching the
  // output's edges: the compositor gave the window the whole output. OpenGL's software rasteriser
  // dithers the fills by a few steps.
  const QList<QColor> tiles = {QColor(0x44, 0x8A, 0xFF), QColor(0xFF, 0xFF, 0x00), QColor(0x69, 0xF0, 0xAE),
                               QColor(0xFF, 0x52, 0x52), QColor(0xE0, 0x40, 0xFB)};
  const auto showsBoard = [&tiles](const QImage& shot) {
    if (shot.size() != QSize(1280, 720)) {
      return false;
    }
    for (const QColor& tile : tiles) {
      if (countPixelsNear(shot, shot.rect(), tile, 8) < 4000) {
        return false;
      }
    }
    return countPixelsNear(shot, QRect(1270, 100, 10, 200), tiles[2], 8) > 0 &&
           countPixelsNear(shot, QRect(0, 690, 300, 30), tiles[3], 8) > 0;
  };
  const QStringList grimEnvironment = {QStringLiteral("XDG_RUNTIME_DIR=") + runtimeDir,
                                       QStringLiteral("WAYLAND_DISPLAY=wayland-0")};
  QImage shot;
  const auto end = std::chrono::steady_clock::now() + 30s;
  do {
    QProcess grim;
    grim.start(asRoot ? QStringLiteral("runuser") : QStringLiteral("env"),
               asRoot ? asSessionUser(grimEnvironment, {QStringLiteral("grim"), QStringLiteral("-")})
                      : asSessionUser(grimEnvironment, {QStringLiteral("grim"), QStringLiteral("-")}).mid(1));
    grim.waitForFinished(10000);
    shot = QImage::fromData(grim.readAllStandardOutput(), "PNG");
    if (showsBoard(shot)) {
      break;
    }
    QTest::qWait(1000);  // the session's log keeps flowing meanwhile
  } while (std::chrono::steady_clock::now() < end);
  QDir().mkpath(QStringLiteral(NESTBAY_UI_SHOTS_DIR));
  shot.save(QStringLiteral(NESTBAY_UI_SHOTS_DIR "/kiosk_session.png"));
  ASSERT_FALSE(shot.isNull()) << "grim took no picture";
  EXPECT_TRUE(showsBoard(shot)) << "see " NESTBAY_UI_SHOTS_DIR "/kiosk_session.png";
  EXPECT_EQ(session.state(), QProcess::Running)
      << "the session ended: " << log.lines().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace nestbay::testing
