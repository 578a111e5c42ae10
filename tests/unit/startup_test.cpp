// The start-up sequence under the overlay, the screen choice and the main area's switching.

#include "app_test.h"
#include "common/platform/method_channel.h"
#include "common/updater.h"
#include "common/init.h"
#include "common/settings.h"
#include "fake_messenger.h"
#include "started_page.h"
#include "common/main_page.h"
#include "common/main_widget/board_widget/board_widget.h"
#include "common/main_widget/register_widget/register_widget.h"
#include "common/prefs.h"
#include "common/server/web_socket.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::AppTest;
using testing::FakeChannel;

// Runs the start-up sequence on virtual time against a fake service and checks what the overlay,
// the main area and the log show at exact moments. A normal start goes from the overlay to the
// connection, then to the request for the display record, whose user id picks the register or
// board screen. Other tests refuse, drop or delay links and answers to pin down which retry takes
// over. Advances add up, so each wait is measured from where the previous one ended. The last
// tests cover the title bar, restarting and the service host setting.
class StartUpTest : public AppTest, protected testing::StartedPage {
 protected:
  // Folds visibility into the text, so one comparison catches both a wrong text and an overlay
  // that is up or gone at the wrong time.
  QString overlayText() const {
    return page->overlay()->shown() ? page->overlay()->text() : QStringLiteral("<hidden>");
  }

  // Answers the display-record request with the sample record under the given user id.
  void answerRecord(qint64 userId) {
    // The count of 1 also proves that exactly one request was waiting. A failed ASSERT here leaves
    // only this helper, and the test itself carries on.
    Json record = testing::fixture(QStringLiteral("service/display_record.json"));
    record["user_id"] = userId;
    ASSERT_EQ(service.release(QStringLiteral("display"), QStringLiteral("getByGuid"), record), 1);
  }

  // Answers only the latest display-record request (earlier ones have timed out).
  void answerLatestRecord(qint64 userId) {
    // For tests in which several requests have gone unanswered, where answerRecord's demand for
    // exactly one would not fit.
    Json record = testing::fixture(QStringLiteral("service/display_record.json"));
    record["user_id"] = userId;
    service.answerLatest(QStringLiteral("display"), QStringLiteral("getByGuid"), record);
  }
};

TEST_F(StartUpTest, OverlayTextsAndTheRecordRequestFollowTheirWaits) {
  // The whole timeline from the start: `Loading` at 50 ms, the link at 550, the record request at
  // 1050, `Authenticating` at 1550, and the overlay gone at 2050. The record is never answered
  // here, so hiding the overlay does not depend on it.
  startPage();
  time.advance(milliseconds(49));
  EXPECT_EQ(overlayText(), "<hidden>");
  time.advance(milliseconds(1));
  EXPECT_EQ(overlayText(), "Loading");
  // The identifier exists before any channel is opened; the record request below has to carry it.
  EXPECT_FALSE(deviceGuid().isEmpty());
  EXPECT_EQ(channels.count(), 0);

  time.advance(milliseconds(500));
  EXPECT_EQ(overlayText(), "Connecting To Nestbay");
  ASSERT_EQ(channels.count(), 1);
  EXPECT_EQ(ws().status(), NestbayWebSocket::Connected);

  time.advance(milliseconds(499));
  EXPECT_TRUE(service.requests().empty());
  time.advance(milliseconds(1));
  ASSERT_EQ(service.requests().size(), 1u);
  ASSERT_EQ(service.count(QStringLiteral("display"), QStringLiteral("getByGuid")), 1);
  const Json inner = service.lastInner(QStringLiteral("display"), QStringLiteral("getByGuid"));
  // The inner `data` is itself JSON text, so it takes a second parse to reach the guid.
  EXPECT_EQ(json::parseObject(json::toQString(inner["data"]))["guid"], deviceGuid().toStdString());
  EXPECT_EQ(overlayText(), "Connecting To Nestbay");

  time.advance(milliseconds(500));
  EXPECT_EQ(overlayText(), "Authenticating");
  time.advance(milliseconds(499));
  EXPECT_EQ(overlayText(), "Authenticating");
  time.advance(milliseconds(1));
  EXPECT_EQ(overlayText(), "<hidden>");
}

