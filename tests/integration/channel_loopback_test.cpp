// The production channel against real sockets on 127.0.0.1: each failed opening is reported once,
// classified by the stage that failed, whatever order QWebSocket reports it in. And the link over
// it, its waits on virtual time: it comes back from a service that closes at once and from one
// that takes the connection and never answers.

#include "common/globals.h"
#include "common/server/qt_channel.h"
#include "common/server/web_socket.h"
#include "common/settings.h"
#include "link_relay.h"
#include "log_capture.h"
#include "loopback_tls_server.h"
#include "reference_service.h"
#include "virtual_time.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace nestbay::testing {
namespace {

using Kind = ChannelFailure::Kind;

// What one channel reported, in order.
struct Events {
  int opened = 0;
  int done = 0;
  int streamErrors = 0;
  QList<ChannelFailure> failures;

  void watch(Channel& channel) {
    QObject::connect(&channel, &Channel::opened, [this] { ++opened; });
    QObject::connect(&channel, &Channel::done, [this] { ++done; });
    QObject::connect(&channel, &Channel::streamError, [this] { ++streamErrors; });
    QObject::connect(&channel, &Channel::openFailed, [this](const ChannelFailure& f) { failures.append(f); });
  }
  bool ended() const { return opened + failures.size() > 0; }
};

// Lets whatever else QWebSocket would still report arrive.
void settle() { QTest::qWait(300); }

QUrl serviceUrl(quint16 port) { return QUrl(QStringLiteral("wss://localhost:%1/ws").arg(port)); }

const Channel::Headers kHeaders{{"Nestbay-Device", "display"}, {"Nestbay-Guid", "0a1b2c3d-test"}};

QByteArray forbidden(const QByteArray&) { return "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"; }
QByteArray wrongAcceptKey(const QByteArray&) {
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: AAAAAAAAAAAAAAAAAAAAAAAAAAA=\r\n\r\n";
}
QByteArray noUpgradeHeader(const QByteArray& request) {
  return LoopbackTlsServer::acceptUpgrade(request).replace("Upgrade: websocket\r\n", "");
}
QByteArray silence(const QByteArray&) { return {}; }

TEST(ChannelOnLoopback, EachFailedOpeningIsReportedOnceByTheStageThatFailed) {
  LoopbackTlsServer refusing(forbidden);
  LoopbackTlsServer wrongKey(wrongAcceptKey);
  LoopbackTlsServer noUpgrade(noUpgradeHeader);
  const ClosedLoopbackPort nobodyListens;
  ASSERT_NE(nobodyListens.port(), 0);
  struct Case {
    const char* what;
    QUrl url;
    bool trustTestAuthority;
    Kind kind;
    QString textHas;
  };
  const Case cases[] = {
      {"nothing listening", serviceUrl(nobodyListens.port()), true, Kind::Socket, "refused"},
      {"unresolvable name", QUrl(QStringLiteral("wss://nonexistent.invalid/ws")), true, Kind::Socket, "not found"},
      {"upgrade answered 403", serviceUrl(refusing.port()), true, Kind::Protocol, "403"},
      {"101 with a wrong accept key", serviceUrl(wrongKey.port()), true, Kind::Protocol, "Accept-Key"},
      {"101 without Upgrade", serviceUrl(noUpgrade.port()), true, Kind::Protocol, ""},
      {"untrusted certificate", serviceUrl(refusing.port()), false, Kind::Channel, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QtChannelFactory factory(c.trustTestAuthority ? ReferenceService::caFile() : QString());
    Events events;
    auto channel = factory.create();
    events.watch(*channel);
    channel->open(c.url, kHeaders);
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.ended(); }, 10000));
    settle();
    EXPECT_EQ(events.opened, 0);
    EXPECT_EQ(events.done, 0);
    EXPECT_EQ(events.streamErrors, 0);
    ASSERT_EQ(events.failures.size(), 1);
    EXPECT_EQ(events.failures[0].kind, c.kind) << events.failures[0].text.toStdString();
    EXPECT_TRUE(events.failures[0].text.contains(c.textHas, Qt::CaseInsensitive))
        << events.failures[0].text.toStdString();
  }
}

TEST(ChannelOnLoopback, AChannelClosedWhileOpeningStillEndsItsOpening) {
  QTcpServer silentTcp;  // takes the connection and never starts TLS
  ASSERT_TRUE(silentTcp.listen(QHostAddress::LocalHost, 0));
  LoopbackTlsServer silentUpgrade(silence);
  // Each stage is waited for, not timed: on a loaded machine the TLS set-up alone can outlast a fixed wait.
  struct Case {
    const char* what;
    QUrl url;
    std::function<bool()> stageReached;
  };
  const Case cases[] = {
      {"during the host lookup", serviceUrl(silentUpgrade.port()), nullptr},
      {"during the TLS handshake", serviceUrl(silentTcp.serverPort()),
       [&] { return silentTcp.hasPendingConnections(); }},
      {"during the HTTP upgrade", serviceUrl(silentUpgrade.port()),
       [&] { return silentUpgrade.received().contains("\r\n\r\n"); }},
  };
  QtChannelFactory factory(ReferenceService::caFile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int connectionsBefore = silentUpgrade.connectionCount();
    Events events;
    auto channel = factory.create();
    events.watch(*channel);
    channel->open(c.url, kHeaders);
    if (c.stageReached) {
      ASSERT_TRUE(QTest::qWaitFor(c.stageReached, 10000));
    }
    ASSERT_FALSE(events.ended());
    channel->close(1000);
    EXPECT_TRUE(events.failures.isEmpty()) << "reported on a later turn, not inside close()";
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.ended(); }, 5000));
    settle();
    EXPECT_EQ(events.opened, 0);
    EXPECT_EQ(events.failures.size(), 1);
    if (!c.stageReached) {
      EXPECT_EQ(silentUpgrade.connectionCount(), connectionsBefore) << "the lookup was cut short before it connected";
    }
  }
  EXPECT_EQ(silentUpgrade.connectionCount(), 1) << "only the upgrade case reached the server, even late";
}

