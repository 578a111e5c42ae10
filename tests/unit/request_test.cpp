// Correlated requests: the envelope, answers matched by identifier, time-outs.

#include "app_test.h"
#include "common/server/web_socket.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::AppTest;

// Checks how the link pairs responses with requests, using a fake channel and virtual time. The
// constructor connects and then discards the frames sent so far. After that, ask() sends a request
// and returns the identifier read back from its frame, and answer() pushes a response carrying a
// given identifier. The callback writes into the caller's list by reference, so that list has to
// outlive the request.
class RequestTest : public AppTest {
 protected:
  RequestTest() {
    deviceGuid() = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    ws().connect().detach();
    time.advance(milliseconds(500));
    channel().sent.clear();
  }

  // Sends a request whose answers are collected in `answers`.
  QString ask(QStringList& answers, int timeout = 5) {
    Json inner = Json::object();
    inner["action"] = "x";
    ws().request(
        QStringLiteral("thing"), inner, [&answers](const QString& a) { answers << a; }, timeout);
    return requestGuidOf(channel().sent.last());
  }

  static QString requestGuidOf(const QString& frame) {
    return json::toQString(json::parseObject(frame)["requestGUID"]);
  }

  // `dataMember` is spliced in right after the identifier's closing quote, so it must be empty or
  // start with a comma: `,"data":1` ends the frame as `"requestGUID":"…","data":1}`.
  void answer(const QString& guid, const QString& dataMember) {
    channel().push(QStringLiteral("{\"type\":\"response\",\"requestGUID\":\"%1\"%2}").arg(guid, dataMember));
  }
};

TEST_F(RequestTest, EnvelopeByteForByte) {
  Json inner = Json::object();
  inner["action"] = "getByGuid";
  inner["object"] = "display";
  inner["data"] = "{\"guid\":\"g\",\"object\":\"display\"}";
  logs.clear();
  ws().request(QStringLiteral("display"), inner, [](const QString&) {});
  EXPECT_EQ(logs.lines().first(), "Requesting data from server");
  ASSERT_EQ(channel().sent.size(), 1);
  const QString frame = channel().sent[0];
  const QString guid = requestGuidOf(frame);
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                  .match(guid)
                  .hasMatch())
      << guid.toStdString();
  // Compared as text, so key order counts too. The inner object travels as a string, and its own
  // `data` is already a string, so the quotes around `guid` are escaped twice.
  const QString expected = QStringLiteral(
                               "{\"object\":\"display\","
                               "\"data\":\"{\\\"action\\\":\\\"getByGuid\\\",\\\"object\\\":\\\"display\\\","
                               "\\\"data\\\":\\\"{\\\\\\\"guid\\\\\\\":\\\\\\\"g\\\\\\\",\\\\\\\"object\\\\\\\":"
                               "\\\\\\\"display\\\\\\\"}\\\"}\","
                               "\"requestGUID\":\"%1\",\"type\":\"request\",\"returnPath\":\"displayWS\","
                               "\"version\":\"1.0.2\"}")
                               .arg(guid);
  EXPECT_EQ(frame, expected);
}

TEST_F(RequestTest, EachRequestHasAFreshIdentifier) {
  QStringList answers;
  EXPECT_NE(ask(answers), ask(answers));
}

TEST_F(RequestTest, AnswersInReverseOrderReachTheirOwnCallbacks) {
  QStringList first;
  QStringList second;
  // A baseline rather than an assumed zero, since connecting may have left requests of its own
  // waiting.
  const int waiting = ws().pendingRequestCount();
  const QString a = ask(first);
  const QString b = ask(second);
  answer(b, ",\"data\":{\"n\":2}");
  answer(a, ",\"data\":{\"n\":1}");
  EXPECT_EQ(first, QStringList{"{\"n\":1}"});
  EXPECT_EQ(second, QStringList{"{\"n\":2}"});
  EXPECT_EQ(ws().pendingRequestCount(), waiting);
}

TEST_F(RequestTest, TheAnswerIsTheJsonTextOfData) {
  struct Case {
    QString member;
    QString answer;
  };
  // A missing `data` and an explicit null both give `null`, a string keeps its quotes, and keys
  // stay in the order sent: `b` before `a`.
  const Case cases[] = {
      {",\"data\":{\"a\":1}", "{\"a\":1}"},
      {",\"data\":[1,2]", "[1,2]"},
      {"", "null"},
      {",\"data\":null", "null"},
      {",\"data\":\"text\"", "\"text\""},
      {",\"data\":{\"b\":2,\"a\":1.5}", "{\"b\":2,\"a\":1.5}"},
  };
  for (const Case& c : cases) {
    QStringList answers;
    answer(ask(answers), c.member);
    EXPECT_EQ(answers, QStringList{c.answer}) << c.member.toStdString();
  }
}

TEST_F(RequestTest, TimeOutDeliversTimeoutThenTheEmptyText) {
  QStringList answers;
  const int waiting = ws().pendingRequestCount();
  ask(answers, 2);
  // The time-out is in seconds: 2 means nothing at 1999 ms, then two callback calls at 2000 ms.
  time.advance(milliseconds(1999));
  EXPECT_TRUE(answers.isEmpty());
  time.advance(milliseconds(1));
  EXPECT_EQ(answers, (QStringList{"TIMEOUT", ""}));
  EXPECT_EQ(ws().pendingRequestCount(), waiting);
}

TEST_F(RequestTest, AnAnswerAfterTheTimeOutIsDropped) {
  QStringList answers;
  const QString guid = ask(answers);
  time.advance(milliseconds(5001));
  logs.clear();
  answer(guid, ",\"data\":{\"late\":true}");
  EXPECT_EQ(answers, (QStringList{"TIMEOUT", ""}));
  EXPECT_EQ(logs.lines().size(), 3) << "only the received frame is logged";
}

TEST_F(RequestTest, AnAnswerCancelsItsTimeOut) {
  QStringList answers;
  answer(ask(answers), ",\"data\":1");
  // Twice the default 5 s; a timer still running would have added `TIMEOUT` and an empty text to
  // the list.
  time.advance(milliseconds(10000));
  EXPECT_EQ(answers, QStringList{"1"});
}

TEST_F(RequestTest, AnUnknownIdentifierIsDroppedSilently) {
  QStringList answers;
  // Leaves a real request waiting, so a lookup that ignored the identifier would deliver the stray
  // answer here.
  ask(answers);
  logs.clear();
  answer(QStringLiteral("11111111-1111-4111-8111-111111111111"), ",\"data\":1");
  EXPECT_TRUE(answers.isEmpty());
  EXPECT_EQ(logs.lines().size(), 3);
}

TEST_F(RequestTest, AnErrorInsideAnAnswerHandlerIsLoggedByTheLink) {
  Json inner = Json::object();
  ws().request(QStringLiteral("thing"), inner, [](const QString&) { throw std::runtime_error("handler failed"); });
  const QString guid = requestGuidOf(channel().sent.last());
  logs.clear();
  answer(guid, ",\"data\":1");
  // Three lines belong to the received frame, as in the dropped-answer tests; the exception's
  // message follows at index 3, with one more line after it.
  ASSERT_EQ(logs.lines().size(), 5);
  EXPECT_EQ(logs.lines()[3], "handler failed");
}

}  // namespace
}  // namespace nestbay
