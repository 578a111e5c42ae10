// The link: its log lines, its status, keep-alive and reconnection, on virtual time.

#include "app_test.h"
#include "common/server/web_socket.h"

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::AppTest;
using testing::FakeChannel;
using testing::kTestGuid;

// Stands before and after each frame in the log. The closing one is logged with an added line
// break, so it has to be compared as kSeparator + "\n".
const QString kSeparator(126, QLatin1Char('#'));

// Fixture for the link on fake channels and virtual time. The identifier is set before ws() is
// first used, so that it is in the headers and is masked in the log from the first line on. Tests
// choose through channels.onOpen how a new channel behaves: accepted, refused, or kept waiting
// when the function does nothing.
class LinkTest : public AppTest {
 protected:
  LinkTest() { deviceGuid() = kTestGuid; }

  // Connects and lets the display-record request go out.
  void connectNow() {
    // An attempt ends only after the display-record request has been sent, 500 ms after the
    // handshake. It is detached to run on by itself while the clock is moved over that wait, so
    // 500 ms have already passed on the link when this returns.
    ws().connect().detach();
    time.advance(milliseconds(500));
  }
};

TEST_F(LinkTest, ConnectSendsBothHeadersInOrderAndLogsTheIdentifierShortened) {
  // Kept, not detached, so that done() can show when the attempt ends: not with the handshake, but
  // with the display-record request 500 ms later.
  auto attempt = ws().connect();
  ASSERT_EQ(channels.count(), 1);
  EXPECT_EQ(channel().url.toString(), "wss://service.test:8443/ws");
  const FakeChannel::Headers expected{{"Nestbay-Device", "display"}, {"Nestbay-Guid", kTestGuid.toUtf8()}};
  EXPECT_EQ(channel().headers, expected);
  EXPECT_EQ(logs.lines(), (QStringList{"NestbayWebSocket created", "Starting websocket connection",
                                       "WebSocket connect to wss://service.test:8443/ws",
                                       "{Nestbay-Device: display, Nestbay-Guid: 0a1b2c3d...}", "WebSocket Connected"}));
  EXPECT_EQ(ws().status(), NestbayWebSocket::Connected);
  EXPECT_TRUE(ws().isReady());
  EXPECT_FALSE(attempt.done());

  time.advance(milliseconds(499));
  EXPECT_TRUE(channel().sent.isEmpty());
  time.advance(milliseconds(1));
  ASSERT_EQ(channel().sent.size(), 1);
  EXPECT_TRUE(channel().sent[0].contains("getByGuid"));
  EXPECT_TRUE(channel().sent[0].contains(kTestGuid)) << "sent in full on the wire";
  EXPECT_TRUE(attempt.done());
  for (const QString& line : logs.lines()) {
    EXPECT_FALSE(line.contains(kTestGuid)) << line.toStdString();
  }
}

TEST_F(LinkTest, SentAndReceivedFramesAreLoggedBetweenSeparators) {
  connectNow();
  logs.clear();
  // The same text is checked twice: the log must show the shortened identifier, while the channel
  // must get it in full. Masking belongs to the log and must not touch the data.
  ws().sendMessage(QStringLiteral("{\"hello\":\"%1\"}").arg(kTestGuid));
  channel().push(QStringLiteral("{\"type\":\"other\"}"));
  const QStringList expected{kSeparator, "Data sent to web socket: {\"hello\":\"0a1b2c3d...\"}", kSeparator + "\n",
                             kSeparator, "Data received from web socket: {\"type\":\"other\"}",  kSeparator + "\n"};
  EXPECT_EQ(logs.lines(), expected);
  EXPECT_EQ(channel().sent.last(), QStringLiteral("{\"hello\":\"%1\"}").arg(kTestGuid));
}