TEST_F(StartUpTest, TheRecordsUserIdChoosesTheScreen) {
  // The boundary lies between 0 and 1: zero and negative ids mean register, positive ones board.
  const std::pair<qint64, const char*> cases[] = {{0, "register"}, {-4, "register"}, {1, "board"}, {57, "board"}};
  for (const auto& [userId, kind] : cases) {
    // Clears what the previous round left in the globals. The channel factory and the store go
    // with them, so both are installed again before the page starts.
    resetGlobals();
    setChannelFactory(&channels);
    setPrefs(Prefs::open(dataDir.path()));
    startPage();
    time.advance(milliseconds(1050));
    answerRecord(userId);
    EXPECT_EQ(screenKind(), kind) << userId;
    EXPECT_EQ(displayData().userId, userId);
    EXPECT_EQ(displayData().name, "Kitchen");
    // The new screen is already in place while the area is hidden for the fade; 750 ms later it is
    // visible again.
    EXPECT_FALSE(page->mainWidget()->isVisible());
    time.advance(milliseconds(750));
    EXPECT_TRUE(page->mainWidget()->isVisible());
    // Ends this round's page before the next resetGlobals() replaces the state it works with.
    page.reset();
  }
}

TEST_F(StartUpTest, AFailedFirstConnectionIsTriedAgainEveryMinuteUntilTheBoardShows) {
  channels.onOpen = [](FakeChannel& c) { c.refuse(ChannelFailure::Kind::Socket, QStringLiteral("refused")); };
  startPage();
  // The refusal comes at 550 ms, when the link is opened. The overlay still runs on to its end,
  // but `Authenticating` follows 500 ms after the failure instead of 1000 ms after a connection.
  time.advance(milliseconds(550));
  EXPECT_EQ(screenKind(), "error");
  EXPECT_EQ(ws().status(), NestbayWebSocket::Failed);
  time.advance(milliseconds(500));
  EXPECT_EQ(overlayText(), "Authenticating");
  time.advance(milliseconds(500));
  EXPECT_EQ(overlayText(), "<hidden>");

  const QString tryLine = QStringLiteral("No connection since start-up; trying again");
  // 1000 ms have passed since the failure at 550 ms, so this stops 1 ms short of the full minute:
  // 1550 + 58999 = 60549, and the retry is due at 60550.
  time.advance(milliseconds(60000 - 1001));
  EXPECT_EQ(channels.count(), 1);
  time.advance(milliseconds(1));
  EXPECT_EQ(channels.count(), 2) << "60 s after the failure";
  EXPECT_EQ(logs.count(tryLine), 1);
  time.advance(milliseconds(60000));
  EXPECT_EQ(channels.count(), 3);
  EXPECT_EQ(logs.count(tryLine), 2);
  EXPECT_EQ(screenKind(), "error");

  channels.onOpen = [](FakeChannel& c) { c.accept(); };  // the service is back
  time.advance(milliseconds(60000));
  EXPECT_EQ(channels.count(), 4);
  EXPECT_EQ(ws().status(), NestbayWebSocket::Connected);
  // The retried connection is followed by the usual 500 ms wait before the record is requested.
  time.advance(milliseconds(500));
  answerRecord(3);
  EXPECT_EQ(screenKind(), "board");
  time.advance(milliseconds(500));
  EXPECT_EQ(overlayText(), "Authenticating") << "the rest of the start-up sequence";
  time.advance(milliseconds(500));
  EXPECT_EQ(overlayText(), "<hidden>");
  // Ten minutes would hold ten more tries if the minute timer were still running. The three logged
  // lines belong to channels two to four.
  time.advance(milliseconds(10 * 60000));
  EXPECT_EQ(channels.count(), 4);
  EXPECT_EQ(logs.count(tryLine), 3);
}

