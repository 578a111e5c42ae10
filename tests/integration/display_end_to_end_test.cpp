// The real program, offscreen, against the reference service over TLS.

#include "display_session.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace nestbay::testing {
namespace {

// Both ends of the link are checked. The headers and the record request are looked for in the
// service's log, where they arrive, and the connection and the board in the display's own log.
TEST(DisplayEndToEnd, AKnownDeviceSendsItsHeadersAndReachesTheBoard) {
  DisplaySession session;
  ASSERT_TRUE(session.ready()) << session.errorString().toStdString();
  ReferenceService& service = session.service();
  const QString guid = session.guid();

  // Only the first eight characters of the guid are expected, and the three dots are literal text
  // in the line. For a guid starting 0a1b2c3d- the line must hold "Nestbay-Guid: 0a1b2c3d...".
  EXPECT_TRUE(service.waitForLogLine(
      QStringLiteral("headers: Nestbay-Device: display, Nestbay-Guid: %1...").arg(guid.left(8)), 20s));
  EXPECT_TRUE(session.log().waitFor(QStringLiteral("WebSocket Connected"), 20s));
  EXPECT_TRUE(service.waitForLogLine([](const QString& line) { return line.contains("getByGuid"); }, 10s));
  ASSERT_TRUE(session.log().waitFor(QStringLiteral("Main screen: board"), 10s));
  // Runs after the board is up, so the lines checked include those of connecting and of asking for
  // the record, the steps that handle the guid.
  for (const QString& line : session.log().lines()) {
    EXPECT_FALSE(line.contains(guid)) << "the identifier is never logged whole: " << line.toStdString();
  }
}

TEST(DisplayEndToEnd, ANewDeviceCreatesItsIdentityAndShowsRegistration) {
  DisplaySession session({.knownDevice = false});
  ASSERT_TRUE(session.ready()) << session.errorString().toStdString();
  // The file below is opened and read once, with no retry, so this wait has to come first: by the
  // time the registration screen is logged, the identity must be on disk.
  ASSERT_TRUE(session.log().waitFor(QStringLiteral("Main screen: register"), 20s));

  const QString prefsPath = QDir(session.dataDir()).filePath(QStringLiteral("prefs.json"));
  QFile prefs(prefsPath);
  ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
  const QByteArray stored = prefs.readAll();
  // The guid is new in each run, so only the fixed start is compared: the object must be written
  // without spaces and with "guid" as its first key.
  EXPECT_TRUE(stored.startsWith("{\"guid\":\"")) << stored.toStdString();
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(prefsPath).constData(), &info), 0);
  // The mask drops the file type bits, so a regular file's 0100600 compares as 0600: the owner may
  // read and write, group and others get nothing.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(DisplayEndToEnd, ADroppedConnectionIsRebuiltAndTheRecordAskedForAgain) {
  DisplaySession session;
  ASSERT_TRUE(session.ready()) << session.errorString().toStdString();
  ReferenceService& service = session.service();
  LineStream& log = session.log();
  ASSERT_TRUE(log.waitFor(QStringLiteral("Main screen: board"), 20s));

  // Start-up has already logged "WebSocket Connected" and a getByGuid request. Without marks taken
  // before the drop, the waits below would match those old lines and pass with no reconnection at
  // all.
  const qsizetype displayMark = log.mark();
  const qsizetype serviceMark = service.log().mark();
  ASSERT_TRUE(service.sendOrder(QStringLiteral("drop")));
  // Closed (yellow dot), three seconds, then connected again (green dot).
  EXPECT_TRUE(log.waitFor(QStringLiteral("WebSocket channel closed."), 10s, displayMark));
  EXPECT_TRUE(log.waitFor(QStringLiteral("Reconnecting1"), 10s, displayMark));
  EXPECT_TRUE(log.waitFor(QStringLiteral("WebSocket Connected"), 10s, displayMark));
  EXPECT_TRUE(service.waitForLogLine(
      [](const QString& line) { return line.startsWith("<- ") && line.contains("getByGuid"); }, 10s, serviceMark));
  // The board stays the board: a same-kind switch builds no new screen.
  EXPECT_FALSE(log.waitFor(QStringLiteral("Main screen:"), 1500ms, displayMark));
}

TEST(DisplayEndToEnd, ALostFirstRecordIsAskedForAgainAndTheBoardFollows) {
  // The service leaves the first display-record request unanswered; the link stays up.
  DisplaySession session({.orders = {QStringLiteral("lose-records 1")}});
  ASSERT_TRUE(session.ready()) << session.errorString().toStdString();
  ReferenceService& service = session.service();
  LineStream& log = session.log();
  ASSERT_TRUE(service.waitForLogLine(QStringLiteral(": record request left unanswered"), 20s));
  ASSERT_TRUE(log.waitFor(QStringLiteral("Asking for the display record again in 10 s"), 15s));
  // Five seconds lie well inside the announced ten, so the repeated request is not due yet. With
  // no mark the wait also covers the lines from start-up on, so a screen shown earlier would fail
  // it too.
  EXPECT_FALSE(log.waitFor(QStringLiteral("Main screen:"), 5s)) << "nothing to show before the record";
  ASSERT_TRUE(log.waitFor(QStringLiteral("Main screen: board"), 20s));
  // Counts whole lines equal to this text. A reconnection would log it a second time, which would
  // mean the record came over a new link and not by asking again.
  EXPECT_EQ(log.lines().count(QStringLiteral("WebSocket Connected")), 1) << "on the one link";
}

