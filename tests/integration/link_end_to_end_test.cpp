// The real program's link against the reference service, with faults put between them: a port
// nobody listens on, a held handshake, a cut connection, a corrupted TLS record, a service that
// comes up late, and the restart command's orderly exit.

#include "display_session.h"
#include "link_relay.h"
#include "loopback_tls_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

namespace nestbay::testing {
namespace {

// The link of a display to `serviceHost`. Loopback only, and never through a test's relay: owners'
// pictures and the update check are asked of a port held closed while the test runs.
QProcessEnvironment linkEnvironment(const QString& serviceHost, const QString& dataDir) {
  static const ClosedLoopbackPort nobodyListens;
  const QString closed = QStringLiteral("localhost:%1").arg(nobodyListens.port());
  return displayEnvironment({.serviceHost = serviceHost,
                             .updateHost = closed,
                             .pictureBaseUrl = QStringLiteral("https://%1/").arg(closed),
                             .dataDir = dataDir});
}

// Processes started (detached) by a display of this data folder: the restarted program.
QList<pid_t> processesUsing(const QString& dataDir) {
  QList<pid_t> found;
  const QByteArray marker = "NESTBAY_DATA_DIR=" + QFile::encodeName(dataDir) + '\0';
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool numeric = false;
    const pid_t pid = entry.toInt(&numeric);
    if (!numeric || pid == ::getpid()) {
      continue;
    }
    QFile environ(QStringLiteral("/proc/%1/environ").arg(entry));
    if (environ.open(QIODevice::ReadOnly) && environ.readAll().contains(marker)) {
      found.append(pid);
    }
  }
  return found;
}

qsizetype indexOfLine(const LineStream& log, const QString& line, qsizetype from = 0) {
  return log.indexOf([&line](const QString& l) { return l == line; }, from);
}

// A display of the household (known device) on its board, through a relay.
struct BoardThroughRelay {
  QTemporaryDir data;
  QString guid = storeDeviceGuid(data.path());
  ReferenceService service{{.knownDevices = {guid}}};
  LinkRelay relay{service.port()};
  std::unique_ptr<DisplayProcess> display;

