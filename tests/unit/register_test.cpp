// Registration: the code request, the two steps and their count-downs.

#include "app_test.h"
#include "common/main_widget/register_widget/register_widget.h"
#include "common/server/web_socket.h"

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::AppTest;

// Starts each test on a connected link at exactly 09:00 UTC. The tests make the screen themselves,
// answer its held code request through the helpers and move the clock over fades, count-downs and
// time-outs, counting the code requests that result.
class RegisterTest : public AppTest {
 protected:
  RegisterTest() {
    deviceGuid() = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    displayData().id = 12;
    ws().connect().detach();
    time.advance(milliseconds(500));
    // Forgets what was sent while connecting, so the channel's record starts with the test.
    channel().sent.clear();
    // Set after the half second of connecting, so that the tests count from a whole second. The
    // moment is given in UTC and then converted, which keeps the expiries the same in every time
    // zone.
    time.setNow(QDateTime(QDate(2026, 12, 15), QTime(9, 0, 0), Qt::UTC).toLocalTime());
  }

  static QString display() { return QStringLiteral("display"); }
  static QString step1() { return QStringLiteral("getCodeStep1"); }
  // Counts from the start of the test, including requests that timed out, so each retry raises it
  // by one.
  int codeRequests() const { return service.count(display(), step1()); }
  // The inner object of the latest code request.
  Json lastRequest() const { return service.lastInner(display(), step1()); }

  // The text is in UTC and carries no zone. It also loses the milliseconds: at 09:00:00.750,
  // expiryIn(120) gives 09:02:00, which is only 119.25 s away.
  QString expiryIn(qint64 secondsFromNow) const {
    return utcNow().addSecs(secondsFromNow).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  }

  // Insists on exactly one waiting request. After a time-out use answerLatestCode, because the
  // earlier requests are still held.
  void answerCode(const QString& code, const QString& expires) {
    Json data = Json::object();
    data["code"] = code.toStdString();
    data["dt_expires"] = expires.toStdString();
    ASSERT_EQ(service.release(display(), step1(), data), 1);
  }

  // Answers only the latest code request; the earlier ones timed out and their answers would be
  // dropped.
  void answerLatestCode(const QString& code, const QString& expires) {
    Json data = Json::object();
    data["code"] = code.toStdString();
    data["dt_expires"] = expires.toStdString();
    service.answerLatest(display(), step1(), data);
  }

  // Null until a first step has faded in, so check it before use.
  RegisterStep* shown() const { return screen->content(); }

  // A member of the derived class, so it is destroyed before the fakes in the base class that it
  // works with.
  std::unique_ptr<RegisterWidget> screen;
};

TEST_F(RegisterTest, AskForACodeThenShowItWithItsCountDown) {
  screen = std::make_unique<RegisterWidget>();
  // Compared as text, so the order of the keys counts too. The id 12 goes out as a text, and
  // current_code is empty as there is no code yet.
  EXPECT_EQ(
      json::dump(lastRequest()),
      R"({"action":"getCodeStep1","object":"display","data":{"id":"12","current_code":""},"type":"request","returnPath":"displayWS"})");
  answerCode(QStringLiteral("K7P2QX"), expiryIn(90));
  EXPECT_EQ(shown(), nullptr) << "the new step fades in after 750 ms";
  time.advance(milliseconds(750));
  ASSERT_NE(shown(), nullptr);
  EXPECT_EQ(shown()->kind(), "step1");
  EXPECT_EQ(shown()->code(), "K7P2QX");
  EXPECT_TRUE(screen->isVisible());
  EXPECT_EQ(shown()->countDown()->minutes(), "01");
  EXPECT_EQ(shown()->countDown()->seconds(), "29");  // 750 ms of the 90 s have passed

  // 89.75 s have passed, so a quarter of a second is left: no whole minute, and no new request
  // yet.
  time.advance(milliseconds(89000));
  EXPECT_EQ(shown()->countDown()->minutes(), "00");
  EXPECT_EQ(codeRequests(), 1);
  time.advance(milliseconds(1000));
  EXPECT_EQ(shown()->countDown()->seconds(), "00");
  ASSERT_EQ(codeRequests(), 2) << "a new code when the count-down ends";
  // The code that ran out is sent along with the request for the next one.
  EXPECT_EQ(lastRequest()["data"]["current_code"], "K7P2QX");
  // Short enough to stay clear of the second request's own retry, which would come 15 s after it.
  time.advance(milliseconds(5000));
  EXPECT_EQ(codeRequests(), 2) << "the count-down ends once";
}

