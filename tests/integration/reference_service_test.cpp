// The reference service as the display meets it: real TLS on loopback, trusting only the test
// authority, and the operator's orders that tests use to make the line misbehave.

#include "line_stream.h"
#include "loopback_tls_server.h"
#include "reference_service.h"
#include "test_display_client.h"

#include <QDateTime>
#include <QDir>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <algorithm>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using nestbay::testing::ClosedLoopbackPort;
using nestbay::testing::LineStream;
using nestbay::testing::ReferenceService;
using nlohmann::ordered_json;

namespace {

// The time limit for one step of a test, handed to the calls that wait for a message, a connection
// or a log line. Qt calls that want an int of milliseconds need it converted first: 5 s becomes
// 5000.
constexpr auto wait = 5s;

// Returns the keys in the order they stand in the text, since ordered_json keeps insertion order.
// Comparing the result with a vector therefore checks the wire order as well as which keys are
// there. An array would give its indexes "0", "1" and so on as keys, and null gives an empty
// vector.
std::vector<std::string> keysOf(const ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items())
    keys.push_back(item.key());
  return keys;
}

// A connected client that has had its greeting.
std::unique_ptr<TestDisplayClient> connectDisplay(quint16 port, const QString& guid) {
  // The checks in here are EXPECT and not ASSERT because gtest's ASSERT macros return without a
  // value and so need a void function. A client that failed to connect is still returned, and the
  // test goes on with the failure recorded.
  auto client = std::make_unique<TestDisplayClient>(port, TestDisplayClient::displayHeaders(guid));
  EXPECT_TRUE(client->waitConnected(wait)) << client->socket().errorString().toStdString();
  EXPECT_TRUE(client->sslErrors().isEmpty());
  // Takes the greeting off the client's queue. Left there, it would be what the next nextFrame()
  // reads, and "Connected" is no JSON.
  EXPECT_EQ(client->nextMessage(wait), QStringLiteral("Connected"));
  return client;
}

std::unique_ptr<TestDisplayClient> connectDisplay(const ReferenceService& service, const QString& guid) {
  return connectDisplay(service.port(), guid);
}

// The next message, which must be a JSON object; null (and a failure) otherwise.
ordered_json nextFrame(TestDisplayClient& client) {
  // Reads exactly one message, whatever it is. A push that came before the expected answer is
  // returned in its place, so a test has to read the pushes it caused before it asks for something
  // else.
  const auto text = client.nextMessage(wait);
  if (!text) {
    ADD_FAILURE() << "no message within " << std::chrono::milliseconds(wait).count() << " ms";
    return nullptr;
  }
  // The last argument turns exceptions off: text that is no JSON becomes a discarded value, for
  // which is_object() is false. Broken text, arrays and plain numbers thus all end in the one
  // failure branch below.
  const ordered_json frame = ordered_json::parse(text->toStdString(), nullptr, false);
  if (!frame.is_object()) {
    ADD_FAILURE() << "not a JSON object: " << text->toStdString();
    return nullptr;
  }
  return frame;
}

// The record of `guid` as the service answers it right now.
ordered_json recordOf(TestDisplayClient& client, const QString& guid) {
  // When a household display asks for its own record, the service sends the board right after the
  // answer. That save_widgets frame stays queued on `client`, so a test that goes on asking over
  // the same connection reads it with nextFrame() first.
  QString requestId;
  const auto response = client.getByGuid(guid, &requestId, wait);
  if (!response) {
    ADD_FAILURE() << "no response to getByGuid";
    return {};
  }
  // The service has to echo the request's id. The empty default makes a missing key a failed
  // comparison, where at() would throw.
  EXPECT_EQ(response->value("requestGUID", ""), requestId.toStdString());
  return response->value("data", ordered_json());
}

// gtest builds a new fixture object for each TEST_F, so the tests share neither a service nor a
// known device, and what one test does to its board or its records cannot reach another.
class ReferenceServiceTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test's body, so the tests below can use the
  // service without asking again whether it started.
  void SetUp() override { ASSERT_TRUE(service->isRunning()) << service->errorString().toStdString(); }

  // Has to stay declared before `service`: members are initialised in the order of their
  // declaration, and the service's options take this id as the one device known from the start.
  const QString knownId = TestDisplayClient::newDeviceId();
  std::unique_ptr<ReferenceService> service =
      std::make_unique<ReferenceService>(ReferenceService::Options{.knownDevices = {knownId}});
};

// Both a known and an unseen device get a full record of the same shape. What tells them apart is
// "user_id", 0 for a device that belongs to nobody and at least 1 for one of the household.
TEST_F(ReferenceServiceTest, AnswersGetByGuidWithTheDisplayRecordInWireForm) {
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
    // Serialises the parsed answer again without indentation and compares it with the text as
    // received. A space after a comma or a colon in the service's answer would make the two
    // differ.
    EXPECT_EQ(client->lastMessage(), QString::fromStdString(response->dump())) << "compact, as the wire form is";
    EXPECT_EQ(keysOf(*response), (std::vector<std::string>{"type", "requestGUID", "data"}));
    EXPECT_EQ(response->at("type"), "response");
    EXPECT_EQ(response->at("requestGUID"), requestId.toStdString());

    const ordered_json& record = response->at("data");
    ASSERT_TRUE(record.is_object()) << "data must be a JSON value, got " << record.type_name();
    EXPECT_EQ(keysOf(record), (std::vector<std::string>{
                                  "id", "guid", "name", "show_title", "font_size_title", "show_time_date",
                                  "is_doing_random_bg_color", "background_color", "night_mode_enabled",
                                  "night_mode_start", "night_mode_stop", "user_id", "text_color", "time_date_format",
                                  "last_updated", "last_updated_user_id", "is_deleted", "created_on"}));
    EXPECT_TRUE(record.at("id").is_number_integer());
    EXPECT_EQ(record.at("guid"), c.guid.toStdString());
    EXPECT_EQ(record.at("show_title"), 1);
    // In the display record the size is a text. A widget's key of the same name holds a
    // floating-point number instead, which the board test below checks.
    EXPECT_EQ(record.at("font_size_title"), "1.0");
    EXPECT_EQ(record.at("is_doing_random_bg_color"), 0);
    ASSERT_TRUE(record.at("background_color").is_string());
    bool isNumber = false;
    // The colour travels as a decimal text. For example "4294901760" is 0xFFFF0000: it fits in 32
    // bits, and shifted right by 24 it leaves 0xFF, the full alpha. toULongLong gives 0 for text
    // that is no number, so isNumber is checked as well.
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

// The number in "id" belongs to the device and not to the connection. It has to differ between
// devices, outlast a reconnect and stay the same when the device joins the household; only
// "user_id" changes then.
TEST_F(ReferenceServiceTest, DisplayNumbersLastTheRunAndKnowMakesADeviceTheHouseholds) {
  const QString first = TestDisplayClient::newDeviceId();
  const QString second = TestDisplayClient::newDeviceId();
  auto client = connectDisplay(*service, first);
  const ordered_json before = recordOf(*client, first);
  const ordered_json other = recordOf(*client, second);
  // Both sides fall back to the same -1, so two records without an "id" compare equal and fail
  // here.
  EXPECT_NE(before.value("id", -1), other.value("id", -1));
  EXPECT_NE(before.value("id", -1), recordOf(*client, knownId).value("id", -1));
  EXPECT_EQ(before.value("user_id", -1), 0);

  // An order's reply may have several lines; the last one is the verdict, beginning with "ok" or
  // "error". The optional is empty when no reply came, hence the ASSERT before last() is used.
  const auto reply = service->sendOrder(QStringLiteral("know ") + first);
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->last().startsWith(QStringLiteral("ok"))) << reply->join(QLatin1Char('\n')).toStdString();

  // Seen again over a new connection: the same number, now with the household's user.
  client.reset();
  auto again = connectDisplay(*service, first);
  const ordered_json after = recordOf(*again, first);
  // The defaults differ on purpose, -2 against -1: were "id" missing from both records, equal
  // defaults would let this comparison pass.
  EXPECT_EQ(after.value("id", -2), before.value("id", -1));
  EXPECT_GE(after.value("user_id", 0), 1);
  EXPECT_EQ(nextFrame(*again).value("action", ""), "save_widgets") << "now a household display, it gets the board";
  // Making the first device known must leave the second one a stranger.
  EXPECT_EQ(recordOf(*again, second).value("user_id", -1), 0);

  const auto refused = service->sendOrder(QStringLiteral("know not-a-uuid"));
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(refused->last().startsWith(QStringLiteral("error")));
}

// The refusal comes after the WebSocket handshake, as a close frame with the policy code. The
// client therefore sees an orderly end with no socket error, unlike after a "drop" order, where
// the line just breaks.
TEST_F(ReferenceServiceTest, ClosesConnectionsThatFailTheHeaderCheck) {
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
    // Taken before the client connects, so that the log search at the end of the loop sees only
    // this case's lines. Without the mark the "refused connection" of an earlier case would
    // satisfy it.
    const qsizetype mark = service->log().mark();
    TestDisplayClient client(service->port(), c.headers);
    ASSERT_TRUE(client.waitDisconnected(wait));
    EXPECT_EQ(client.socket().closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_TRUE(client.socketErrors().isEmpty()) << "a refusal is a proper WebSocket close";
    // No waiting is needed: the connection has already ended, so a greeting would have arrived by
    // now.
    EXPECT_FALSE(client.nextMessage(0ms).has_value()) << "a refused connection is not greeted";
    EXPECT_TRUE(service->waitForLogLine(QStringLiteral("refused connection"), wait, mark));
  }
  // Refusals leave the service serving.
  connectDisplay(*service, TestDisplayClient::newDeviceId());
}