TEST_F(StartUpTest, OverlappingAttemptsNeverPutTheErrorScreenUp) {
  startPage();
  time.advance(milliseconds(1050));
  answerRecord(3);
  Screen* board = page->mainWidget()->screen();
  ASSERT_NE(qobject_cast<BoardWidget*>(board), nullptr);
  time.advance(milliseconds(2000));
  // Keeps hold of the first link, which is still needed after a second channel has been opened.
  FakeChannel* old = &channel();

  // "registerSuccess" runs the start-up sequence again; the service holds its handshake.
  channels.onOpen = [](FakeChannel&) {};
  old->push(QStringLiteral("{\"type\":\"command\",\"action\":\"registerSuccess\"}"));
  // Covers the two waits of a fresh sequence, 50 and 500 ms, and so reaches the moment the second
  // channel opens. With the handshake held, that attempt neither succeeds nor fails.
  time.advance(milliseconds(550));
  ASSERT_EQ(channels.count(), 2);
  EXPECT_EQ(overlayText(), "Connecting To Nestbay");

  // The old link closes; the reconnection's handshake goes through and wins.
  old->drop();
  channels.onOpen = [](FakeChannel& c) { c.accept(); };
  time.advance(milliseconds(3000));
  ASSERT_EQ(channels.count(), 3);
  // Index 1 is the second channel, the one left hanging; 1000 is the WebSocket code for a normal
  // closure.
  EXPECT_EQ(channels.closedWith(1), 1000) << "the overtaken attempt is closed";
  time.advance(milliseconds(500));
  answerRecord(3);
  time.advance(milliseconds(2000));

  EXPECT_FALSE(logs.has("Main screen: error"));
  EXPECT_EQ(page->mainWidget()->screen(), board) << "the board with its tiles and timers stays";
  EXPECT_EQ(overlayText(), "<hidden>") << "the start-up sequence ran to its end";
  EXPECT_EQ(ws().status(), NestbayWebSocket::Connected);
  // Long enough to expose a leftover minute retry from the overtaken attempt.
  time.advance(milliseconds(10 * 60000));
  EXPECT_EQ(channels.count(), 3);
  EXPECT_TRUE(logs.starting("No connection since start-up").isEmpty());
}

TEST_F(StartUpTest, ARecordRequestThatTimesOutLogsTwoErrorsAndKeepsTheScreen) {
  startPage();
  time.advance(milliseconds(1050));
  logs.clear();
  // The request sent at 1050 ms times out after 5 s and calls back twice, with `TIMEOUT` and with
  // an empty text. Neither parses as JSON, so each call logs an error and a line starting `#0 `;
  // the retry is announced between the two pairs, by the first call.
  time.advance(milliseconds(5000));
  ASSERT_EQ(logs.lines().size(), 5);
  EXPECT_TRUE(logs.lines()[0].startsWith("Not a JSON text")) << logs.lines()[0].toStdString();
  EXPECT_TRUE(logs.lines()[1].startsWith("#0 "));
  EXPECT_EQ(logs.lines()[2], "Asking for the display record again in 10 s") << "once for the two calls";
  EXPECT_TRUE(logs.lines()[3].startsWith("Not a JSON text"));
  EXPECT_TRUE(logs.lines()[4].startsWith("#0 "));
  EXPECT_EQ(screenKind(), "<none>");
}

