// The reference service as the display meets it: real TLS on loopback, trusting only the test
// authority, and the operator's orders that tests use to make the line misbehave.

#include "reference_service.h"
#include "test_display_client.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace std::chrono_literals;
using nestbay::testing::ReferenceService;
using nlohmann::ordered_json;

namespace {

constexpr auto wait = 5s;

std::vector<std::string> keysOf(const ordered_json& object)
{
  std::vector<std::string> keys;
  for (const auto& item : object.items())
    keys.push_back(item.key());
  return keys;
}

// A connected client that has had its greeting.
std::unique_ptr<TestDisplayClient> connectDisplay(const ReferenceService& service, const QString& guid)
{
  auto client = std::make_unique<TestDisplayClient>(service.port(), TestDisplayClient::displayHeaders(guid));
  EXPECT_TRUE(client->waitConnected(wait)) << client->socket().errorString().toStdString();
  EXPECT_TRUE(client->sslErrors().isEmpty());
  EXPECT_EQ(client->nextMessage(wait), QStringLiteral("Connected"));
  return client;
}

// The record of `guid` as the service answers it right now.
ordered_json recordOf(TestDisplayClient& client, const QString& guid)
{
  QString requestId;
  const auto response = client.getByGuid(guid, &requestId, wait);
  if (!response) {
    ADD_FAILURE() << "no response to getByGuid";
    return {};
  }
  EXPECT_EQ(response->value("requestGUID", ""), requestId.toStdString());
  return response->value("data", ordered_json());
}

class ReferenceServiceTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(service->isRunning()) << service->errorString().toStdString();
  }

  const QString knownId = TestDisplayClient::newDeviceId();
  std::unique_ptr<ReferenceService> service =
      std::make_unique<ReferenceService>(ReferenceService::Options{.knownDevices = {knownId}});
};