// The order of the two headers is no ground for refusal, only for a note in the log. The first
// half connects in the wrong order and expects the note; the second connects in the display's
// order and expects none.
TEST_F(ReferenceServiceTest, AcceptsHeadersInTheWrongOrderButNotesIt) {
  TestDisplayClient client(service->port(), {{"Nestbay-Guid", knownId.toUtf8()}, {"Nestbay-Device", "display"}});
  ASSERT_TRUE(client.waitConnected(wait));
  EXPECT_EQ(client.nextMessage(wait), QStringLiteral("Connected"));
  EXPECT_TRUE(service->waitForLogLine(
      QStringLiteral("headers: Nestbay-Guid: ") + knownId.left(8) + QStringLiteral("..., Nestbay-Device: display"),
      wait));
  EXPECT_TRUE(service->waitForLogLine(QStringLiteral("note: Nestbay-Guid came before Nestbay-Device"), wait));

  // The display's own order draws no note.
  const qsizetype mark = service->log().mark();
  auto inOrder = connectDisplay(*service, knownId);
  // To show that a line is absent the test needs a point up to which it looks. The status order
  // goes out after the new connection was greeted, and the search, which gives -1 when nothing
  // matches, runs once the order has been dealt with.
  service->sendOrder(QStringLiteral("status"));
  EXPECT_EQ(service->log().indexOf([](const QString& l) { return l.contains(QStringLiteral("came before")); }, mark),
            -1);
}

// The log names a device by the first 8 characters of its id and three dots. Lines with "<- " hold
// what the display sent and lines with "-> " what the service sent. The last loop goes over the
// whole log for the full id, which also stands inside the getByGuid request and its answer.
TEST_F(ReferenceServiceTest, LogsHeadersAndFramesWithoutWholeDeviceIds) {
  auto client = connectDisplay(*service, knownId);
  recordOf(*client, knownId);
  const QString tag = knownId.left(8) + QStringLiteral("...");
  EXPECT_TRUE(service->waitForLogLine(QStringLiteral("Nestbay-Device: display, Nestbay-Guid: ") + tag, wait));
  EXPECT_TRUE(service->waitForLogLine(QStringLiteral("-> ") + tag + QStringLiteral(": Connected"), wait));
  EXPECT_TRUE(service->waitForLogLine(
      [&](const QString& line) { return line.startsWith(QStringLiteral("<- ") + tag + QStringLiteral(": {")); }, wait));
  EXPECT_TRUE(service->waitForLogLine(
      [&](const QString& line) {
        return line.startsWith(QStringLiteral("-> ") + tag + QStringLiteral(": {\"type\":\"response\""));
      },
      wait));
  service->sendOrder(QStringLiteral("status"));
  for (const QString& line : service->logLines())
    EXPECT_FALSE(line.contains(knownId)) << line.toStdString();
}

TEST_F(ReferenceServiceTest, PushSendsFramesToEveryDisplayAsTheyAre) {
  auto first = connectDisplay(*service, knownId);
  auto second = connectDisplay(*service, TestDisplayClient::newDeviceId());

  // The frame is written unevenly by intention: "[1, 2]" has a space that a JSON library's compact
  // output would drop, and "data" holds escaped quotes. Finding the identical text at the clients
  // shows that the service forwards it without writing it anew.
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
  // The raw dot serves as a marker. Messages keep their order, so had the refused push reached a
  // display, that text would be read here instead of the dot.
  EXPECT_EQ(first->nextMessage(wait), QStringLiteral("."));
  EXPECT_EQ(second->nextMessage(wait), QStringLiteral("."));
}

TEST_F(ReferenceServiceTest, DropEndsConnectionsWithoutAClose) {
  auto client = connectDisplay(*service, knownId);
  const auto reply = service->sendOrder(QStringLiteral("drop"));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->last(), QStringLiteral("ok: dropped 1 connection(s)"));
  ASSERT_TRUE(client->waitDisconnected(wait));
  // The list must hold exactly this one error. A proper close, as in the header check above,
  // leaves it empty, so this is what distinguishes a broken line from a refusal.
  EXPECT_EQ(client->socketErrors(), QList{QAbstractSocket::RemoteHostClosedError}) << "the line broke, no close came";
  EXPECT_TRUE(service->waitForLogLine(
      QStringLiteral("display ") + knownId.left(8) + QStringLiteral("... disconnected (connection lost"), wait));

  // The display may come straight back.
  auto again = connectDisplay(*service, knownId);
  EXPECT_EQ(recordOf(*again, knownId).value("guid", ""), knownId.toStdString());
}

TEST_F(ReferenceServiceTest, StallHoldsEverythingTheDisplaySendsUntilUnstall) {
  auto client = connectDisplay(*service, knownId);
  QSignalSpy pongs(&client->socket(), &QWebSocket::pong);
  // One ping is answered before the stall, which shows that pongs do arrive on this connection.
  // Without it the empty spy further down could also mean that they never do.
  client->socket().ping("before");
  ASSERT_TRUE(pongs.wait(int(std::chrono::milliseconds(wait).count())));

  ASSERT_TRUE(service->sendOrder(QStringLiteral("stall")).has_value());
  // Forgets the pong to "before", so that whatever the spy holds from here on answers the ping
  // sent during the stall.
  pongs.clear();
  client->socket().ping("during");
  QString requestId;
  // This call fails by running out of its 500 ms, and that time is also the chance the pong gets
  // to arrive before the spy is checked. The request's id is filled in although no answer came,
  // and it is needed at the end to recognise the late one.
  EXPECT_FALSE(client->getByGuid(knownId, &requestId, 500ms).has_value()) << "a stalled service answers nothing";
  EXPECT_TRUE(pongs.isEmpty()) << "a stalled service answers no ping";
  EXPECT_TRUE(client->isConnected());

  // What was held back arrives in order once the relay flows again.
  ASSERT_TRUE(service->sendOrder(QStringLiteral("unstall")).has_value());
  // Asks whether the spy holds anything, where pongs.wait() would wait for a further signal: the
  // pong may already have come in while the unstall order was awaiting its reply, and a second one
  // never follows.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pongs.isEmpty(); }, 5000));
  // The pong signal carries the elapsed time first and the payload second, hence index 1.
  EXPECT_EQ(pongs.first().at(1).toByteArray(), QByteArray("during"));
  const auto late = client->nextMessage(wait);
  ASSERT_TRUE(late.has_value());
  EXPECT_EQ(ordered_json::parse(late->toStdString()).value("requestGUID", ""), requestId.toStdString());
}

// All the frames go over one connection, one after another. Each case thus also shows that the
// service still reads after the bad frame before it. The first group only has to be logged; the
// second group are well-formed requests, which must be answered as well.
TEST_F(ReferenceServiceTest, LogsBadFramesAndKeepsServing) {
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
  // The nested braces follow nlohmann's rule: a list made up only of pairs that begin with a text
  // becomes an object, anything else an array. So {{"id", "101"}} is an object with one key, while
  // {4, "9"} is an array holding a number and a text.
  const std::vector<Unanswerable> unanswerable{
      {"an unknown action", {{"action", "makeCoffee"}, {"object", "display"}}, "unknown request action \"makeCoffee\""},
      {"getByGuid without a guid", {{"action", "getByGuid"}, {"object", "display"}, {"data", "{}"}}, "no \"guid\""},
      {"getCodeStep1 with its data as a JSON text",
       {{"action", "getCodeStep1"}, {"object", "display"}, {"data", R"({"id":"101","current_code":""})"}},
       "\"data\" must be an object, got string"},
      {"getCodeStep1 without current_code",
       {{"action", "getCodeStep1"}, {"object", "display"}, {"data", {{"id", "101"}}}},
       "no \"current_code\""},
      {"validateListAccess with a list id as text",
       {{"action", "validateListAccess"}, {"object", "client"}, {"lists", {4, "9"}}, {"user_id", 7}},
       "\"lists\" must hold integer list ids, got \"9\""},
      {"validateListAccess without a user",
       {{"action", "validateListAccess"}, {"object", "client"}, {"lists", ordered_json::array()}},
       "no \"user_id\""},
  };
  for (const Unanswerable& u : unanswerable) {
    SCOPED_TRACE(u.what);
    const qsizetype mark = service->log().mark();
    const QString requestId = client->sendRequest(u.inner);
    const auto text = client->nextMessage(wait);
    ASSERT_TRUE(text.has_value());
    const ordered_json response = ordered_json::parse(text->toStdString());
    EXPECT_EQ(response.value("requestGUID", ""), requestId.toStdString());
    // Presence is checked apart from the value, since an answer that lacks "data" and one whose
    // "data" is null are different things, and the display is owed the second.
    ASSERT_TRUE(response.contains("data"));
    EXPECT_TRUE(response.at("data").is_null());
    EXPECT_TRUE(service->waitForLogLine(QString::fromUtf8(u.logged), wait, mark));
  }

  EXPECT_GE(recordOf(*client, knownId).value("user_id", 0), 1);
  EXPECT_TRUE(client->isConnected());
}