TEST_F(StartUpTest, AFirstRecordThatDoesNotComeIsAskedAgainDoublingToFiveMinutesUntilOneIsTaken) {
  startPage();
  // Asked at 1.05 s; each unanswered request ends 5 s later and the next goes out after the wait.
  qint64 at = 1050;
  // Seconds between a time-out and the next request. Doubling 160 would give 320, which is capped
  // at 300.
  const qint64 waits[] = {10, 20, 40, 80, 160, 300, 300};
  time.advance(milliseconds(at));
  ASSERT_EQ(service.count(QStringLiteral("display"), QStringLiteral("getByGuid")), 1);
  int expected = 1;
  for (const qint64 wait : waits) {
    // Each round adds the 5 s time-out to the wait: 1050 + 5000 + 10000 = 16050 ms for the second
    // request, then 41050 for the third.
    at += 5000 + wait * 1000;
    // Computed from the clock's absolute time, so the check lands 1 ms before the due moment
    // whatever earlier rounds advanced.
    time.advance(milliseconds(at - 1 - time.elapsedMs()));
    EXPECT_EQ(service.count(QStringLiteral("display"), QStringLiteral("getByGuid")), expected) << "before " << at;
    time.advance(milliseconds(1));
    // EXPECT_EQ evaluates its arguments once, so the increment inside the macro is sound; the next
    // round compares against the raised count.
    EXPECT_EQ(service.count(QStringLiteral("display"), QStringLiteral("getByGuid")), ++expected) << "at " << at;
  }
  EXPECT_TRUE(logs.has("Asking for the display record again in 300 s"));
  EXPECT_EQ(screenKind(), "<none>");

  // One answer ends it; a malformed one would not have.
  service.answerLatest(QStringLiteral("display"), QStringLiteral("getByGuid"), json::parse(R"({"user_id":"x"})"));
  // The malformed answer arrives at once, so there is no 5 s time-out to add: the next request
  // follows after the 300 s wait alone.
  time.advance(milliseconds(300000));
  EXPECT_EQ(service.count(QStringLiteral("display"), QStringLiteral("getByGuid")), ++expected);
  answerLatestRecord(3);
  EXPECT_EQ(screenKind(), "board");
  time.advance(milliseconds(30 * 60000));
  EXPECT_EQ(service.count(QStringLiteral("display"), QStringLiteral("getByGuid")), expected);
  EXPECT_EQ(channels.count(), 1) << "all on the one link";
}

TEST_F(StartUpTest, ARecordLostWhileTheLinkIsDownIsAskedForByTheReconnection) {
  startPage();
  time.advance(milliseconds(1050));
  channels.onOpen = [](FakeChannel& c) { c.refuse(ChannelFailure::Kind::Socket, QStringLiteral("refused")); };
  channel().drop();
  // The request sent before the drop reaches its time-out at 6.05 s, with the link down. No retry
  // is announced and nothing more is sent; asking again is left to the reconnection.
  time.advance(milliseconds(60000));
  EXPECT_FALSE(logs.has("Asking for the display record again in 10 s"));
  EXPECT_EQ(service.count(QStringLiteral("display"), QStringLiteral("getByGuid")), 1);

  channels.onOpen = [](FakeChannel& c) { c.accept(); };
  time.advance(milliseconds(12500));  // the minute's attempt at 73.05 s, and its request
  ASSERT_EQ(ws().status(), NestbayWebSocket::Connected);
  EXPECT_EQ(service.count(QStringLiteral("display"), QStringLiteral("getByGuid")), 2);
  time.advance(milliseconds(5000));
  EXPECT_TRUE(logs.has("Asking for the display record again in 10 s"))
      << "the reconnection's request also goes unanswered";
  // The wait is 10 s, not 20, so the request lost during the outage did not count towards the
  // doubling.
  time.advance(milliseconds(10000));
  EXPECT_EQ(service.count(QStringLiteral("display"), QStringLiteral("getByGuid")), 3);
  answerLatestRecord(3);
  EXPECT_EQ(screenKind(), "board");
}