TEST_F(LinkTest, PlainTextsFromTheService) {
  connectNow();
  struct Case {
    QString text;
    QStringList extraLines;  // after the three lines of the received frame
  };
  // None of these is JSON, yet none is reported as an error. Even the empty text is logged as a
  // received frame, unlike the single dot further down, which leaves no trace.
  const Case cases[] = {
      {"You cant connect to this server", {"Couldn't connect, refreshing token"}},
      {"Connected", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    logs.clear();
    channel().push(c.text);
    QStringList expected{kSeparator, "Data received from web socket: " + c.text, kSeparator + "\n"};
    expected += c.extraLines;
    EXPECT_EQ(logs.lines(), expected) << c.text.toStdString();
  }
  logs.clear();
  channel().push(QStringLiteral("."));
  EXPECT_TRUE(logs.lines().isEmpty());
}

TEST_F(LinkTest, AFrameThatIsNotAnObjectIsLoggedThenReportedAsAnError) {
  connectNow();
  logs.clear();
  channel().push(QStringLiteral("[1,2]"));
  // Three lines for the frame, then the error's text and where it was raised. The log is not
  // cleared before the next push, so that frame's lines start at 5 and its error text is at 5 + 3
  // = 8.
  ASSERT_EQ(logs.lines().size(), 5);
  EXPECT_EQ(logs.lines()[1], "Data received from web socket: [1,2]");
  EXPECT_EQ(logs.lines()[3], "Expected a JSON object, got array");
  EXPECT_TRUE(logs.lines()[4].startsWith("#0 "));
  channel().push(QStringLiteral("{not json"));
  EXPECT_TRUE(logs.lines()[8].startsWith("Not a JSON text")) << logs.lines()[8].toStdString();
}

TEST_F(LinkTest, CommandsGoToTheDispatcherAndOnlyTextActionsAreTaken) {
  connectNow();
  QObject spinner;
  int spins = 0;
  callbacks().spinIcon1.fill(&spinner, [&spins] { ++spins; });
  logs.clear();
  channel().push(QStringLiteral("{\"type\":\"command\",\"action\":\"spin\",\"icon\":\"left\"}"));
  EXPECT_EQ(spins, 1);
  EXPECT_EQ(logs.lines().size(), 3) << "only the received frame";
  logs.clear();
  // The action must be a text. A number is reported as an error and not skipped, and the link goes
  // on to handle the frames that follow.
  channel().push(QStringLiteral("{\"type\":\"command\",\"action\":5}"));
  ASSERT_EQ(logs.lines().size(), 5);
  EXPECT_EQ(logs.lines()[3], "A command needs a text \"action\"");
  EXPECT_TRUE(logs.lines()[4].startsWith("#0 "));
  channel().push(QStringLiteral("{\"requestGUID\":null,\"type\":\"command\",\"action\":\"spin\",\"icon\":\"left\"}"));
  EXPECT_EQ(spins, 2) << "a null requestGUID is no response";
  channel().push(QStringLiteral("{\"type\":\"other\",\"action\":\"spin\",\"icon\":\"left\"}"));
  EXPECT_EQ(spins, 2) << "neither a response nor a command";
}

TEST_F(LinkTest, SendingBeforeTheLinkWasEverReadyIsRefused) {
  // This first use of ws() creates the link but opens no channel. The text is refused and not kept
  // for later, and the identifier in it is masked in the log like elsewhere.
  ws().sendMessage(QStringLiteral("{\"guid\":\"%1\"}").arg(kTestGuid));
  EXPECT_EQ(logs.lines().last(),
            "****Tried to send message to web socket, but it was not ready: {\"guid\":\"0a1b2c3d...\"}");
  EXPECT_EQ(channels.count(), 0);
}

TEST_F(LinkTest, SendingTheEmptyTextDoesNothing) {
  connectNow();
  logs.clear();
  const int before = channel().sent.size();
  ws().sendMessage(QString());
  EXPECT_TRUE(logs.lines().isEmpty());
  EXPECT_EQ(channel().sent.size(), before);
}

TEST_F(LinkTest, CloseTurnsYellowAndReconnectsAfterThreeSeconds) {
  // The icon is fetched once, before there is a connection, and must follow the status from then
  // on: red at first, green when connected, yellow while the link waits to reconnect.
  auto* icon = ws().getStatusIconWidget(12);
  EXPECT_EQ(icon->color(), QColor("#F44336"));
  connectNow();
  EXPECT_EQ(icon->color(), QColor("#4CAF50"));
  logs.clear();
  channel().drop();
  EXPECT_EQ(logs.lines(), QStringList{"WebSocket channel closed."});
  EXPECT_EQ(ws().status(), NestbayWebSocket::Reconnecting);
  EXPECT_EQ(icon->color(), QColor("#FFEB3B"));
  time.advance(milliseconds(2999));
  EXPECT_EQ(channels.count(), 1);
  time.advance(milliseconds(1));
  EXPECT_TRUE(logs.has("Reconnecting1"));
  EXPECT_EQ(channels.count(), 2);
  EXPECT_EQ(ws().status(), NestbayWebSocket::Connected);
  time.advance(milliseconds(500));
  EXPECT_TRUE(channel().sent.last().contains("getByGuid")) << "the record is asked for again";
}

TEST_F(LinkTest, AfterFourFailedAttemptsOneAttemptAMinuteWithoutLines) {
  connectNow();
  // Refusing inside onOpen ends an attempt in the moment it begins, so the attempts take no
  // virtual time and the waits between them can be checked to the millisecond.
  channels.onOpen = [](FakeChannel& c) {
    c.refuse(ChannelFailure::Kind::Socket, QStringLiteral("Connection refused"));
  };
  logs.clear();
  channel().drop();
  // Four attempts, 3 s apart, fall at 3, 6, 9 and 12 s. With the first connection that makes 5
  // channels, and the link then changes to one attempt a minute.
  time.advance(milliseconds(12000));
  const QStringList expected{"WebSocket channel closed.",
                             "Reconnecting1",
                             "Starting websocket connection",
                             "WebSocket connect to wss://service.test:8443/ws",
                             "{Nestbay-Device: display, Nestbay-Guid: 0a1b2c3d...}",
                             "Error connecting, going to try to refresh token",
                             "SocketException during WebSocket connection: Connection refused",
                             "Could not connect with attempt 1",
                             "Reconnecting2"};
  EXPECT_EQ(logs.lines().mid(0, expected.size()), expected);
  EXPECT_EQ(logs.starting("Reconnecting"),
            (QStringList{"Reconnecting1", "Reconnecting2", "Reconnecting3", "Reconnecting4"}));
  EXPECT_TRUE(logs.has("Could not connect with attempt 4"));
  EXPECT_EQ(channels.count(), 5);
  EXPECT_EQ(ws().status(), NestbayWebSocket::Failed);

  logs.clear();
  time.advance(milliseconds(59999));
  EXPECT_EQ(channels.count(), 5);
  time.advance(milliseconds(1));
  EXPECT_EQ(channels.count(), 6);
  time.advance(milliseconds(60000));
  EXPECT_EQ(channels.count(), 7);
  EXPECT_TRUE(logs.starting("Reconnecting").isEmpty());
  EXPECT_TRUE(logs.starting("Could not connect").isEmpty());

  channels.onOpen = [](FakeChannel& c) { c.accept(); };
  time.advance(milliseconds(60000));
  EXPECT_EQ(ws().status(), NestbayWebSocket::Connected);
  // At one attempt a minute, ten minutes would have added ten channels. The 8 are the first
  // connection, the four quick attempts, two refused ones a minute apart and the one that
  // succeeded.
  time.advance(milliseconds(600000));
  EXPECT_EQ(channels.count(), 8) << "no attempts after one succeeded";
}

TEST_F(LinkTest, AMissingPongClosesWithGoingAwayAndReconnects) {
  channels.answerPings = false;
  connectNow();
  FakeChannel* first = &channel();
  // connectNow() has already used 500 ms, so this reaches 15 s after opening. The pong comes at
  // once, the second ping follows at 30 s, and without an answer the link is closed at 45 s.
  time.advance(milliseconds(14500));
  EXPECT_EQ(first->pings, 1) << "15 s after opening";
  first->answerPing();  // late, but before the deadline
  time.advance(milliseconds(14999));
  EXPECT_EQ(first->pings, 1);
  time.advance(milliseconds(1));
  EXPECT_EQ(first->pings, 2) << "15 s after the pong";
  time.advance(milliseconds(14999));
  // Asked by index and not through `first`: the record of a channel outlasts the channel itself,
  // which may be released once it is closed.
  EXPECT_FALSE(channels.closedWith(0).has_value());
  time.advance(milliseconds(1));
  EXPECT_EQ(channels.closedWith(0), 1001);
  EXPECT_TRUE(logs.has("WebSocket channel closed."));
  time.advance(milliseconds(3000));
  EXPECT_EQ(channels.count(), 2);
  EXPECT_EQ(ws().status(), NestbayWebSocket::Connected);
}

TEST_F(LinkTest, AStreamErrorTurnsRedThenReconnectsLikeAClose) {
  connectNow();
  logs.clear();
  channel().failStream(QStringLiteral("bad record mac"));
  EXPECT_EQ(logs.lines(), QStringList{"WebSocket error: bad record mac"});
  // A stream error shows as Failed, where a plain close shows as Reconnecting. The 3 s wait and
  // the attempt after it are the same for both.
  EXPECT_EQ(ws().status(), NestbayWebSocket::Failed);
  time.advance(milliseconds(2999));
  EXPECT_EQ(channels.count(), 1);
  time.advance(milliseconds(1));
  EXPECT_TRUE(logs.has("Reconnecting1"));
  ASSERT_EQ(channels.count(), 2);
  EXPECT_EQ(ws().status(), NestbayWebSocket::Connected);
  time.advance(milliseconds(500));
  EXPECT_TRUE(channel().sent.last().contains("getByGuid"));
  // An error and the end of its channel must not each start a reconnection. Ten more minutes with
  // two channels show that there was one.
  time.advance(milliseconds(600000));
  EXPECT_EQ(channels.count(), 2);
}

TEST_F(LinkTest, AnUnaskedPongRestartsThePingWait) {
  channels.answerPings = false;
  connectNow();
  FakeChannel* link = &channel();
  time.advance(milliseconds(9500));  // 10 s after opening
  link->answerPing();                // the service's own keep-alive, no ping outstanding
  // The pong at 10 s moves the first ping from 15 s to 25 s after opening, so none has gone out at
  // 24.999 s.
  time.advance(milliseconds(14999));
  EXPECT_EQ(link->pings, 0) << "not 15 s after opening, 15 s after the pong";
  time.advance(milliseconds(1));
  EXPECT_EQ(link->pings, 1);
  time.advance(milliseconds(10000));
  link->answerPing();  // the answer
  time.advance(milliseconds(3000));
  link->answerPing();  // and one more unasked
  // The ping of 25 s had to be answered by 40 s and was, at 35 s. The unasked pong at 38 s moves
  // the next ping on to 53 s, so this wait crosses both the old deadline and the 50 s at which the
  // answer alone would have brought a ping.
  time.advance(milliseconds(14999));
  EXPECT_EQ(link->pings, 1);
  EXPECT_FALSE(channels.closedWith(0).has_value()) << "no deadline is left from the answered ping";
  time.advance(milliseconds(1));
  EXPECT_EQ(link->pings, 2);
}

TEST_F(LinkTest, FailedAttemptLinesNameTheKindOfFailure) {
  struct Case {
    ChannelFailure::Kind kind;
    QStringList lines;
  };
  const Case cases[] = {
      {ChannelFailure::Kind::Socket,
       {"Error connecting, going to try to refresh token", "SocketException during WebSocket connection: why"}},
      {ChannelFailure::Kind::Protocol, {"WebSocketException during connection: why"}},
      {ChannelFailure::Kind::Channel, {"WebSocketChannelException during connection: why"}},
      {ChannelFailure::Kind::Other, {"why"}},
  };
  // Creates the link before the loop. Its "created" line would otherwise stand in the first case's
  // log and shift the lines that mid(3) cuts off, which are the three that open an attempt.
  ws();
  for (const Case& c : cases) {
    channels.onOpen = [&c](FakeChannel& ch) { ch.refuse(c.kind, QStringLiteral("why")); };
    logs.clear();
    // Starts as the opposite of what is expected, so that the false below can only have come from
    // the finished attempt.
    bool result = true;
    testing::storeResult(ws().connect(), &result).detach();
    EXPECT_FALSE(result);
    EXPECT_EQ(logs.lines().mid(3), c.lines);
    EXPECT_EQ(ws().status(), NestbayWebSocket::Failed);
  }
  // Four channels for four cases: retrying is for a link that was lost, not for a first attempt
  // that failed. Ten minutes are more than both the 3 s and the one-minute wait.
  time.advance(milliseconds(600000));
  EXPECT_EQ(channels.count(), 4) << "a failed attempt starts no reconnection";
}

TEST_F(LinkTest, ANewConnectionClosesTheOneItReplacesWithoutReconnecting) {
  connectNow();
  connectNow();
  FakeChannel* current = &channel();
  // The replaced channel is closed with 1000, a normal closure, and not with the 1001 used when a
  // pong is missing. Its end must not be taken for a lost link, which would log the closing and
  // reconnect 3 s later.
  EXPECT_EQ(channels.closedWith(0), 1000);
  EXPECT_FALSE(logs.has("WebSocket channel closed."));
  EXPECT_EQ(ws().status(), NestbayWebSocket::Connected);
  time.advance(milliseconds(10000));
  EXPECT_EQ(channels.count(), 2);

  logs.clear();
  ws().sendMessage(QStringLiteral("{\"to\":\"current\"}"));
  EXPECT_EQ(current->sent.last(), "{\"to\":\"current\"}");
}

TEST_F(LinkTest, AnAttemptOvertakenByANewerOneEndsAsConnected) {
  channels.onOpen = [](FakeChannel&) {};  // the service keeps the first handshake waiting
  bool firstResult = false;
  testing::storeResult(ws().connect(), &firstResult).detach();
  // The index is noted while the channel is still the newest. After being overtaken it may be
  // released, and its record can then be reached only through the list.
  const int first = channel().index;
  channels.onOpen = [](FakeChannel& c) { c.accept(); };
  connectNow();
  EXPECT_EQ(channels.closedWith(0), 1000);
  EXPECT_TRUE(firstResult) << "overtaken, not failed: the link is up";
  EXPECT_EQ(ws().status(), NestbayWebSocket::Connected);
  EXPECT_FALSE(logs.has("WebSocket channel closed."));
  EXPECT_TRUE(channels.sentBy(first).isEmpty());
}

TEST_F(LinkTest, FramesWrittenDuringAHandshakeGoOutWhenItCompletes) {
  connectNow();
  // This link stays open while the new handshake is pending, so frames still arrive on it, but
  // answers are meant for the newest channel and have to wait there.
  FakeChannel* old = &channel();
  channels.onOpen = [](FakeChannel&) {};  // the service holds the new handshake
  ws().connect().detach();
  FakeChannel* opening = &channel();
  // The service pings on the old link; the display answers through the newest channel.
  old->push(QStringLiteral("{\"type\":\"command\",\"action\":\"ping\",\"userId\":3,\"returnDeviceId\":\"x1\"}"));
  ws().sendMessage(QStringLiteral("{\"second\":1}"));
  EXPECT_TRUE(opening->lostWhileOpening.isEmpty()) << "nothing is handed to a channel that would drop it";
  // A held frame is logged when it is written, not when it leaves. The single line shows that it
  // is not logged a second time on going out.
  EXPECT_EQ(logs.count("Data sent to web socket: {\"second\":1}"), 1);

  time.advance(milliseconds(4000));
  opening->accept();
  // Exactly the two held frames, in the order they were written, and before the display-record
  // request, which comes 500 ms after the handshake.
  ASSERT_EQ(opening->sent.size(), 2);
  EXPECT_TRUE(opening->sent[0].contains("\"action\":\"pong\""));
  EXPECT_EQ(opening->sent[1], "{\"second\":1}");
  time.advance(milliseconds(500));
  EXPECT_TRUE(opening->sent.last().contains("getByGuid")) << "then what came after the handshake";
  EXPECT_TRUE(opening->lostWhileOpening.isEmpty());
}

TEST_F(LinkTest, FramesHeldByAFailedChannelAreDiscardedAndTheOpenLinkCarriesOn) {
  connectNow();
  FakeChannel* old = &channel();
  const int oldSent = old->sent.size();
  channels.onOpen = [](FakeChannel&) {};
  bool result = true;
  testing::storeResult(ws().connect(), &result).detach();
  FakeChannel* opening = &channel();
  ws().sendMessage(QStringLiteral("{\"held\":1}"));
  logs.clear();
  // Refusing the new channel discards what was written for it, and the log gives the number. The
  // older channel, never closed in the meantime, becomes the current one again, so the status
  // stays Connected.
  opening->refuse(ChannelFailure::Kind::Socket, QStringLiteral("Connection refused"));
  EXPECT_FALSE(result);
  EXPECT_TRUE(logs.has("1 message(s) written during the failed connection's handshake were not sent"));
  EXPECT_EQ(ws().status(), NestbayWebSocket::Connected) << "the older link is still up";
  EXPECT_EQ(old->sent.size(), oldSent) << "discarded, not sent elsewhere";

  ws().sendMessage(QStringLiteral("{\"after\":1}"));
  EXPECT_EQ(old->sent.last(), "{\"after\":1}") << "the newest channel still there is the current one";
}

TEST_F(LinkTest, HeldFramesOfAnOvertakenChannelGoOutOnTheOneThatWon) {
  connectNow();
  channels.onOpen = [](FakeChannel&) {};
  ws().connect().detach();  // A: held
  const int a = channel().index;
  ws().sendMessage(QStringLiteral("{\"n\":1}"));
  ws().connect().detach();  // B: held too
  FakeChannel* b = &channel();
  ws().sendMessage(QStringLiteral("{\"n\":2}"));
  b->accept();
  // Frames held by A are handed on when B wins, ahead of B's own, so the order of writing holds
  // across both channels. This differs from a refused channel, whose frames are discarded.
  EXPECT_EQ(b->sent, (QStringList{"{\"n\":1}", "{\"n\":2}"}));
  time.advance(milliseconds(1));
  EXPECT_TRUE(channels.sentBy(a).isEmpty()) << "the overtaken channel is released: its record stays";
  EXPECT_TRUE(channels.lostBy(a).isEmpty());
}

TEST_F(LinkTest, ALinkDestroyedWithOpenChannelsGoesQuietly) {
  // The channels report their closing while they are destroyed, as QWebSocket does.
  auto link = std::make_unique<NestbayWebSocket>(channels);
  link->connect().detach();
  // The second connection is left in its handshake, so the link is destroyed with one open channel
  // and one still opening. Neither may log a closing or start the 3 s wait of a reconnection.
  channels.onOpen = [](FakeChannel&) {};
  link->connect().detach();
  ASSERT_EQ(channels.count(), 2);
  logs.clear();
  link.reset();
  EXPECT_TRUE(logs.lines().isEmpty()) << logs.lines().join('\n').toStdString();
  time.advance(milliseconds(600000));
  EXPECT_EQ(channels.count(), 2) << "no reconnection from a link that is gone";
}

TEST_F(LinkTest, TheIdentifierIsMaskedInEveryLineWhateverItsCase) {
  const QString upper = kTestGuid.toUpper();
  // The whole identifier is found in either case and as often as it occurs, and its first eight
  // characters are kept as they were written. The last case is a cut-off piece of 20 characters,
  // which is no match and stays as it is.
  const std::pair<QString, QString> cases[] = {
      {kTestGuid, "0a1b2c3d..."},
      {"Expected a text at \"id\":\"" + kTestGuid + "\"}", "Expected a text at \"id\":\"0a1b2c3d...\"}"},
      {"twice " + upper + " and " + kTestGuid, "twice 0A1B2C3D... and 0a1b2c3d..."},
      {"Not a JSON text: {\"guid\":\"" + kTestGuid, "Not a JSON text: {\"guid\":\"0a1b2c3d..."},
      {kTestGuid.left(20), kTestGuid.left(20)},
  };
  for (const auto& [line, shown] : cases) {
    logs.clear();
    log(line);
    EXPECT_EQ(logs.lines(), QStringList{shown});
  }
  // With an empty identifier there is nothing to search for, and the text must come through
  // unchanged even though it has the form of an identifier.
  deviceGuid().clear();
  logs.clear();
  log(kTestGuid);
  EXPECT_EQ(logs.lines(), QStringList{kTestGuid}) << "no identifier yet, nothing to hide";
}

TEST(StatusIconColors, FollowTheStatus) {
  EXPECT_EQ(StatusIcon::colorFor(0), QColor("#F44336"));
  EXPECT_EQ(StatusIcon::colorFor(1), QColor("#FFEB3B"));
  EXPECT_EQ(StatusIcon::colorFor(2), QColor("#4CAF50"));
  // A number that stands for no status gives a fully transparent colour, so the icon shows nothing
  // instead of a misleading state.
  EXPECT_EQ(StatusIcon::colorFor(7).alpha(), 0);
}

}  // namespace
}  // namespace nestbay