TEST(ReferenceServiceControl, TakesOrdersOnItsControlSocket) {
  // A random name keeps test runs on the same machine from meeting on one socket. Id128 writes the
  // UUID as 32 hexadecimal digits without braces or dashes.
  const QString name = QStringLiteral("nestbay-test-") + QUuid::createUuid().toString(QUuid::Id128);
  ReferenceService service({.controlSocket = name});
  ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();
  const QString guid = TestDisplayClient::newDeviceId();
  auto client = connectDisplay(service, guid);

  QLocalSocket control;
  control.connectToServer(name);
  ASSERT_TRUE(control.waitForConnected(5000));
  // Sends one order and collects its reply up to the verdict line. Orders may put detail lines
  // before it: "status" answers with one line for its display and then "ok: ...", which makes 2.
  auto ask = [&](const QByteArray& order) {
    control.write(order + '\n');
    QStringList reply;
    const bool ended = QTest::qWaitFor(
        [&] {
          // The condition is run again and again while events are processed, so lines add up in
          // `reply` across the calls. canReadLine() holds back a line that has only partly
          // arrived.
          while (control.canReadLine())
            reply << QString::fromUtf8(control.readLine()).trimmed();
          return !reply.isEmpty() &&
                 (reply.last().startsWith(QStringLiteral("ok")) || reply.last().startsWith(QStringLiteral("error")));
        },
        5000);
    EXPECT_TRUE(ended) << "no reply to " << order.toStdString();
    return reply;
  };

  const QStringList status = ask("status");
  ASSERT_EQ(status.size(), 2);
  // The only device this service has met carries number 101, and is "unknown" because no known
  // device was given in the options.
  EXPECT_EQ(status.at(0), QStringLiteral("display %1... number 101 unknown").arg(guid.left(8)));
  EXPECT_EQ(status.at(1), QStringLiteral("ok: 1 display(s), 1 tcp connection(s), flowing"));

  const QStringList unknown = ask("make-tea now");
  ASSERT_FALSE(unknown.isEmpty());
  EXPECT_TRUE(unknown.last().startsWith(QStringLiteral("error")));
  EXPECT_TRUE(service.waitForLogLine(QStringLiteral("unknown order: make-tea now"), 5s));

  EXPECT_EQ(ask("push-raw hello there").last(), QStringLiteral("ok: pushed to 1 display(s)"));
  EXPECT_EQ(client->nextMessage(5s), QStringLiteral("hello there"));

  EXPECT_EQ(ask("quit").last(), QStringLiteral("ok: quitting"));
  // The service has already been told to quit over the socket; stop() must still report 0 for it.
  EXPECT_EQ(service.stop(), 0);
}

// A malformed id is refused at the start and not when a display connects: the service does not
// stay up, and its log gives the reason.
TEST(ReferenceServiceStart, RefusesAnIdThatIsNoDeviceId) {
  ReferenceService service({.knownDevices = {QStringLiteral("NOT-A-DEVICE-ID")}}, 5s);
  EXPECT_FALSE(service.isRunning());
  EXPECT_TRUE(service.log().waitFor(QStringLiteral("--known-device needs a lower-case version-4 UUID"), 5s));
}

// ---------------------------------------------------------------------------------------------
// Pairing and the household's board.

const std::vector<std::string> widgetKeys{
    "id",         "guid",       "width",     "height",          "pos_top",        "pos_left",
    "type",       "sub_type",   "data",      "font_size_title", "font_size_body", "color",
    "min_width",  "min_height", "max_width", "max_height",      "last_updated",   "last_updated_user_id",
    "is_deleted", "created_on"};

QDateTime nowUtc() { return QDateTime::currentDateTimeUtc(); }

// "YYYY-MM-DD HH:MM:SS" read as UTC; invalid for anything else.
QDateTime utcFromText(const ordered_json& text) {
  // Gives a default QDateTime, which is invalid, for a missing field as well, so callers only need
  // isValid(). The service's text names no time zone. Qt::UTC has to be given, because QDateTime
  // would otherwise take the text as local time and shift it by the machine's offset against
  // nowUtc().
  if (!text.is_string())
    return {};
  const QStringList parts = QString::fromStdString(text.get<std::string>()).split(QLatin1Char(' '));
  if (parts.size() != 2)
    return {};
  return QDateTime(QDate::fromString(parts[0], QStringLiteral("yyyy-MM-dd")),
                   QTime::fromString(parts[1], QStringLiteral("HH:mm:ss")), Qt::UTC);
}

// A code a person can read off the wall and type: capitals and digits, none of 0 O 1 I L.
void expectReadableCode(const ordered_json& code, qsizetype length) {
  // An ASSERT leaves only this helper; the calling test goes on with the failure recorded.
  ASSERT_TRUE(code.is_string()) << code.dump();
  const QString text = QString::fromStdString(code.get<std::string>());
  // arg() puts the length between the braces, so 6 gives ^[A-Z0-9]{6}$. The anchors make the whole
  // text count. The characters that are easily confused are within these ranges, so they need the
  // second check.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z0-9]{%1}$").arg(length)).match(text).hasMatch()) << code.dump();
  EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[0O1IL]")))) << code.dump();
}

ordered_json parseText(const ordered_json& text) {
  // Several fields carry JSON inside a text, the board's "widgets" and a widget's "data" among
  // them. A field that is no text gives null and a broken text gives a discarded value; neither
  // passes the is_object() or is_array() check the callers make.
  return text.is_string() ? ordered_json::parse(text.get<std::string>(), nullptr, false) : ordered_json();
}

// The "data" of the response to a request built from `inner`.
ordered_json ask(TestDisplayClient& client, const ordered_json& inner) {
  // The answer is taken to be the next message on the connection, so pushes must have been read
  // before. A null result can mean that no usable frame came, in which case nextFrame() has
  // already recorded a failure, or that the service really answered null.
  const QString requestId = client.sendRequest(inner);
  const ordered_json response = nextFrame(client);
  if (!response.is_object())
    return {};
  EXPECT_EQ(response.value("requestGUID", ""), requestId.toStdString());
  return response.value("data", ordered_json());
}

// As the registration screen asks: here "data" is an object, not a JSON text.
ordered_json askForCode(TestDisplayClient& client, const std::string& displayId, const std::string& currentCode) {
  // `currentCode` is the code the display has been showing, and is empty on the first request. The
  // key must be there even then: a request without "current_code" is answered with null.
  return ask(client, {{"action", "getCodeStep1"},
                      {"object", "display"},
                      {"data", {{"id", displayId}, {"current_code", currentCode}}},
                      {"type", "request"},
                      {"returnPath", "displayWS"}});
}

// The answer is an array of [list id, code] pairs in the order asked, where code 0 means that the
// user may not see the list.
ordered_json askListAccess(TestDisplayClient& client, const ordered_json& lists, std::int64_t userId) {
  return ask(client, {{"action", "validateListAccess"}, {"object", "client"}, {"lists", lists}, {"user_id", userId}});
}

// Turns the record's number into a text, the form in which getCodeStep1 wants its "id". It asks
// for the whole record, so for a household display's own id a board push would follow.
std::string displayIdOf(TestDisplayClient& client, const QString& guid) {
  return std::to_string(recordOf(client, guid).value("id", 0));
}

// Nothing reached these clients before now: a text pushed now is the next each of them reads.
void expectNothingPending(ReferenceService& service, const std::vector<TestDisplayClient*>& clients) {
  // Static, so the marker differs from call to call: one left unread by an earlier call cannot
  // pass for this one. The push goes to all connected displays, so a client that is not in
  // `clients` keeps the marker in its queue.
  static int count = 0;
  const QString marker = QStringLiteral("marker-%1").arg(++count);
  ASSERT_TRUE(service.sendOrder(QStringLiteral("push-raw ") + marker).has_value());
  for (TestDisplayClient* client : clients)
    EXPECT_EQ(client->nextMessage(wait), marker);
}

QString lastLineOf(const std::optional<QStringList>& reply) {
  return reply && !reply->isEmpty() ? reply->last() : QStringLiteral("(no reply)");
}

// The last line of an order's reply: "ok: ..." or "error: ...".
QString orderResult(ReferenceService& service, const QString& order) {
  return lastLineOf(service.sendOrder(order, wait));
}

QString logOf(const ReferenceService& service) { return service.logLines().join(QLatin1Char('\n')); }