TEST_F(ReferenceServiceTest, AnswersGetByGuidWithTheDisplayRecordInWireForm)
{
  struct Case {
    const char* what;
    QString guid;
    bool known;
  };
  const std::vector<Case> cases{
      {"a device of the household", knownId, true},
      {"a device never seen", TestDisplayClient::newDeviceId(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto client = connectDisplay(*service, c.guid);
    QString requestId;
    const auto response = client->getByGuid(c.guid, &requestId, wait);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(client->lastMessage(), QString::fromStdString(response->dump())) << "compact, as the wire form is";
    EXPECT_EQ(keysOf(*response), (std::vector<std::string>{"type", "requestGUID", "data"}));
    EXPECT_EQ(response->at("type"), "response");
    EXPECT_EQ(response->at("requestGUID"), requestId.toStdString());

    const ordered_json& record = response->at("data");
    ASSERT_TRUE(record.is_object()) << "data must be a JSON value, got " << record.type_name();
    EXPECT_EQ(keysOf(record),
              (std::vector<std::string>{"id", "guid", "name", "show_title", "font_size_title", "show_time_date",
                                        "is_doing_random_bg_color", "background_color", "night_mode_enabled",
                                        "night_mode_start", "night_mode_stop", "user_id", "text_color",
                                        "time_date_format", "last_updated", "last_updated_user_id", "is_deleted",
                                        "created_on"}));
    EXPECT_TRUE(record.at("id").is_number_integer());
    EXPECT_EQ(record.at("guid"), c.guid.toStdString());
    EXPECT_EQ(record.at("show_title"), 1);
    EXPECT_EQ(record.at("font_size_title"), "1.0");
    EXPECT_EQ(record.at("is_doing_random_bg_color"), 0);
    ASSERT_TRUE(record.at("background_color").is_string());
    bool isNumber = false;
    const qulonglong argb = QString::fromStdString(record.at("background_color")).toULongLong(&isNumber);
    EXPECT_TRUE(isNumber && argb <= 0xFFFFFFFFull && (argb >> 24) == 0xFF) << "an opaque 32-bit ARGB colour";
    EXPECT_EQ(record.at("night_mode_start"), "22:00:00");
    EXPECT_EQ(record.at("time_date_format"), "EEEE, MMMM d, y h:mm:ss a");
    ASSERT_TRUE(record.at("user_id").is_number_integer());
    if (c.known) {
      EXPECT_GE(record.at("user_id").get<int>(), 1);
      EXPECT_EQ(record.at("name"), "Harbour Lane Kitchen");
    } else {
      EXPECT_EQ(record.at("user_id"), 0);
    }
  }
}

TEST_F(ReferenceServiceTest, DisplayNumbersLastTheRunAndKnowMakesADeviceTheHouseholds)
{
  const QString first = TestDisplayClient::newDeviceId();
  const QString second = TestDisplayClient::newDeviceId();
  auto client = connectDisplay(*service, first);
  const ordered_json before = recordOf(*client, first);
  const ordered_json other = recordOf(*client, second);
  EXPECT_NE(before.value("id", -1), other.value("id", -1));
  EXPECT_NE(before.value("id", -1), recordOf(*client, knownId).value("id", -1));
  EXPECT_EQ(before.value("user_id", -1), 0);

  const auto reply = service->sendOrder(QStringLiteral("know ") + first);
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->last().startsWith(QStringLiteral("ok"))) << reply->join(QLatin1Char('\n')).toStdString();

  // Seen again over a new connection: the same number, now with the household's user.
  client.reset();
  auto again = connectDisplay(*service, first);
  const ordered_json after = recordOf(*again, first);
  EXPECT_EQ(after.value("id", -2), before.value("id", -1));
  EXPECT_GE(after.value("user_id", 0), 1);
  EXPECT_EQ(recordOf(*again, second).value("user_id", -1), 0);

  const auto refused = service->sendOrder(QStringLiteral("know not-a-uuid"));
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(refused->last().startsWith(QStringLiteral("error")));
}

TEST_F(ReferenceServiceTest, ClosesConnectionsThatFailTheHeaderCheck)
{
  const QByteArray guid = TestDisplayClient::newDeviceId().toUtf8();
  struct Case {
    const char* what;
    TestDisplayClient::Headers headers;
  };
  const std::vector<Case> cases{
      {"no headers", {}},
      {"no guid", {{"Nestbay-Device", "display"}}},
      {"empty guid", {{"Nestbay-Device", "display"}, {"Nestbay-Guid", ""}}},
      {"no device", {{"Nestbay-Guid", guid}}},
      {"another kind of device", {{"Nestbay-Device", "phone"}, {"Nestbay-Guid", guid}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const qsizetype mark = service->log().mark();
    TestDisplayClient client(service->port(), c.headers);
    ASSERT_TRUE(client.waitDisconnected(wait));
    EXPECT_EQ(client.socket().closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_TRUE(client.socketErrors().isEmpty()) << "a refusal is a proper WebSocket close";
    EXPECT_FALSE(client.nextMessage(0ms).has_value()) << "a refused connection is not greeted";
    EXPECT_TRUE(service->waitForLogLine(QStringLiteral("refused connection"), wait, mark));
  }
  // Refusals leave the service serving.
  connectDisplay(*service, TestDisplayClient::newDeviceId());
}

TEST_F(ReferenceServiceTest, AcceptsHeadersInTheWrongOrderButNotesIt)
{
  TestDisplayClient client(service->port(), {{"Nestbay-Guid", knownId.toUtf8()}, {"Nestbay-Device", "display"}});
  ASSERT_TRUE(client.waitConnected(wait));
  EXPECT_EQ(client.nextMessage(wait), QStringLiteral("Connected"));
  EXPECT_TRUE(service->waitForLogLine(QStringLiteral("headers: Nestbay-Guid: ") + knownId.left(8) +
                                          QStringLiteral("..., Nestbay-Device: display"), wait));
  EXPECT_TRUE(service->waitForLogLine(QStringLiteral("note: Nestbay-Guid came before Nestbay-Device"), wait));

  // The display's own order draws no note.
  const qsizetype mark = service->log().mark();
  auto inOrder = connectDisplay(*service, knownId);
  service->sendOrder(QStringLiteral("status"));
  EXPECT_EQ(service->log().indexOf([](const QString& l) { return l.contains(QStringLiteral("came before")); }, mark), -1);
}

TEST_F(ReferenceServiceTest, LogsHeadersAndFramesWithoutWholeDeviceIds)
{
  auto client = connectDisplay(*service, knownId);
  recordOf(*client, knownId);
  const QString tag = knownId.left(8) + QStringLiteral("...");
  EXPECT_TRUE(service->waitForLogLine(QStringLiteral("Nestbay-Device: display, Nestbay-Guid: ") + tag, wait));
  EXPECT_TRUE(service->waitForLogLine(QStringLiteral("-> ") + tag + QStringLiteral(": Connected"), wait));
  EXPECT_TRUE(service->waitForLogLine(
      [&](const QString& line) { return line.startsWith(QStringLiteral("<- ") + tag + QStringLiteral(": {")); }, wait));
  EXPECT_TRUE(service->waitForLogLine(
      [&](const QString& line) { return line.startsWith(QStringLiteral("-> ") + tag + QStringLiteral(": {\"type\":\"response\"")); },
      wait));
  service->sendOrder(QStringLiteral("status"));
  for (const QString& line : service->logLines())
    EXPECT_FALSE(line.contains(knownId)) << line.toStdString();
}

TEST_F(ReferenceServiceTest, PushSendsFramesToEveryDisplayAsTheyAre)
{
  auto first = connectDisplay(*service, knownId);
  auto second = connectDisplay(*service, TestDisplayClient::newDeviceId());

  const QString frame = QStringLiteral(R"({"type":"request","data":"{\"action\":\"refresh\"}","n":[1, 2]})");
  const auto reply = service->sendOrder(QStringLiteral("push ") + frame);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->last(), QStringLiteral("ok: pushed to 2 display(s)"));
  EXPECT_EQ(first->nextMessage(wait), frame);
  EXPECT_EQ(second->nextMessage(wait), frame);

  // Not JSON: refused, and nothing reaches the displays before the next good push.
  const auto refused = service->sendOrder(QStringLiteral("push {\"unfinished\":"));
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(refused->last().startsWith(QStringLiteral("error")));
  ASSERT_TRUE(service->sendOrder(QStringLiteral("push-raw .")).has_value());
  EXPECT_EQ(first->nextMessage(wait), QStringLiteral("."));
  EXPECT_EQ(second->nextMessage(wait), QStringLiteral("."));
}

TEST_F(ReferenceServiceTest, DropEndsConnectionsWithoutAClose)
{
  auto client = connectDisplay(*service, knownId);
  const auto reply = service->sendOrder(QStringLiteral("drop"));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->last(), QStringLiteral("ok: dropped 1 connection(s)"));
  ASSERT_TRUE(client->waitDisconnected(wait));
  EXPECT_EQ(client->socketErrors(), QList{QAbstractSocket::RemoteHostClosedError}) << "the line broke, no close came";
  EXPECT_TRUE(service->waitForLogLine(
      QStringLiteral("display ") + knownId.left(8) + QStringLiteral("... disconnected (connection lost"), wait));

  // The display may come straight back.
  auto again = connectDisplay(*service, knownId);
  EXPECT_EQ(recordOf(*again, knownId).value("guid", ""), knownId.toStdString());
}

TEST_F(ReferenceServiceTest, StallHoldsEverythingTheDisplaySendsUntilUnstall)
{
  auto client = connectDisplay(*service, knownId);
  QSignalSpy pongs(&client->socket(), &QWebSocket::pong);
  client->socket().ping("before");
  ASSERT_TRUE(pongs.wait(int(std::chrono::milliseconds(wait).count())));

  ASSERT_TRUE(service->sendOrder(QStringLiteral("stall")).has_value());
  pongs.clear();
  client->socket().ping("during");
  QString requestId;
  EXPECT_FALSE(client->getByGuid(knownId, &requestId, 500ms).has_value()) << "a stalled service answers nothing";
  EXPECT_TRUE(pongs.isEmpty()) << "a stalled service answers no ping";
  EXPECT_TRUE(client->isConnected());

  // What was held back arrives in order once the relay flows again.
  ASSERT_TRUE(service->sendOrder(QStringLiteral("unstall")).has_value());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pongs.isEmpty(); }, 5000));
  EXPECT_EQ(pongs.first().at(1).toByteArray(), QByteArray("during"));
  const auto late = client->nextMessage(wait);
  ASSERT_TRUE(late.has_value());
  EXPECT_EQ(ordered_json::parse(late->toStdString()).value("requestGUID", ""), requestId.toStdString());
}