  bool start() {
    if (!service.isRunning()) {
      ADD_FAILURE() << service.errorString().toStdString();
      return false;
    }
    display = std::make_unique<DisplayProcess>(linkEnvironment(relay.hostAndPort(), data.path()));
    return display->expectLine(QStringLiteral("Main screen: board"), 30s);
  }
};

TEST(LinkEndToEnd, NothingListeningIsLoggedAsASocketFailureAndShowsTheErrorScreen) {
  QTemporaryDir data;
  storeDeviceGuid(data.path());
  const ClosedLoopbackPort nobodyListens;
  ASSERT_NE(nobodyListens.port(), 0);
  DisplayProcess display(linkEnvironment(QStringLiteral("127.0.0.1:%1").arg(nobodyListens.port()), data.path()));
  ASSERT_TRUE(display.expectLine(QStringLiteral("Main screen: error"), 30s));
  const LineStream& log = display.log();
  const qsizetype first = indexOfLine(log, QStringLiteral("Error connecting, going to try to refresh token"));
  ASSERT_GE(first, 0) << log.lines().join('\n').toStdString();
  ASSERT_LT(first + 1, log.lines().size());
  EXPECT_EQ(log.lines()[first + 1], "SocketException during WebSocket connection: Connection refused");
  EXPECT_LT(indexOfLine(log, QStringLiteral("The connection closed during its handshake")), 0);
}

TEST(LinkEndToEnd, AFrameWrittenDuringAHeldHandshakeArrivesWhenItCompletes) {
  BoardThroughRelay setup;
  ASSERT_TRUE(setup.start());
  DisplayProcess& display = *setup.display;
  const qsizetype mark = display.log().mark();
  const qsizetype serviceMark = setup.service.log().mark();

  // "registerSuccess" runs the start-up sequence again; its new handshake is held 4 s.
  setup.relay.holdNextConnections(1, 4s);
  ASSERT_TRUE(setup.service.sendOrder(QStringLiteral("command registerSuccess")));
  ASSERT_TRUE(display.expectLine(QStringLiteral("Starting websocket connection"), 10s, mark));
  // The service pings the old link; the display answers on its newest channel, still opening.
  ASSERT_TRUE(setup.service.sendOrder(QStringLiteral(R"(command ping {"userId":7,"returnDeviceId":"phone-1"})")));
  ASSERT_TRUE(display.log().waitFor(QStringLiteral("\"action\":\"pong\""), 10s, mark));
  EXPECT_EQ(setup.relay.acceptedConnections(), 2);

  EXPECT_TRUE(setup.service.waitForLogLine(QStringLiteral(": pong userId \"7\""), 15s, serviceMark))
      << "the pong reached the service once the handshake completed";
  EXPECT_TRUE(display.expectLine(QStringLiteral("WebSocket Connected"), 10s, mark));
}

TEST(LinkEndToEnd, OverlappingAttemptsNeverPutTheErrorScreenUp) {
  BoardThroughRelay setup;
  ASSERT_TRUE(setup.start());
  DisplayProcess& display = *setup.display;
  const qsizetype mark = display.log().mark();

  // The start-up attempt's handshake is held 6 s; meanwhile the old link is cut, and the
  // reconnection's handshake goes through first.
  setup.relay.holdNextConnections(1, 6s);
  ASSERT_TRUE(setup.service.sendOrder(QStringLiteral("command registerSuccess")));
  ASSERT_TRUE(display.expectLine(QStringLiteral("Starting websocket connection"), 10s, mark));
  ASSERT_TRUE(setup.relay.dropOldest());
  ASSERT_TRUE(display.expectLine(QStringLiteral("WebSocket channel closed."), 10s, mark));
  ASSERT_TRUE(display.expectLine(QStringLiteral("Reconnecting1"), 10s, mark));
  ASSERT_TRUE(display.expectLine(QStringLiteral("WebSocket Connected"), 10s, mark));
  // Past the end of the held handshake and the start-up sequence's last steps.
  QTest::qWait(8000);

  for (qsizetype i = mark; i < display.log().lines().size(); ++i) {
    EXPECT_FALSE(display.log().lines()[i].startsWith("Main screen:")) << display.log().lines()[i].toStdString();
  }
  EXPECT_EQ(display.process().state(), QProcess::Running);
}

TEST(LinkEndToEnd, ACorruptedTlsRecordIsFollowedByAReconnection) {
  BoardThroughRelay setup;
  ASSERT_TRUE(setup.start());
  DisplayProcess& display = *setup.display;
  QTest::qWait(1000);  // let the board's first requests settle, so the relay writes between records
  const qsizetype mark = display.log().mark();
  const qsizetype serviceMark = setup.service.log().mark();
  ASSERT_EQ(setup.relay.corruptAll(), 1);

  ASSERT_TRUE(display.log().waitFor(QStringLiteral("WebSocket error: "), 10s, mark)) << "a stream error, not a close";
  EXPECT_TRUE(display.expectLine(QStringLiteral("Reconnecting1"), 10s, mark));
  EXPECT_TRUE(display.expectLine(QStringLiteral("WebSocket Connected"), 70s, mark)) << "green again";
  EXPECT_TRUE(setup.service.waitForLogLine(
      [](const QString& line) { return line.startsWith("<- ") && line.contains("getByGuid"); }, 10s, serviceMark));
}

TEST(LinkEndToEnd, ADisplayStartedBeforeItsServiceShowsTheBoardOnceTheServiceIsUp) {
  QTemporaryDir data;
  const QString guid = storeDeviceGuid(data.path());
  // The service's port is held closed from the start and handed to the service when it comes up.
  const ClosedLoopbackPort held;
  const quint16 port = held.port();
  ASSERT_NE(port, 0);
  QElapsedTimer sinceStart;
  sinceStart.start();
  DisplayProcess display(linkEnvironment(QStringLiteral("localhost:%1").arg(port), data.path()));
  ASSERT_TRUE(display.expectLine(QStringLiteral("Main screen: error"), 30s));

  QTest::qWait(int(std::max<qint64>(0, 90000 - sinceStart.elapsed())));
  ReferenceService service({.knownDevices = {guid}, .listenSocket = held.socketDescriptor()});
  ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();
  ASSERT_EQ(service.port(), port);
  QElapsedTimer sinceService;
  sinceService.start();
  ASSERT_TRUE(display.expectLine(QStringLiteral("Main screen: board"), 70s));
  EXPECT_LT(sinceService.elapsed(), 70000);
  EXPECT_GE(display.log().lines().count(QStringLiteral("No connection since start-up; trying again")), 1);
}

TEST(LinkEndToEnd, RestartBoardEndsTheOldProcessWithExitCodeZero) {
  QTemporaryDir data;
  const QString guid = storeDeviceGuid(data.path());
  ReferenceService service({.knownDevices = {guid}});
  ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();
  const auto connectedAfter = [&](qsizetype from) {
    return service
        .waitForLogLine(
            [&guid](const QString& line) {
              return line.startsWith("display " + guid.left(8)) && line.contains(" connected");
            },
            30s, from)
        .has_value();
  };

  // The program it starts writes where the old one did: a file, not a pipe that closes with the
  // old process (the new one would die of SIGPIPE at its first line).
  QProcess old;
  old.setProcessEnvironment(displayEnvironment({.serviceHost = service.hostAndPort(),
                                                .updateHost = service.hostAndPort(),
                                                .pictureBaseUrl = service.pictureBaseUrl(),
                                                .dataDir = data.path()}));
  old.setStandardOutputFile(QDir(data.path()).filePath(QStringLiteral("display.log")));
  old.setStandardErrorFile(QDir(data.path()).filePath(QStringLiteral("display.log")), QIODevice::Append);
  old.start(displayProgram(), {});
  ASSERT_TRUE(connectedAfter(0));
  ASSERT_TRUE(service.waitForLogLine(QStringLiteral("widgets_saved"), 30s)) << "on its board";

  const qsizetype mark = service.log().mark();
  ASSERT_TRUE(service.sendOrder(QStringLiteral(R"(command restartBoard {"userId":7,"returnDeviceId":"phone-1"})")));
  ASSERT_TRUE(old.waitForFinished(20000));
  EXPECT_EQ(old.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(old.exitCode(), 0);

  // The program it started comes up under the same identity.
  EXPECT_TRUE(connectedAfter(mark));
  const QList<pid_t> restarted = processesUsing(data.path());
  EXPECT_EQ(restarted.size(), 1);
  for (pid_t pid : restarted) {
    ::kill(pid, SIGKILL);
  }
}

}  // namespace
}  // namespace nestbay::testing