TEST(ChannelOnLoopback, AnOpenChannelGoesQuietlyWhenDestroyed) {
  LoopbackTlsServer accepting(LoopbackTlsServer::acceptUpgrade);
  QtChannelFactory factory(ReferenceService::caFile());
  Events events;
  auto channel = factory.create();
  events.watch(*channel);
  channel->open(serviceUrl(accepting.port()), kHeaders);
  ASSERT_TRUE(QTest::qWaitFor([&] { return events.ended(); }, 10000));
  ASSERT_EQ(events.opened, 1);
  EXPECT_TRUE(accepting.received().contains("Nestbay-Guid: 0a1b2c3d-test"));

  channel.reset();
  settle();
  EXPECT_EQ(events.done, 0) << "the socket's own closing is not reported from a channel being destroyed";
  EXPECT_EQ(events.streamErrors, 0);
}

// The real link over real sockets; its waits run on virtual time, moved only between the real
// steps, so no handshake under way is ever timed out by the test's clock.
class LinkOnLoopback : public ::testing::Test {
 protected:
  LinkOnLoopback() {
    deviceGuid() = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    setChannelFactory(&factory);
  }
  ~LinkOnLoopback() override { resetGlobals(); }

  void serviceAt(quint16 port) {
    Settings s;
    s.serviceHost = QStringLiteral("localhost:%1").arg(port);
    setSettings(s);
  }

  // Moves the clock, then lets the network answer whatever that started.
  bool advanceThen(milliseconds by, const std::function<bool()>& reached) {
    time.advance(by);
    return QTest::qWaitFor(reached, 10000);
  }

  int linesOf(const QString& line) const { return logs.count(line); }
  bool up() const { return ws().status() == NestbayWebSocket::Connected; }

  VirtualTime time;
  QtChannelFactory factory{ReferenceService::caFile()};
  LogCapture logs;
};

TEST_F(LinkOnLoopback, AServiceThatClosesAtOnceAfterTheUpgradeIsTriedAgainUntilItStays) {
  LoopbackTlsServer service(LoopbackTlsServer::acceptUpgrade);
  serviceAt(service.port());
  service.closeAfterAnswering(3);

  ws().connect().detach();
  ASSERT_TRUE(QTest::qWaitFor([&] { return linesOf("WebSocket channel closed.") == 1; }, 10000));
  // Each way back opens, is closed at once (inside the 500 ms before the record is asked for),
  // and starts the next from its beginning.
  for (int closes = 2; closes <= 3; ++closes) {
    ASSERT_TRUE(advanceThen(milliseconds(3000), [&] { return linesOf("WebSocket channel closed.") == closes; }))
        << "attempt after close " << closes - 1 << "; connections " << service.connectionCount();
  }
  ASSERT_TRUE(advanceThen(milliseconds(3000), [&] { return up() && service.connectionCount() == 4; }));
  EXPECT_EQ(linesOf("Reconnecting1"), 3);
  EXPECT_TRUE(logs.starting("Could not connect").isEmpty());

  // Up for good: the record is asked for on it, and nothing tries again.
  time.advance(milliseconds(500));
  const QStringList sent = logs.starting("Data sent to web socket: ");
  ASSERT_EQ(sent.size(), 1) << "only the link that stayed asked";
  EXPECT_TRUE(sent[0].contains("getByGuid"));
  time.advance(milliseconds(13000));
  QTest::qWait(200);
  EXPECT_TRUE(up());
  EXPECT_EQ(service.connectionCount(), 4);
}

TEST_F(LinkOnLoopback, APortThatHoldsTheConnectionIsGivenUpAfterTwentySecondsAndTheServiceReachedAfter) {
  LoopbackTlsServer service(LoopbackTlsServer::acceptUpgrade);
  LinkRelay relay(service.port());
  serviceAt(relay.port());

  ws().connect().detach();
  ASSERT_TRUE(QTest::qWaitFor([&] { return up(); }, 10000));
  // The next two connections are taken and get no answer for 100 s; the third goes through.
  relay.holdNextConnections(2, std::chrono::seconds(100));
  ASSERT_TRUE(relay.dropOldest());
  ASSERT_TRUE(QTest::qWaitFor([&] { return linesOf("WebSocket channel closed.") == 1; }, 10000));

  for (int held = 1; held <= 2; ++held) {
    ASSERT_TRUE(advanceThen(milliseconds(3000), [&] { return relay.acceptedConnections() == 1 + held; }));
    QTest::qWait(100);
    EXPECT_FALSE(up());
    time.advance(milliseconds(19999));
    QTest::qWait(50);
    EXPECT_FALSE(logs.has(QStringLiteral("Could not connect with attempt %1").arg(held))) << "still opening";
    time.advance(milliseconds(1));
    EXPECT_TRUE(logs.has("SocketException during WebSocket connection: No answer within 20 s"));
    EXPECT_TRUE(logs.has(QStringLiteral("Could not connect with attempt %1").arg(held)));
  }
  ASSERT_TRUE(advanceThen(milliseconds(3000), [&] { return up(); })) << "the service, reached past the held port";
  EXPECT_EQ(logs.starting("Reconnecting"), (QStringList{"Reconnecting1", "Reconnecting2", "Reconnecting3"}));
  EXPECT_EQ(relay.acceptedConnections(), 4);
}

}  // namespace
}  // namespace nestbay::testing