TEST_F(ReferenceServiceTest, LogsBadFramesAndKeepsServing)
{
  auto client = connectDisplay(*service, knownId);
  struct Case {
    const char* frame;
    const char* logged;
  };
  const std::vector<Case> cases{
      {"not json at all", "bad frame from"},
      {"[1,2,3]", "not a JSON object but array"},
      {R"({"type":"request","data":"{}"})", "no \"requestGUID\""},
      {R"({"type":"request","requestGUID":"r1","data":{"action":"getByGuid"}})", "\"data\" must be a JSON text"},
      {R"({"type":"request","requestGUID":"r2","data":"{broken"})", "\"data\" is not valid JSON"},
      {R"({"type":"something else"})", "ignored frame of type \"something else\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    const qsizetype mark = service->log().mark();
    client->socket().sendTextMessage(QString::fromUtf8(c.frame));
    EXPECT_TRUE(service->waitForLogLine(QString::fromUtf8(c.logged), wait, mark));
  }

  // A request the service cannot serve gets an answer of null, so the display never hangs.
  struct Unanswerable {
    const char* what;
    ordered_json inner;
    const char* logged;
  };
  const std::vector<Unanswerable> unanswerable{
      {"an unknown action", {{"action", "makeCoffee"}, {"object", "display"}}, "unknown request action \"makeCoffee\""},
      {"getByGuid without a guid", {{"action", "getByGuid"}, {"object", "display"}, {"data", "{}"}}, "no \"guid\""},
  };
  for (const Unanswerable& u : unanswerable) {
    SCOPED_TRACE(u.what);
    const qsizetype mark = service->log().mark();
    const QString requestId = client->sendRequest(u.inner);
    const auto text = client->nextMessage(wait);
    ASSERT_TRUE(text.has_value());
    const ordered_json response = ordered_json::parse(text->toStdString());
    EXPECT_EQ(response.value("requestGUID", ""), requestId.toStdString());
    ASSERT_TRUE(response.contains("data"));
    EXPECT_TRUE(response.at("data").is_null());
    EXPECT_TRUE(service->waitForLogLine(QString::fromUtf8(u.logged), wait, mark));
  }

  EXPECT_GE(recordOf(*client, knownId).value("user_id", 0), 1);
  EXPECT_TRUE(client->isConnected());
}

TEST(ReferenceServiceControl, TakesOrdersOnItsControlSocket)
{
  const QString name = QStringLiteral("nestbay-test-") + QUuid::createUuid().toString(QUuid::Id128);
  ReferenceService service({.controlSocket = name});
  ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();
  const QString guid = TestDisplayClient::newDeviceId();
  auto client = connectDisplay(service, guid);

  QLocalSocket control;
  control.connectToServer(name);
  ASSERT_TRUE(control.waitForConnected(5000));
  auto ask = [&](const QByteArray& order) {
    control.write(order + '\n');
    QStringList reply;
    const bool ended = QTest::qWaitFor([&] {
      while (control.canReadLine())
        reply << QString::fromUtf8(control.readLine()).trimmed();
      return !reply.isEmpty() && (reply.last().startsWith(QStringLiteral("ok")) ||
                                  reply.last().startsWith(QStringLiteral("error")));
    }, 5000);
    EXPECT_TRUE(ended) << "no reply to " << order.toStdString();
    return reply;
  };

  const QStringList status = ask("status");
  ASSERT_EQ(status.size(), 2);
  EXPECT_EQ(status.at(0), QStringLiteral("display %1... number 101 unknown").arg(guid.left(8)));
  EXPECT_EQ(status.at(1), QStringLiteral("ok: 1 display(s), 1 tcp connection(s), flowing"));

  const QStringList unknown = ask("make-tea now");
  ASSERT_FALSE(unknown.isEmpty());
  EXPECT_TRUE(unknown.last().startsWith(QStringLiteral("error")));
  EXPECT_TRUE(service.waitForLogLine(QStringLiteral("unknown order: make-tea now"), 5s));

  EXPECT_EQ(ask("push-raw hello there").last(), QStringLiteral("ok: pushed to 1 display(s)"));
  EXPECT_EQ(client->nextMessage(5s), QStringLiteral("hello there"));

  EXPECT_EQ(ask("quit").last(), QStringLiteral("ok: quitting"));
  EXPECT_EQ(service.stop(), 0);
}

TEST(ReferenceServiceStart, RefusesAnIdThatIsNoDeviceId)
{
  ReferenceService service({.knownDevices = {QStringLiteral("NOT-A-DEVICE-ID")}}, 5s);
  EXPECT_FALSE(service.isRunning());
  EXPECT_TRUE(service.log().waitFor(QStringLiteral("--known-device needs a lower-case version-4 UUID"), 5s));
}

}  // namespace