TEST_F(ReferenceServiceTest, GetCodeStep1AnswersAFreshCodeForFiveMinutes) {
  const QString guid = TestDisplayClient::newDeviceId();
  auto client = connectDisplay(*service, guid);
  const std::string displayId = displayIdOf(*client, guid);

  // The service picks the expiry somewhere between the two clock readings, so they bound what it
  // may answer.
  const QDateTime before = nowUtc();
  const ordered_json first = askForCode(*client, displayId, "");
  const QDateTime after = nowUtc();
  ASSERT_TRUE(first.is_object()) << first.dump();
  EXPECT_EQ(keysOf(first), (std::vector<std::string>{"code", "dt_expires"}));
  expectReadableCode(first.at("code"), 6);
  const QDateTime expires = utcFromText(first.at("dt_expires"));
  ASSERT_TRUE(expires.isValid()) << first.dump();
  // The expiry is written in whole seconds, so up to one second may be cut off. A code made at
  // 12:00:00.4 runs until 12:05:00.4 and is sent as 12:05:00, which is more than 299 s after a
  // reading at 12:00:00.4 and no more than 300 s after the later one.
  EXPECT_GT(expires, before.addSecs(299));
  EXPECT_LE(expires, after.addSecs(300));
  const std::string code = first.at("code");
  EXPECT_TRUE(service->waitForLogLine(
      QStringLiteral("pairing: %1... shows step-1 code %2").arg(guid.left(8), QString::fromStdString(code)), wait));

  // The display's count-down ended: it asks again with the code it showed, and only the new
  // code counts from then on.
  const ordered_json second = askForCode(*client, displayId, code);
  ASSERT_TRUE(second.is_object()) << second.dump();
  expectReadableCode(second.at("code"), 6);
  EXPECT_NE(second.at("code"), code);
  EXPECT_TRUE(lastLineOf(service->sendOrder(QStringLiteral("enter-code1 ") + QString::fromStdString(code)))
                  .startsWith(QStringLiteral("error: no display shows step-1 code")));
  // The attempt with the replaced code must be refused without a word to the display, whose new
  // code stays valid.
  expectNothingPending(*service, {client.get()});
}

// Pairing takes two rounds: the app enters the 6-character code on the wall, the display is sent a
// 4-character one, and entering that finishes it. A second display shows a code of its own
// throughout, so that a frame sent to the wrong one would be noticed.
TEST_F(ReferenceServiceTest, TheTwoCodesPairTheDisplayThatShowsThemAndNoOther) {
  const QString pairingId = TestDisplayClient::newDeviceId();
  const QString bystanderId = TestDisplayClient::newDeviceId();
  auto pairing = connectDisplay(*service, pairingId);
  auto bystander = connectDisplay(*service, bystanderId);
  const std::string pairingNumber = displayIdOf(*pairing, pairingId);
  const std::string step1 = askForCode(*pairing, pairingNumber, "").value("code", "");
  const std::string bystanderCode = askForCode(*bystander, displayIdOf(*bystander, bystanderId), "").value("code", "");
  ASSERT_FALSE(step1.empty());
  // A code has to point to a single display; with equal codes the rest of the test would prove
  // nothing.
  ASSERT_NE(step1, bystanderCode);

  // The app enters the first code: that display alone is shown a second one.
  const QDateTime before = nowUtc();
  const auto entered1 = service->sendOrder(QStringLiteral("enter-code1 ") + QString::fromStdString(step1));
  ASSERT_TRUE(lastLineOf(entered1).startsWith(QStringLiteral("ok"))) << lastLineOf(entered1).toStdString();
  const ordered_json showStep2 = nextFrame(*pairing);
  EXPECT_EQ(keysOf(showStep2), (std::vector<std::string>{"type", "action", "data"}));
  EXPECT_EQ(showStep2.value("type", ""), "command");
  EXPECT_EQ(showStep2.value("action", ""), "showRegisterStep2");
  const ordered_json step2Data = showStep2.value("data", ordered_json());
  ASSERT_TRUE(step2Data.is_object()) << showStep2.dump();
  EXPECT_EQ(keysOf(step2Data), (std::vector<std::string>{"code", "dt_expires"}));
  expectReadableCode(step2Data.at("code"), 4);
  const QDateTime step2Expires = utcFromText(step2Data.at("dt_expires"));
  EXPECT_GT(step2Expires, before.addSecs(299)) << step2Data.dump();
  EXPECT_LE(step2Expires, nowUtc().addSecs(300)) << step2Data.dump();
  // Run after the step-2 frame has been read, so it shows that this was the only frame for the
  // pairing display and that the bystander got none.
  expectNothingPending(*service, {pairing.get(), bystander.get()});

  // Spent codes, codes of the other step and codes nobody shows pair nothing.
  const std::string step2 = step2Data.value("code", "");
  // None of these attempts may use up the step-2 code now on the screen: it still has to pair the
  // display after the loop.
  for (const std::string& order : {"enter-code1 " + step1, "enter-code1 " + step2, "enter-code2 " + bystanderCode,
                                   std::string("enter-code2 ACEF"), std::string("enter-code2")}) {
    SCOPED_TRACE(order);
    EXPECT_TRUE(lastLineOf(service->sendOrder(QString::fromStdString(order))).startsWith(QStringLiteral("error")));
  }
  expectNothingPending(*service, {pairing.get(), bystander.get()});

  // Typed in lower case, as a phone keyboard may.
  const auto entered2 = service->sendOrder(QStringLiteral("enter-code2 ") + QString::fromStdString(step2).toLower());
  ASSERT_TRUE(lastLineOf(entered2).startsWith(QStringLiteral("ok"))) << lastLineOf(entered2).toStdString();
  // Compared as exact text: the command has just the two keys and no "data". The record and the
  // board do not come with it; the display has to ask for its record again.
  EXPECT_EQ(pairing->nextMessage(wait), QStringLiteral(R"({"type":"command","action":"registerSuccess"})"));
  expectNothingPending(*service, {pairing.get(), bystander.get()});
  EXPECT_TRUE(lastLineOf(service->sendOrder(QStringLiteral("enter-code2 ") + QString::fromStdString(step2)))
                  .startsWith(QStringLiteral("error")))
      << "a step-2 code pairs once";

  // The display starts over: its record now has the household's user, and the board follows.
  const ordered_json record = recordOf(*pairing, pairingId);
  EXPECT_GE(record.value("user_id", 0), 1);
  EXPECT_EQ(std::to_string(record.value("id", 0)), pairingNumber) << "it keeps its display number";
  EXPECT_FALSE(record.value("name", "").empty());
  EXPECT_EQ(nextFrame(*pairing).value("action", ""), "save_widgets");
  EXPECT_EQ(recordOf(*bystander, bystanderId).value("user_id", -1), 0);
}

TEST(ReferenceServiceOptions, CodeLifetimeShortensCodesAndAnExpiredCodeIsRefused) {
  ReferenceService service({.extraArguments = {QStringLiteral("--code-lifetime"), QStringLiteral("3")}});
  // The port is 0 for a service that did not come up, and the log printed with the failure then
  // says why.
  ASSERT_NE(service.port(), 0) << logOf(service).toStdString();
  const QString guid = TestDisplayClient::newDeviceId();
  auto client = connectDisplay(service.port(), guid);
  const std::string displayId = displayIdOf(*client, guid);

  const QDateTime before = nowUtc();
  const ordered_json first = askForCode(*client, displayId, "");
  const QDateTime after = nowUtc();
  const QDateTime expires = utcFromText(first.value("dt_expires", ordered_json()));
  ASSERT_TRUE(expires.isValid()) << first.dump();
  // The same bounds as for the normal five minutes, scaled to 3 s: one second is allowed for the
  // fraction that the written time leaves out.
  EXPECT_GT(expires, before.addSecs(2));
  EXPECT_LE(expires, after.addSecs(3));

  // Entered after the display's count-down ended: refused, and the display is sent nothing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return nowUtc() >= expires; }, 10000));
  const std::string code = first.value("code", "");
  EXPECT_TRUE(orderResult(service, QStringLiteral("enter-code1 ") + QString::fromStdString(code))
                  .contains(QStringLiteral("has expired")));
  // The pushed text is a marker: had the refused code sent the display anything, that would be
  // read on the next line in its place.
  EXPECT_TRUE(orderResult(service, QStringLiteral("push-raw after-expiry")).startsWith(QStringLiteral("ok")));
  EXPECT_EQ(client->nextMessage(wait), QStringLiteral("after-expiry"));

  // The display asks again, as it does when a count-down ends, and the new code holds.
  const std::string fresh = askForCode(*client, displayId, code).value("code", "");
  ASSERT_FALSE(fresh.empty());
  EXPECT_TRUE(orderResult(service, QStringLiteral("enter-code1 ") + QString::fromStdString(fresh))
                  .startsWith(QStringLiteral("ok")));
  EXPECT_EQ(nextFrame(*client).value("action", ""), "showRegisterStep2");
}

TEST(ReferenceServiceOptions, RefusesACodeLifetimeThatIsNoNumberOfSeconds) {
  for (const char* lifetime : {"0", "soon", "-5"}) {
    SCOPED_TRACE(lifetime);
    ReferenceService service({.extraArguments = {QStringLiteral("--code-lifetime"), QString::fromLatin1(lifetime)}});
    // Zero, a word and a negative number all stop the service from starting, so it never gets a
    // port; the reason is found in its log.
    EXPECT_EQ(service.port(), 0);
    EXPECT_TRUE(logOf(service).contains(QStringLiteral("--code-lifetime needs a number of seconds")))
        << logOf(service).toStdString();
  }
}