TEST_F(StartUpTest, OnceARecordWasTakenALostOneIsNotAskedForAgain) {
  startPage();
  time.advance(milliseconds(1050));
  answerRecord(3);
  channel().drop();
  // The reconnection takes 3000 ms, and its record request goes out 500 ms later. That second
  // request is left unanswered on purpose.
  time.advance(milliseconds(3500));
  ASSERT_EQ(service.count(QStringLiteral("display"), QStringLiteral("getByGuid")), 2);
  time.advance(milliseconds(30 * 60000));
  EXPECT_EQ(service.count(QStringLiteral("display"), QStringLiteral("getByGuid")), 2);
  EXPECT_FALSE(logs.has("Asking for the display record again in 10 s"));
  EXPECT_EQ(screenKind(), "board");
}

TEST_F(StartUpTest, ARecordWithAWrongTypeKeepsTheKeysBeforeItAndDoesNotSwitch) {
  startPage();
  time.advance(milliseconds(1050));
  service.release(QStringLiteral("display"), QStringLiteral("getByGuid"),
                  json::parse(R"({"name":"Hall","user_id":"9"})"));
  // The name is stored before the string `user_id` is refused, and it is not rolled back; the id
  // keeps its default 0 and no screen is chosen.
  EXPECT_EQ(displayData().name, "Hall");
  EXPECT_EQ(displayData().userId, 0);
  EXPECT_EQ(screenKind(), "<none>");
  EXPECT_TRUE(logs.has("\"user_id\" must be an integer, not string (\"9\")"));
}

TEST_F(StartUpTest, EveryReconnectionAsksAgainAndKeepsTheBoard) {
  startPage();
  time.advance(milliseconds(1050));
  answerRecord(3);
  Screen* board = page->mainWidget()->screen();
  ASSERT_NE(qobject_cast<BoardWidget*>(board), nullptr);
  // Lets the first fade and the rest of the start-up sequence finish, so the hidden area checked
  // below can only come from the second answer.
  time.advance(milliseconds(2000));

  channel().drop();
  time.advance(milliseconds(3500));
  ASSERT_EQ(channels.count(), 2);
  answerRecord(3);
  EXPECT_EQ(page->mainWidget()->screen(), board) << "a same-kind switch keeps the screen object";
  EXPECT_FALSE(page->mainWidget()->isVisible()) << "but still fades";
  time.advance(milliseconds(750));
  EXPECT_TRUE(page->mainWidget()->isVisible());
}

TEST_F(StartUpTest, SwitchingKindsReplacesTheScreenAndUnknownNamesOnlyFade) {
  MainPage& p = startPage();
  MainWidget* area = p.mainWidget();
  callbacks().changeMainWidget(QStringLiteral("board"));
  // A QPointer turns null when its object is destroyed, which makes the deletion at the end
  // observable without touching freed memory.
  QPointer<Screen> board = area->screen();
  time.advance(milliseconds(750));
  callbacks().changeMainWidget(QStringLiteral("nothing"));
  EXPECT_EQ(area->screen(), board);
  EXPECT_FALSE(area->isVisible());
  time.advance(milliseconds(750));
  callbacks().changeMainWidget(QStringLiteral("register"));
  EXPECT_NE(qobject_cast<RegisterWidget*>(area->screen()), nullptr);
  // Moves the clock on before checking, since the old screen need not be destroyed inside the
  // switching call itself.
  time.advance(milliseconds(1));
  EXPECT_TRUE(board.isNull()) << "the board's state is discarded";
}

TEST_F(StartUpTest, AnAreaNotOnThePageSwitchesWithoutFading) {
  // No page is started; constructing the area is enough for callbacks() to reach it. The switch
  // takes effect at once, and no timer is left behind by a fade.
  MainWidget area;
  callbacks().changeMainWidget(QStringLiteral("error"));
  EXPECT_EQ(area.screen()->kind(), "error");
  EXPECT_FALSE(area.isVisible());
  EXPECT_EQ(time.pendingTimers(), 0);
}

TEST_F(StartUpTest, SlotCallsBeforeTheMainAreaExistsDoNothing) {
  callbacks().changeMainWidget(QStringLiteral("board"));
  callbacks().spinIcon1();
  callbacks().loadTitleBarData(displayData());
  EXPECT_EQ(time.pendingTimers(), 0);
}