TEST_F(RegisterTest, CountDownDigits) {
  struct Case {
    qint64 secondsLeft;
    const char* minutes;
    const char* seconds;
  };
  // Minutes are not carried into hours: 6000 s is 100:00, and 7261 s is 121 * 60 + 1, so 121:01.
  // Values below ten get a leading zero.
  const Case cases[] = {
      {90, "01", "30"}, {9, "00", "09"}, {6000, "100", "00"}, {3599, "59", "59"}, {7261, "121", "01"}};
  for (const Case& c : cases) {
    int ends = 0;
    CountDown countDown(utcNow().addSecs(c.secondsLeft), [&ends] { ++ends; });
    EXPECT_EQ(countDown.minutes(), c.minutes) << c.secondsLeft;
    EXPECT_EQ(countDown.seconds(), c.seconds) << c.secondsLeft;
    // The digits are ready on construction, and the end is not reported while time is left.
    EXPECT_EQ(ends, 0);
  }
}

TEST_F(RegisterTest, AnExpiryAlreadyPastAsksForANewCodeAtOnce) {
  screen = std::make_unique<RegisterWidget>();
  answerCode(QStringLiteral("OLD111"), expiryIn(-5));
  time.advance(milliseconds(750));
  // Five seconds past the expiry the digits stop at 00:00 instead of going negative, and the end
  // counts as reached as soon as the step is shown.
  EXPECT_EQ(shown()->countDown()->minutes(), "00");
  EXPECT_EQ(shown()->countDown()->seconds(), "00");
  ASSERT_EQ(codeRequests(), 2);
  EXPECT_EQ(lastRequest()["data"]["current_code"], "OLD111");
}

TEST_F(RegisterTest, StepTwoShowsTheSecondCodeAsWritten) {
  screen = std::make_unique<RegisterWidget>();
  answerCode(QStringLiteral("K7P2QX"), expiryIn(300));
  time.advance(milliseconds(750));
  channel().push(
      QStringLiteral(R"({"type":"command","action":"showRegisterStep2","data":{"code":1234,"dt_expires":"%1"}})")
          .arg(expiryIn(120)));
  // The old step disappears at once; the new one takes its place 750 ms later.
  EXPECT_FALSE(screen->isVisible());
  time.advance(milliseconds(750));
  EXPECT_EQ(shown()->kind(), "step2");
  // The command carries the number 1234, not a text. Step 2 accepts that, while the code of step 1
  // must be a text.
  EXPECT_EQ(shown()->code(), "1234");
  EXPECT_EQ(shown()->countDown()->minutes(), "01");

  time.advance(milliseconds(120000));
  // The step-1 code had 300 s, so it cannot have run out yet: this request comes from step 2's
  // count-down. It names the step-1 code and not 1234.
  ASSERT_EQ(codeRequests(), 2) << "step 2 running out asks for a new step-1 code";
  EXPECT_EQ(lastRequest()["data"]["current_code"], "K7P2QX");
}

TEST_F(RegisterTest, StepTwoWithoutItsDataOrWithABadExpiryShowsTheErrorText) {
  struct Case {
    const char* data;
    const char* logged;  // the error's text, when there is one
  };
  const Case cases[] = {
      {nullptr, nullptr},
      {R"({"code":"AB12"})", nullptr},
      {R"({"code":null,"dt_expires":"2026-12-15 10:00:00"})", nullptr},
      {R"({"code":"AB12","dt_expires":"soon"})", "\"dt_expires\" is not a date-time: soon"},
      {R"({"code":"AB12","dt_expires":"2026-13-45 10:00:00"})",
       "\"dt_expires\" is not a date-time: 2026-13-45 10:00:00"},
      {R"({"code":"AB12","dt_expires":20261215})", "\"dt_expires\" must be a text, not number (20261215)"},
  };
  // Each case gets a new screen brought to step 1 first, so the error step has to replace a step
  // that is already showing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data ? c.data : "no data");
    screen = std::make_unique<RegisterWidget>();
    answerCode(QStringLiteral("K7P2QX"), expiryIn(300));
    time.advance(milliseconds(750));
    logs.clear();
    Json command = Json::parse(R"({"type":"command","action":"showRegisterStep2"})");
    // For the first case the key is left out altogether, which is different from a "data" that is
    // null.
    if (c.data != nullptr) {
      command["data"] = Json::parse(c.data);
    }
    channel().push(json::dump(command));
    time.advance(milliseconds(750));
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->kind(), "error");
    EXPECT_TRUE(screen->isVisible()) << "the error text is shown, not an empty screen";
    // The error step has no count-down, so callers must expect null here.
    EXPECT_EQ(shown()->countDown(), nullptr);
    if (c.logged != nullptr) {
      EXPECT_TRUE(logs.has(QString::fromUtf8(c.logged))) << logs.lines().join(" | ").toStdString();
    }
  }
}