TEST(ReferenceServiceOptions, ListensOnTheBoundSocketItIsHanded) {
  // Declared before the service and so destroyed after it, which keeps the descriptor open for as
  // long as the service may need it.
  const ClosedLoopbackPort held;
  ASSERT_NE(held.port(), 0);
  ReferenceService service({.listenSocket = held.socketDescriptor()});
  ASSERT_EQ(service.port(), held.port()) << logOf(service).toStdString();
  // A greeted client shows that the handed socket really accepts connections, beyond the port
  // number merely being the same.
  connectDisplay(service.port(), TestDisplayClient::newDeviceId());

  for (const char* descriptor : {"soon", "-1"}) {
    SCOPED_TRACE(descriptor);
    ReferenceService refused({.extraArguments = {QStringLiteral("--listen-fd"), QString::fromLatin1(descriptor)}});
    EXPECT_EQ(refused.port(), 0);
    EXPECT_TRUE(logOf(refused).contains(QStringLiteral("--listen-fd needs"))) << logOf(refused).toStdString();
  }
}

TEST_F(ReferenceServiceTest, AHouseholdDisplayIsSentTheBoardRightAfterItsRecord) {
  auto client = connectDisplay(*service, knownId);
  const ordered_json record = recordOf(*client, knownId);
  // The test sends nothing between the record and this frame: asking for the record is what brings
  // the board.
  const ordered_json push = nextFrame(*client);
  EXPECT_EQ(keysOf(push), (std::vector<std::string>{"type", "action", "userId", "return_device_id", "widgets"}));
  EXPECT_EQ(push.value("type", ""), "command");
  EXPECT_EQ(push.value("action", ""), "save_widgets");
  EXPECT_EQ(push.value("userId", ordered_json()), record.at("user_id"));
  EXPECT_TRUE(push.value("return_device_id", ordered_json()).is_string());
  ASSERT_TRUE(push.value("widgets", ordered_json()).is_string()) << "the board travels as a JSON text";
  const ordered_json widgets = parseText(push.at("widgets"));
  ASSERT_TRUE(widgets.is_array());
  ASSERT_EQ(widgets.size(), 6u);

  // One record in full: the map form's keys in order, each of its kind.
  const ordered_json& one = widgets.at(0);
  EXPECT_EQ(keysOf(one), widgetKeys);
  for (const char* key : {"id", "width", "height", "pos_top", "pos_left", "min_width", "min_height", "max_width",
                          "max_height", "last_updated_user_id"})
    EXPECT_TRUE(one.at(key).is_number_integer()) << key;
  for (const char* key : {"guid", "type", "sub_type", "data", "color", "last_updated", "created_on"})
    EXPECT_TRUE(one.at(key).is_string()) << key;
  // Written 1.0, not 1: the display refuses an integer font size.
  EXPECT_TRUE(one.at("font_size_title").is_number_float());
  EXPECT_TRUE(one.at("font_size_body").is_number_float());
  EXPECT_TRUE(one.at("is_deleted").is_boolean());
  EXPECT_TRUE(parseText(one.at("data")).is_object()) << one.at("data").dump();

  // The six together: one of each type, distinct ids, palette colours, the 12 x 4 grid filled
  // with no cell covered twice, and a list that two widgets share.
  const std::set<std::string> palette{"Black", "White", "Red", "Purple", "Yellow", "Blue", "Green"};
  std::set<std::string> types;
  std::set<std::int64_t> ids;
  std::map<std::int64_t, int> listUse;
  // Counts how many widgets cover each cell. A widget at column 0, row 2 with size 4 x 2 adds one
  // to columns 0 to 3 of rows 2 and 3. When all 48 counts end at 1 there is neither a gap nor an
  // overlap.
  int cells[4][12] = {};
  for (const ordered_json& widget : widgets) {
    SCOPED_TRACE(widget.dump());
    ASSERT_EQ(keysOf(widget), widgetKeys);
    types.insert(widget.at("type").get<std::string>());
    ids.insert(widget.at("id").get<std::int64_t>());
    EXPECT_TRUE(palette.contains(widget.at("color").get<std::string>()));
    const int left = widget.at("pos_left"), top = widget.at("pos_top"), width = widget.at("width"),
              height = widget.at("height");
    // Has to come before the loop and has to be fatal: the loop writes into an array of fixed
    // size, and a widget reaching past column 12 or row 4 would write outside it.
    ASSERT_TRUE(left >= 0 && top >= 0 && width >= 1 && height >= 1 && left + width <= 12 && top + height <= 4);
    for (int row = top; row < top + height; ++row)
      for (int column = left; column < left + width; ++column)
        ++cells[row][column];
    const ordered_json settings = parseText(widget.at("data"));
    // Not all widgets draw on lists. One without the key is passed over and adds nothing to the
    // count.
    if (settings.contains("lists"))
      for (const auto& list : settings.at("lists"))
        ++listUse[list.get<std::int64_t>()];
  }
  EXPECT_EQ(types, (std::set<std::string>{"bill", "calendar", "jokes", "meals", "weather", "whiteboard"}));
  // A set drops duplicates, so a size of 6 for six widgets means that no id occurs twice.
  EXPECT_EQ(ids.size(), 6u);
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 12; ++column)
      EXPECT_EQ(cells[row][column], 1) << "cell at column " << column << ", row " << row;
  EXPECT_TRUE(std::any_of(listUse.begin(), listUse.end(), [](const auto& use) { return use.second >= 2; }));
}

TEST_F(ReferenceServiceTest, OnlyAHouseholdDisplayAskingForItsOwnRecordIsSentTheBoard) {
  const QString strangerId = TestDisplayClient::newDeviceId();
  auto stranger = connectDisplay(*service, strangerId);
  auto known = connectDisplay(*service, knownId);
  // Two conditions must both hold for a push: the asker belongs to the household, and the record
  // is its own. These three requests break one or both; the test above covers the case where both
  // hold.
  EXPECT_EQ(recordOf(*stranger, strangerId).value("user_id", -1), 0);
  EXPECT_GE(recordOf(*stranger, knownId).value("user_id", 0), 1) << "another's record, asked by a stranger";
  EXPECT_EQ(recordOf(*known, strangerId).value("user_id", -1), 0) << "another's record, asked by a household display";
  expectNothingPending(*service, {stranger.get(), known.get()});
}

TEST(ReferenceServiceOptions, NoBoardPushLeavesTheBoardToTheOperator) {
  const QString guid = TestDisplayClient::newDeviceId();
  ReferenceService service({.knownDevices = {guid}, .extraArguments = {QStringLiteral("--no-board-push")}});
  ASSERT_NE(service.port(), 0) << logOf(service).toStdString();
  auto client = connectDisplay(service.port(), guid);
  EXPECT_GE(recordOf(*client, guid).value("user_id", 0), 1);
  // The marker is pushed after the record was answered, so a board sent of the service's own
  // accord would be read first.
  EXPECT_TRUE(orderResult(service, QStringLiteral("push-raw after-record")).startsWith(QStringLiteral("ok")));
  EXPECT_EQ(client->nextMessage(wait), QStringLiteral("after-record"));
  // The option stops only the automatic push. The order still sends the whole board, to a display
  // that has just been left without it.
  EXPECT_EQ(orderResult(service, QStringLiteral("save-widgets")),
            QStringLiteral("ok: board of 6 widget(s) pushed to 1 display(s)"));
  EXPECT_EQ(nextFrame(*client).value("action", ""), "save_widgets");
}