TEST_F(StartUpTest, RestartShowsItsTextThenAsksThePluginAfterOneSecond) {
  testing::FakeMessenger plugins;
  int restarts = 0;
  plugins.handle(channels::kSelfUpdate, [&](const QString& method, const Json&) {
    // Adds 1 only for `restart`; other calls on the channel get the same null reply and are not
    // counted.
    restarts += method == "restart";
    return Json(nullptr);
  });
  Updater driver;
  setUpdater(&driver);
  MainPage& p = startPage();
  callbacks().restartBoardApp();
  EXPECT_EQ(p.overlay()->text(), "Restarting Nestbay Board");
  time.advance(milliseconds(999));
  EXPECT_EQ(restarts, 0);
  time.advance(milliseconds(1));
  EXPECT_EQ(restarts, 1);
}

TEST_F(StartUpTest, ANewTitleBarOnlyWhenTheRecordObjectWasReplaced) {
  MainPage& p = startPage();
  TitleBar* first = p.titleBar();
  // The title bar is tied to the record object, not its contents: a changed field keeps the bar,
  // while a new object, even one with default values, makes a new one.
  displayData().name = QStringLiteral("changed in place");
  p.draw();
  EXPECT_EQ(p.titleBar(), first);
  replaceDisplayData(std::make_shared<DataDisplay>());
  p.draw();
  EXPECT_NE(p.titleBar(), first);
  EXPECT_EQ(p.titleBar()->record(), displayDataObject());
}

TEST(ServiceHostSetting, OnlyAHostOrHostAndPortIsTaken) {
  // Ports run from 1 to 65535, and a colon with nothing after it is refused. An IPv6 address needs
  // its brackets, which keep its own colons apart from the one before the port. A scheme, a path
  // or a user name is refused as well.
  const std::pair<const char*, bool> cases[] = {
      {"display.nestbay.app", true},
      {"localhost:8443", true},
      {"127.0.0.1:1", true},
      {"panel-7.home.arpa:65535", true},
      {"[::1]:8443", true},
      {"[fe80::1]", true},
      {"ws://127.0.0.1:8443", false},
      {"wss://display.nestbay.app", false},
      {"display.nestbay.app/ws", false},
      {"display.nestbay.app:", false},
      {"display.nestbay.app:0", false},
      {"display.nestbay.app:65536", false},
      {"display.nestbay.app:84x", false},
      {"user@display.nestbay.app", false},
      {"::1", false},
      {"[::1", false},
      {"[not-v6]:80", false},
      {"-bad-.example", false},
      {"two words", false},
      {"host:443:443", false},
  };
  for (const auto& [text, taken] : cases) {
    EXPECT_EQ(Settings::isHostAndPort(QString::fromLatin1(text)), taken) << text;
  }
  Settings v6;
  v6.serviceHost = QStringLiteral("[::1]:8443");
  // The brackets have to survive into the URL, or the address and port would run together.
  EXPECT_EQ(v6.serviceUrl().toString(), "wss://[::1]:8443/ws");
}

TEST_F(StartUpTest, AServiceHostThatIsNoHostStopsTheStartWithOneLineNamingIt) {
  Settings s = settings();
  s.serviceHost = QStringLiteral("ws://127.0.0.1:8443");
  setSettings(s);
  logs.clear();
  // The setting is checked before anything starts: one log line, no channel opened and no updater
  // installed.
  EXPECT_FALSE(startProgram(nullptr));
  EXPECT_EQ(logs.lines(), QStringList{"NESTBAY_SERVICE_HOST \"ws://127.0.0.1:8443\" is not a host or host:port "
                                      "(the link is always wss://HOST/ws); the display does not start"});
  EXPECT_EQ(channels.count(), 0);
  EXPECT_EQ(updater(), nullptr);
  // The end of the event loop it asked for is no business of the tests that follow.
  QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}

}  // namespace
}  // namespace nestbay