TEST(DisplayEndToEnd, AfterARestartTheStoredBoardShowsWithoutTheService) {
  DisplaySession session({.service = {.extraArguments = {QStringLiteral("--no-board-push")}}});
  ASSERT_TRUE(session.ready()) << session.errorString().toStdString();
  ReferenceService& service = session.service();
  ASSERT_TRUE(session.log().waitFor(QStringLiteral("Main screen: board"), 20s));
  ASSERT_TRUE(service.sendOrder(QStringLiteral("save-widgets")));
  // The display may be stopped only after this line; stopped earlier, it could leave no stored
  // board for the second run to show.
  ASSERT_TRUE(service.waitForLogLine(QStringLiteral(": widgets_saved"), 10s));
  session.stopDisplay();

  // The second run gets no board from the service, yet answers with the six it stored.
  const qsizetype mark = service.log().mark();
  // The service keeps running across both runs and so does its log, which is why the mark is taken
  // between them: the widget count must come from the restarted display.
  session.startDisplay();
  ASSERT_TRUE(session.log().waitFor(QStringLiteral("Main screen: board"), 20s));
  ASSERT_TRUE(service.sendOrder(QStringLiteral(R"(command get_widgets {"userId":7,"return_device_id":"phone-1"})")));
  EXPECT_TRUE(service.waitForLogLine(QStringLiteral("6 widget(s)"), 10s, mark));
  EXPECT_FALSE(session.log().waitFor(QStringLiteral("save_widgets"), 100ms)) << "nothing was pushed";
}

// The value of `key` in the latest frame the display logged as received that holds it.
QString receivedValue(const LineStream& log, const QString& action, const char* key) {
  // Walks from the newest line back, so when a code has been sent more than once the latest one is
  // returned.
  for (qsizetype i = log.lines().size() - 1; i >= 0; --i) {
    const QString& line = log.lines()[i];
    const QString prefix = QStringLiteral("Data received from web socket: ");
    if (!line.startsWith(prefix) || !line.contains(action)) {
      continue;
    }
    // What follows the prefix is parsed as JSON. Text that doesn't parse gives an empty object,
    // which lacks the key, so the search goes on to older lines.
    const QJsonObject frame = QJsonDocument::fromJson(line.mid(prefix.size()).toUtf8()).object();
    const QJsonObject data = frame.value(QStringLiteral("data")).toObject();
    if (data.contains(QString::fromLatin1(key))) {
      // Going through QVariant gives text for a number as well as for a string;
      // QJsonValue::toString() alone would return an empty string for a number.
      return data.value(QString::fromLatin1(key)).toVariant().toString();
    }
  }
  return {};
}

TEST(DisplayEndToEnd, ANewDisplayIsPairedThroughBothCodesAndShowsTheBoard) {
  DisplaySession session({.knownDevice = false});
  ASSERT_TRUE(session.ready()) << session.errorString().toStdString();
  ReferenceService& service = session.service();
  LineStream& log = session.log();
  ASSERT_TRUE(log.waitFor(QStringLiteral("Main screen: register"), 20s));

  // Step 1: the companion app enters the code the display shows.
  ASSERT_TRUE(log.waitFor(QStringLiteral("\"dt_expires\""), 10s));
  // receivedValue() looks once and doesn't wait, hence the wait for "dt_expires" before it. The
  // second argument is matched as plain text anywhere in the line, so a key serves here in place
  // of an action.
  const QString first = receivedValue(log, QStringLiteral("\"code\""), "code");
  ASSERT_FALSE(first.isEmpty());
  const qsizetype mark = log.mark();
  ASSERT_TRUE(service.sendOrder(QStringLiteral("enter-code1 ") + first));
  ASSERT_TRUE(log.waitFor(QStringLiteral("showRegisterStep2"), 10s, mark));

  // Step 2: then the code the service pushed.
  const QString second = receivedValue(log, QStringLiteral("showRegisterStep2"), "code");
  // Also catches a code that was not found, which comes back empty with size 0.
  ASSERT_EQ(second.size(), 4) << second.toStdString();
  ASSERT_TRUE(service.sendOrder(QStringLiteral("enter-code2 ") + second));
  EXPECT_TRUE(log.waitFor(QStringLiteral("registerSuccess"), 10s, mark));

  // The start-up sequence runs again and the record now has a user.
  EXPECT_TRUE(log.waitFor(QStringLiteral("Main screen: board"), 20s, mark));
  // This request was made before the first code appeared, so it is searched without a mark, and
  // one second is enough.
  EXPECT_TRUE(service.waitForLogLine(QStringLiteral("getCodeStep1"), 1s));
  EXPECT_TRUE(log.waitFor(QStringLiteral("save_widgets"), 10s, mark)) << "the household's board follows";
}

}  // namespace
}  // namespace nestbay::testing