TEST_F(ReferenceServiceTest, ValidateListAccessAnswersEveryListAskedFor) {
  auto client = connectDisplay(*service, knownId);
  const std::int64_t user = recordOf(*client, knownId).value("user_id", 0);
  // Reading the board here also clears the queue for the requests that follow, since each of them
  // takes the next message for its answer.
  const ordered_json board = parseText(nextFrame(*client).value("widgets", ordered_json()));
  ASSERT_TRUE(board.is_array());
  // As the display asks: the distinct ids its widgets name, in first-seen order.
  ordered_json lists = ordered_json::array();
  // Some lists are named by more than one widget, so an id is added only when it is not there yet.
  // The order of first appearance is kept, because the answer is compared position by position.
  for (const ordered_json& widget : board) {
    const ordered_json settings = parseText(widget.at("data"));
    if (settings.contains("lists"))
      for (const auto& list : settings.at("lists"))
        if (std::find(lists.begin(), lists.end(), list) == lists.end())
          lists.push_back(list);
  }
  ASSERT_GE(lists.size(), 4u);
  ordered_json asked = lists;
  asked.push_back(99);  // a list the household never shared

  const ordered_json answer = askListAccess(*client, asked, user);
  ASSERT_TRUE(answer.is_array()) << answer.dump();
  ASSERT_EQ(answer.size(), asked.size()) << answer.dump();
  std::vector<std::int64_t> allowed, refused;
  // The answer has one pair for each id asked, refused ones included, and in the same order. Codes
  // 1 and 2 both count as allowed here; only 0 refuses. For the unshared list the pair is [99, 0].
  for (size_t i = 0; i < asked.size(); ++i) {
    SCOPED_TRACE(answer.at(i).dump());
    ASSERT_TRUE(answer.at(i).is_array() && answer.at(i).size() == 2);
    EXPECT_EQ(answer.at(i).at(0), asked.at(i));
    ASSERT_TRUE(answer.at(i).at(1).is_number_integer());
    const int code = answer.at(i).at(1);
    EXPECT_TRUE(code == 0 || code == 1 || code == 2);
    (code == 0 ? refused : allowed).push_back(asked.at(i).get<std::int64_t>());
  }
  EXPECT_GE(allowed.size(), 3u);
  EXPECT_EQ(refused.size(), 2u) << "one list a widget names that may no longer be seen, and 99";
  EXPECT_EQ(answer.back(), ordered_json::array({99, 0}));

  // Another user may see none of them; an empty question has an empty answer.
  const ordered_json stranger = askListAccess(*client, lists, user + 1);
  ASSERT_TRUE(stranger.is_array());
  ASSERT_EQ(stranger.size(), lists.size());
  for (const ordered_json& entry : stranger)
    EXPECT_EQ(entry.at(1), 0) << entry.dump();
  EXPECT_EQ(askListAccess(*client, ordered_json::array(), user), ordered_json::array());

  // A share that ends is refused from then on, and no widget names it any more.
  const std::int64_t ended = allowed.front();
  ASSERT_TRUE(
      lastLineOf(service->sendOrder(QStringLiteral("delete-share %1").arg(ended))).startsWith(QStringLiteral("ok")));
  // Takes the push that the order caused off the queue; otherwise the next question would read it
  // as its answer.
  EXPECT_EQ(nextFrame(*client).value("action", ""), "delete_share");
  EXPECT_EQ(askListAccess(*client, ordered_json::array({ended}), user),
            ordered_json::array({ordered_json::array({ended, 0})}));
  ASSERT_TRUE(service->sendOrder(QStringLiteral("save-widgets")).has_value());
  const ordered_json after = parseText(nextFrame(*client).value("widgets", ordered_json()));
  ASSERT_TRUE(after.is_array());
  // Ending a share removes the list's id from the widgets' settings but no widget from the board,
  // so the number of widgets stays.
  ASSERT_EQ(after.size(), board.size());
  for (const ordered_json& widget : after) {
    const ordered_json settings = parseText(widget.at("data"));
    if (settings.contains("lists")) {
      EXPECT_EQ(std::count(settings.at("lists").begin(), settings.at("lists").end(), ordered_json(ended)), 0)
          << widget.dump();
    }
  }
}

TEST_F(ReferenceServiceTest, BoardAndCommandOrdersPushTheirFramesToEveryDisplay) {
  auto known = connectDisplay(*service, knownId);
  const QString strangerId = TestDisplayClient::newDeviceId();
  auto stranger = connectDisplay(*service, strangerId);

  // The frame an order pushes: the same text reaches both displays.
  auto pushed = [&](const QString& order) -> QString {
    // Sends one order and reads its frame from both clients, which keeps the two queues level for
    // the next order. The reply's count of 2 and the equal texts show that the stranger is served
    // just as the household display is.
    const auto reply = service->sendOrder(order);
    EXPECT_TRUE(lastLineOf(reply).startsWith(QStringLiteral("ok")) &&
                lastLineOf(reply).endsWith(QStringLiteral("pushed to 2 display(s)")))
        << order.toStdString() << " -> " << lastLineOf(reply).toStdString();
    const auto text = known->nextMessage(wait);
    EXPECT_EQ(stranger->nextMessage(wait), text) << order.toStdString();
    return text.value_or(QString());
  };
  auto boardNow = [&] {
    // Fetching the board is itself an order that pushes to both displays, so it goes through the
    // same helper and leaves nothing unread.
    return parseText(ordered_json::parse(pushed(QStringLiteral("save-widgets")).toStdString(), nullptr, false)
                         .value("widgets", ordered_json()));
  };
  // The state before any change. The expected frames and the expected final board are both worked
  // out from this copy.
  const ordered_json board = boardNow();
  ASSERT_TRUE(board.is_array());
  auto widget = [&](std::int64_t id) {
    for (const ordered_json& w : board)
      if (w.at("id") == id)
        return w;
    ADD_FAILURE() << "no widget " << id << " in the sample board";
    return ordered_json::object();
  };
  // `record` is taken by value, so the sample board stays as it was. Assigning to a key that
  // exists keeps its place in an ordered_json, which the comparison of dumped texts below depends
  // on.
  auto with = [](ordered_json record, const ordered_json& changes) {
    for (const auto& [key, value] : changes.items())
      record[key] = value;
    return record;
  };
  // A change set travels as a JSON text in "data", with the kind of change as its key and an array
  // of one element. For widget 12 deleted, the text is {"delete":[{"id":12}]}.
  auto widgetsFrame = [](const char* key, const ordered_json& element) {
    return ordered_json{{"type", "command"}, {"action", "widgets"}, {"data", ordered_json{{key, {element}}}.dump()}};
  };

  // Serves three times: as the order's argument, as the "data" of the expected frame, and at the
  // end as the values to be found in both displays' records.
  const ordered_json settings{{"background_color", "4294901760"},
                              {"is_doing_random_bg_color", 0},
                              {"night_mode_enabled", 1},
                              {"night_mode_start", "21:30:00"},
                              {"night_mode_stop", "07:00:00"},
                              {"show_title", 0},
                              {"name", "Hall"}};
  // "move 13 0 2" gives the column first and then the row, and leaves the size alone. "move 16 8 0
  // 4 2" adds width and height. Either way the frame carries the widget's whole record and not
  // just the changed keys.
  const ordered_json moved13 = with(widget(13), {{"pos_left", 0}, {"pos_top", 2}});
  const ordered_json moved16 = with(widget(16), {{"pos_left", 8}, {"pos_top", 0}, {"width", 4}, {"height", 2}});
  // The order gives "data" as an object, but a widget record holds it as a text, so the expected
  // value is the string {"lists":[4,12]}.
  const ordered_json updated14 =
      with(widget(14), {{"color", "Purple"}, {"font_size_title", 1.5}, {"data", R"({"lists":[4,12]})"}});
  struct Case {
    QString order;
    ordered_json frame;
  };
  const std::vector<Case> cases{
      {QStringLiteral(R"(command ping {"userId":7,"returnDeviceId":"phone-1"})"),
       {{"type", "command"}, {"action", "ping"}, {"userId", 7}, {"returnDeviceId", "phone-1"}}},
      {QStringLiteral(R"(command spin {"icon":"both"})"), {{"type", "command"}, {"action", "spin"}, {"icon", "both"}}},
      {QStringLiteral("command remove"), {{"type", "command"}, {"action", "remove"}}},
      {QStringLiteral("delete-share 9"), {{"type", "command"}, {"action", "delete_share"}, {"data", {{"list_id", 9}}}}},
      {QStringLiteral("settings ") + QString::fromStdString(settings.dump()),
       {{"type", "command"}, {"action", "updateDisplaySettings"}, {"data", settings}}},
      {QStringLiteral("widgets-delete 12"), widgetsFrame("delete", {{"id", 12}})},
      {QStringLiteral("move 13 0 2"), widgetsFrame("update", moved13)},
      {QStringLiteral("move 16 8 0 4 2"), widgetsFrame("update", moved16)},
      {QStringLiteral(R"(widgets-update {"id":14,"color":"Purple","font_size_title":1.5,"data":{"lists":[4,12]}})"),
       widgetsFrame("update", updated14)},
  };
  // The orders run in this sequence on one board and their effects add up. The expected records
  // were built beforehand, so ending the share of list 9 early on must not alter widgets 13 and
  // 16; widget 14 is given new lists in any case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order.toStdString());
    // Compares the serialised texts, so the order of the keys has to match too.
    EXPECT_EQ(pushed(c.order).toStdString(), c.frame.dump());
  }

  // A new widget comes whole: given fields, an id and a guid of its own, defaults for the rest.
  const ordered_json add = ordered_json::parse(
      pushed(
          QStringLiteral(
              R"(widgets-add {"type":"weather","width":3,"height":1,"pos_left":9,"pos_top":3,"data":{"office":"HBR","x":1,"y":2}})"))
          .toStdString(),
      nullptr, false);
  EXPECT_EQ(keysOf(add), (std::vector<std::string>{"type", "action", "data"}));
  const ordered_json changeSet = parseText(add.value("data", ordered_json()));
  ASSERT_TRUE(changeSet.is_object() && changeSet.contains("add")) << add.dump();
  EXPECT_EQ(keysOf(changeSet), std::vector<std::string>{"add"});
  ASSERT_EQ(changeSet.at("add").size(), 1u);
  const ordered_json added = changeSet.at("add").at(0);
  EXPECT_EQ(keysOf(added), widgetKeys);
  ASSERT_TRUE(added.at("id").is_number_integer());
  // The sample board here still holds widget 12, which has been deleted by now, so the new widget
  // may not take over that id either.
  for (const ordered_json& w : board)
    EXPECT_NE(added.at("id"), w.at("id"));
  EXPECT_TRUE(QUuid::fromString(QString::fromStdString(added.value("guid", ""))).version() == QUuid::Random)
      << added.dump();
  // The id and the guid are made up by the service, so both sides have them blanked. Widget 11
  // lends the order of the keys and its "sub_type"; the other values are spelled out, so this is
  // where the defaults of a new widget are fixed, such as size 1.0 text and limits from 1 x 1 to
  // 12 x 4.
  EXPECT_EQ(with(added, {{"id", 0}, {"guid", ""}}), with(widget(11), {{"id", 0},
                                                                      {"guid", ""},
                                                                      {"type", "weather"},
                                                                      {"width", 3},
                                                                      {"height", 1},
                                                                      {"pos_left", 9},
                                                                      {"pos_top", 3},
                                                                      {"data", R"({"office":"HBR","x":1,"y":2})"},
                                                                      {"font_size_title", 1.0},
                                                                      {"font_size_body", 1.0},
                                                                      {"color", "Green"},
                                                                      {"min_width", 1},
                                                                      {"min_height", 1},
                                                                      {"max_width", 12},
                                                                      {"max_height", 4},
                                                                      {"last_updated", ""},
                                                                      {"last_updated_user_id", 0},
                                                                      {"is_deleted", false},
                                                                      {"created_on", ""}}));

  // The household's board took every change, so the next full push agrees with them.
  ordered_json expected = ordered_json::array();
  for (const ordered_json& w : board) {
    const std::int64_t id = w.at("id");
    if (id == 12)
      continue;
    const ordered_json lists = parseText(w.at("data")).value("lists", ordered_json());
    if (id == 13)
      expected.push_back(moved13);
    else if (id == 14)
      expected.push_back(updated14);
    else if (id == 16)
      expected.push_back(moved16);
    else if (lists.is_array() && std::find(lists.begin(), lists.end(), ordered_json(9)) != lists.end()) {
      ordered_json left = ordered_json::array();
      for (const auto& list : lists)
        if (list != 9)
          left.push_back(list);
      expected.push_back(with(w, {{"data", ordered_json{{"lists", left}}.dump()}}));  // the share that ended
    } else
      expected.push_back(w);
  }
  expected.push_back(added);
  EXPECT_EQ(boardNow(), expected);

  // The new settings are in the records of the displays that were sent them, key order kept.
  const ordered_json strangerRecord = recordOf(*stranger, strangerId);
  const ordered_json knownRecord = recordOf(*known, knownId);
  EXPECT_EQ(nextFrame(*known).value("action", ""), "save_widgets");
  for (const ordered_json& record : {strangerRecord, knownRecord}) {
    SCOPED_TRACE(record.dump());
    // A key missing from the record reads as null and so fails against the value that was set.
    for (const auto& [key, value] : settings.items())
      EXPECT_EQ(record.value(key, ordered_json()), value) << key;
    EXPECT_EQ(keysOf(record).size(), 18u);
    // The settings named "name" last, yet it is still the third key and the record still has 18:
    // values are replaced in place and nothing is appended.
    EXPECT_EQ(keysOf(record).at(2), "name");
  }
  EXPECT_EQ(strangerRecord.value("user_id", -1), 0);
  EXPECT_GE(knownRecord.value("user_id", 0), 1);
}