TEST_F(RegisterTest, ACodeRequestThatTimesOutIsAskedAgainTenSecondsLater) {
  screen = std::make_unique<RegisterWidget>();
  logs.clear();
  time.advance(milliseconds(5000));
  // The handler's two errors ("TIMEOUT" and ""), each with where it was raised, and the retry.
  ASSERT_EQ(logs.lines().size(), 5) << logs.lines().join(" | ").toStdString();
  EXPECT_TRUE(logs.lines()[1].startsWith("#0 "));
  EXPECT_EQ(logs.lines()[2], "No registration code came in time, asking again in 10 s");
  EXPECT_TRUE(logs.lines()[4].startsWith("#0 "));
  EXPECT_EQ(shown(), nullptr);

  // The retry is due 15 s after the first request, 5 s for the time-out and 10 s of waiting: at
  // 14.999 s there is none, 1 ms later there is.
  time.advance(milliseconds(9999));
  EXPECT_EQ(codeRequests(), 1);
  time.advance(milliseconds(1));
  ASSERT_EQ(codeRequests(), 2) << "asked again";

  // A display left alone keeps trying until an answer comes.
  time.advance(milliseconds(15000));
  // The same 5 + 10 s again, counted from the second request, puts the third at 30 s.
  ASSERT_EQ(codeRequests(), 3);
  answerLatestCode(QStringLiteral("K7P2QX"), expiryIn(300));
  time.advance(milliseconds(750));
  ASSERT_NE(shown(), nullptr);
  EXPECT_EQ(shown()->code(), "K7P2QX");
  // The code is good for 300 s, so a request within this minute could only be a leftover retry.
  time.advance(milliseconds(60000));
  EXPECT_EQ(codeRequests(), 3) << "no more retries once a code came";
}

TEST_F(RegisterTest, ACountDownThatEndsIntoATimeOutIsNotLeftAtZero) {
  screen = std::make_unique<RegisterWidget>();
  answerCode(QStringLiteral("K7P2QX"), expiryIn(60));
  // The count-down ends at 60 s and its request times out at 65 s, so the next is due at 75 s; the
  // advance below reaches 76 s.
  time.advance(milliseconds(61000));
  ASSERT_EQ(codeRequests(), 2) << "the count-down's end asks for a new code";
  EXPECT_EQ(shown()->countDown()->seconds(), "00");
  time.advance(milliseconds(5000 + 10000));
  ASSERT_EQ(codeRequests(), 3) << "its time-out asks again";
  // Still the old code, as no newer one has arrived in between.
  EXPECT_EQ(lastRequest()["data"]["current_code"], "K7P2QX");
  answerLatestCode(QStringLiteral("M3N4P5"), expiryIn(300));
  time.advance(milliseconds(750));
  EXPECT_EQ(shown()->code(), "M3N4P5");
  EXPECT_EQ(shown()->countDown()->minutes(), "04");
}

TEST_F(RegisterTest, ACodeThatIsNotATextIsAnError) {
  screen = std::make_unique<RegisterWidget>();
  // Released directly, because answerCode can send a code only as a text.
  service.release(display(), step1(), json::parse(QStringLiteral(R"({"code":5,"dt_expires":"%1"})").arg(expiryIn(60))));
  time.advance(milliseconds(750));
  // Unlike a bad step 2, a bad first answer brings up no step at all; the error goes to the log.
  EXPECT_EQ(shown(), nullptr);
  EXPECT_TRUE(logs.has("\"code\" must be a text, not number (5)"));
}

}  // namespace
}  // namespace nestbay