TEST_F(ReferenceServiceTest, RefusedOrdersChangeNothingAndSendNothing) {
  auto client = connectDisplay(*service, knownId);
  // Orders a full push and reads it, so the queue is as empty afterwards as it was before.
  auto boardNow = [&] {
    EXPECT_TRUE(service->sendOrder(QStringLiteral("save-widgets")).has_value());
    return parseText(nextFrame(*client).value("widgets", ordered_json()));
  };
  const ordered_json before = boardNow();

  struct Case {
    const char* order;
    const char* why;
  };
  // Each order is paired with a piece of the reason it must be given. Some are partly right: the
  // update of widget 11 has a good colour beside a bad font size and must not apply either. For
  // the grid, "move 11 0 3 5 2" fails because row 3 plus height 2 makes 5, and there are 4 rows.
  const std::vector<Case> cases{
      {"command", "needs an action"},
      {R"(command {"action":"ping"})", "needs an action"},
      {"command ping [1]", "must be a JSON object, got array"},
      {R"(command ping {"userId":)", "is not valid JSON"},
      {R"(command ping {"type":"request"})", "come from the order itself"},
      {R"(widgets-add {"type":"jokes","width":2})", "needs \"height\""},
      {R"(widgets-add {"type":"jokes","width":2,"height":1,"id":11})", "already on the board"},
      {R"(widgets-add {"type":"jokes","width":"2","height":1})", "\"width\" must be an integer"},
      {R"(widgets-add {"type":"jokes","width":2,"height":1,"colour":"Red"})", "unknown widget key \"colour\""},
      {R"(widgets-update {"id":999,"color":"Red"})", "no widget 999"},
      {R"(widgets-update {"color":"Red"})", "names its widget by \"id\""},
      {R"(widgets-update {"id":11,"color":"Red","font_size_title":"big"})", "\"font_size_title\" must be a number"},
      {R"(widgets-update {"id":11,"data":"[4]"})", "must hold a JSON object"},
      {R"(widgets-update {"id":11,"is_deleted":1})", "must be true or false"},
      {"widgets-delete eleven", "needs a widget id"},
      {"widgets-delete 999", "no widget 999"},
      {"move 11 0", "needs ID LEFT TOP"},
      {"move 11 8 0", "does not fit"},
      {"move 11 0 0 0 2", "does not fit"},
      {"move 11 0 3 5 2", "does not fit"},
      {"move 11 a b", "whole numbers"},
      {"delete-share 99", "does not share list 99"},
      {"delete-share", "needs a list id"},
      {R"(settings {"user_id":1})", "says whose display"},
      {R"(settings {"night_mode_enabled":"1"})", "must be an integer"},
      {R"(settings {"colour_scheme":"dark"})", "not a key of the display record"},
      {"settings {}", "at least one key"},
      {"enter-code1 ACEF47", "no display shows step-1 code ACEF47"},
      {"enter-code2 ACEF", "no display shows step-2 code ACEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    const QString last = lastLineOf(service->sendOrder(QString::fromUtf8(c.order)));
    EXPECT_TRUE(last.startsWith(QStringLiteral("error: "))) << last.toStdString();
    EXPECT_TRUE(last.contains(QString::fromUtf8(c.why))) << last.toStdString();
  }
  // Has to come before boardNow(), whose own push would otherwise be the next message.
  expectNothingPending(*service, {client.get()});
  EXPECT_EQ(boardNow(), before);
  const ordered_json record = recordOf(*client, knownId);
  // One of the refused settings orders tried to switch this on with a text instead of an integer;
  // the record must still say 0.
  EXPECT_EQ(record.value("night_mode_enabled", -1), 0);
}

// A display's reply to a command is a frame without a request id. The service writes it out twice:
// as received, and as a summary that is easier to search for.
TEST_F(ReferenceServiceTest, RepliesFromTheDisplayAreLoggedOnALineOfTheirOwn) {
  auto client = connectDisplay(*service, knownId);
  const QString tag = knownId.left(8) + QStringLiteral("...");
  struct Case {
    const char* frame;
    std::vector<const char*> logged;
  };
  // "TAG" is replaced by the device's short name in the loop. A case can call for several lines:
  // in the restart_received frame "action" stands before "userId", and "userId" is a number, so
  // the summary is followed by one note for each. A widgets_list is shortened to its count and
  // ids, here 2 and [11,16].
  const std::vector<Case> cases{
      {R"({"object":"clientWS","type":"command","userId":"7","deviceId":"phone-1","action":"pong","data":"{}"})",
       {R"(reply from TAG: pong userId "7" deviceId "phone-1" data "{}")"}},
      {R"({"object":"clientWS","type":"command","displayId":"101","userId":"7","deviceId":"reference-service","action":"widgets_saved","data":1})",
       {R"(reply from TAG: widgets_saved userId "7" deviceId "reference-service" displayId "101" data 1)"}},
      {R"({"object":"clientWS","type":"command","userId":"7","deviceId":"null","action":"widgets_list","data":"[{\"id\":11},{\"id\":16}]"})",
       {R"(reply from TAG: widgets_list userId "7" deviceId "null" data: 2 widget(s) [11,16])"}},
      {R"({"object":"clientWS","type":"command","userId":"7","deviceId":"phone-1","action":"get_version_response","data":{"displayId":101,"currentVersion":"1.0.2"}})",
       {R"(reply from TAG: get_version_response userId "7" deviceId "phone-1" data {"displayId":101,"currentVersion":"1.0.2"})"}},
      {R"({"object":"clientWS","type":"command","action":"restart_received","userId":7,"deviceId":"phone-1","data":"{}"})",
       {"reply from TAG: restart_received userId 7",
        "TAG: note: reply keys are object,type,action,userId,deviceId,data, expected "
        "object,type,userId,deviceId,action,data",
        "TAG: note: reply's \"userId\" should be a text, got number"}},
      {R"({"object":"clientWS","type":"command","userId":"7","deviceId":"phone-1","data":"{}"})",
       {"bad reply from TAG: no text \"action\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    const qsizetype mark = service->log().mark();
    client->socket().sendTextMessage(QString::fromUtf8(c.frame));
    for (const char* expected : c.logged) {
      const QString line = QString::fromUtf8(expected).replace(QStringLiteral("TAG"), tag);
      // Only the beginning of a log line has to match, so the summary may go on after the expected
      // part.
      EXPECT_TRUE(service->waitForLogLine([&](const QString& l) { return l.startsWith(line); }, wait, mark))
          << line.toStdString();
    }
    // Looked up without waiting, because the summary lines have been seen by now. This one is
    // compared whole: the frame must be logged exactly as it was sent.
    EXPECT_GE(service->log().indexOf(
                  [&](const QString& l) {
                    return l == QStringLiteral("<- ") + tag + QStringLiteral(": ") + QString::fromUtf8(c.frame);
                  },
                  mark),
              0)
        << "the frame itself is logged too";
  }
  // A reply asks nothing back.
  expectNothingPending(*service, {client.get()});
}

// The household's bills, events, meals and whiteboards as the displays ask for them today.
ordered_json contentNow(TestDisplayClient& client) {
  // The date is read once, so the three dated requests ask about the same day.
  const QDate today = QDate::currentDate();
  // Works on a copy of the request and adds the date's keys after those already there.
  auto onToday = [&today](ordered_json request) {
    request["year"] = today.year();
    request["month"] = today.month();
    request["day"] = today.day();
    return request;
  };
  // The elements of a braced list are evaluated from left to right, so each request is sent only
  // after the answer to the one before was read. The lists go in two forms: as a JSON text for
  // bills and events, and as an array for meals.
  return ordered_json{
      ask(client, onToday({{"action", "get_bills_for_board"},
                           {"object", "bill"},
                           {"lists", R"({"lists":[4,5]})"},
                           {"user_id", 7}})),
      ask(client,
          onToday({{"action", "get_events_for_board"}, {"object", "calendar"}, {"lists", R"({"lists":[4,5]})"}})),
      ask(client, onToday({{"action", "get_meals_for_board"}, {"object", "meal"}, {"lists", {12, 13, 14}}})),
      ask(client, {{"action", "get_whiteboard_data_for_board"}, {"object", "friend"}, {"list_id", 9}}),
      ask(client, {{"action", "get_whiteboard_data_for_board"}, {"object", "friend"}, {"list_id", 17}}),
  };
}

TEST_F(ReferenceServiceTest, ContentOrdersRefuseArgumentsTheyCannotReadAndChangeNothing) {
  auto client = connectDisplay(*service, knownId);
  const ordered_json before = contentNow(*client);
  // Makes sure that there is something to compare. Were an answer null or empty, the check for no
  // change at the end would hold for it whatever the orders had done.
  for (const ordered_json& answer : before)
    ASSERT_FALSE(answer.is_null() || answer.empty()) << before.dump();

  struct Case {
    const char* order;
    const char* why;
  };
  // Ids must be plain decimal numbers: "2.5", "301x" and "0x12f" are all refused. Adding wants an
  // id that is free, updating one that exists. An update is judged together with what is stored:
  // the one for event 301 gives only a new "stop", which is held against the start the event
  // already has.
  const std::vector<Case> cases{
      {"bill-delete", "bill-delete needs a bill id"},
      {"bill-delete twelve", "bill-delete needs a bill id as a whole number, got \"twelve\""},
      {"bill-delete 2.5", "as a whole number, got \"2.5\""},
      {"bill-delete 204 205", "bill-delete takes ID; \"205\" is left over"},
      {"bill-delete 999", "no bill 999"},
      {"bill-delete-series", "bill-delete-series needs a series id"},
      {"bill-delete-series 31 everything", "takes RECUR_ID [include-payments]; \"everything\" is left over"},
      {"bill-add [1]", "the bill must be a JSON object, got array"},
      {"bill-update", "the update is not valid JSON"},
      {"user-name 7", "user-name needs a name"},
      {"user-name Morgan 7", "user-name needs a user id as a whole number, got \"Morgan\""},
      {"user-picture 7", "user-picture needs a file name"},
      {"user-picture 7 a.png b.png", "\"b.png\" is left over"},
      {"bill-share-end", "bill-share-end needs a list id"},
      {"event-delete", "event-delete needs an event id"},
      {"event-delete 301x", "as a whole number, got \"301x\""},
      {R"(event-update {"id":)", "the update is not valid JSON"},
      {"meal-delete", "meal-delete needs a meal id"},
      {"meal-delete 0x12f", "as a whole number, got \"0x12f\""},
      {"meal-add 5", "the meal must be a JSON object, got number"},
      // What each kind of record refuses: an id that is taken or missing, a value it cannot store.
      {R"(bill-add {"id":204,"name":"Rent","date_due":"+0"})", "bill 204 exists; use bill-update"},
      {R"(bill-update {"id":204,"date_due":"tomorrow"})",
       "\"date_due\" must be YYYY-MM-DD or +N days, got \"tomorrow\""},
      {R"(event-add {"id":301,"title":"Dentist","start":"+0 09:00","stop":"+0 10:00"})",
       "event 301 exists; use event-update"},
      {R"(event-update {"id":301,"stop":"-1 10:00"})", "\"stop\" comes before \"start\""},
      {"event-delete 999", "no event 999"},
      {R"(meal-add {"id":301,"name":"Soup"})", "meal 301 exists; use meal-update"},
      {R"(meal-update {"id":999,"name":"Soup"})", "no meal 999"},
      {R"(meal-update {"id":301,"category":4})", "\"category\" must be 1 (breakfast), 2 (lunch) or 3 (dinner)"},
      {R"(meal-add {"name":"Soup","list_id":99})", "the household has no list 99"},
      {"whiteboard-add", "whiteboard-add needs a list id"},
      {"whiteboard-add nine", "as a whole number, got \"nine\""},
      {"whiteboard-add 9 [{", "the entries are not JSON"},
      {"whiteboard-clear 9 17", "whiteboard-clear takes LIST_ID; \"17\" is left over"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    const QString last = orderResult(*service, QString::fromUtf8(c.order));
    EXPECT_TRUE(last.startsWith(QStringLiteral("error: "))) << last.toStdString();
    EXPECT_TRUE(last.contains(QString::fromUtf8(c.why))) << last.toStdString();
    // The reply has to state that the displays were left alone; the marker after the loop then
    // proves it.
    EXPECT_TRUE(last.endsWith(QStringLiteral("; nothing sent"))) << last.toStdString();
  }
  // Goes before the content is asked for again, since each of those requests takes the next
  // message as its answer.
  expectNothingPending(*service, {client.get()});
  EXPECT_EQ(contentNow(*client), before);
}

TEST_F(ReferenceServiceTest, ContentOrdersReadTheirArgumentsIntoThePushedFrame) {
  auto client = connectDisplay(*service, knownId);
  struct Case {
    const char* order;
    const char* topAction;
    const char* data;
  };
  // Spaces around an id do not matter, as with "203 ", while the two spaces inside "Alex  Jordan"
  // belong to the name and are kept. "include_payments" is in the frame only when the order asked
  // for it. Some frames hold more than the order gave: deleting meal 303 also sends its category,
  // 3.
  const std::vector<Case> cases{
      {"bill-delete   203 ", "bill", R"({"id":203,"object":"bill","action":"delete"})"},
      {"bill-delete-series 31 include-payments", "bill",
       R"({"recur_id":31,"include_payments":true,"object":"bill","action":"delete_series"})"},
      {"bill-delete-series 40", "bill", R"({"recur_id":40,"object":"bill","action":"delete_series"})"},
      {"user-name 8 Alex  Jordan", "user",
       R"({"userId":8,"name":"Alex  Jordan","object":"user","action":"name_changed"})"},
      {"user-picture 8 alex2.png", "user",
       R"({"userId":8,"picture":"alex2.png","object":"user","action":"profile_picture_updated"})"},
      {"bill-share-end 5", "bill", R"({"list_id":5,"object":"bill","action":"delete_share"})"},
      {"event-delete 306", "event",
       R"({"id":306,"is_birthday":0,"is_recur":0,"recur_id":0,"object":"event","action":"delete"})"},
      {"meal-delete 303", "meal", R"({"id":303,"category":3,"object":"meal","action":"delete"})"},
      {"whiteboard-clear 17", "whiteboard", R"({"list_id":"17","data":"{}","object":"whiteboard","action":"clear"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    const QString last = orderResult(*service, QString::fromUtf8(c.order));
    EXPECT_TRUE(last.startsWith(QStringLiteral("ok: ")) && last.endsWith(QStringLiteral("pushed to 1 display(s)")))
        << last.toStdString();
    const ordered_json frame = nextFrame(*client);
    // Here "data" is an object, unlike in the widget change sets, where it is a text holding JSON.
    // The expected text is therefore parsed before the two are compared.
    EXPECT_EQ(frame,
              (ordered_json{{"type", "command"}, {"action", c.topAction}, {"data", ordered_json::parse(c.data)}}))
        << frame.dump();
  }
}

}  // namespace
