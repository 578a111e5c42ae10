// The content base every view builds on, and the request-level service fake the views are tested with.

#include "app_test.h"
#include "common/main_widget/board_widget/widget_container.h"
#include "common/server/web_socket.h"

#include <QPointer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::AppTest;

// A view that records what the base lets through to it.
class ProbeView : public ContentView {
 public:
  using ContentView::ContentView;
  QUrl viewSource() const override { return viewUrl(QStringLiteral("probe/Probe.qml")); }

  // Counts calls of start(), and below it the timer's ticks, so a test can tell a second start
  // from a running timer.
  int starts = 0;
  int ticks = 0;
  QStringList records;
  // Stays on until the test clears it; takeRecord does not reset it after throwing.
  bool failNext = false;

 protected:
  // Called by the base when the view is first attached. The timer is made through every(), which
  // ties it to the view's life, so there is no stop call here.
  void start() override {
    ++starts;
    every(milliseconds(1000), [this] { ++ticks; });
  }
  // Throws before it notes anything down, so a refused record leaves no trace in the list. The
  // base has to catch the exception.
  void takeRecord(const DataWidget& record) override {
    if (failNext) {
      throw std::runtime_error("cannot take it");
    }
    records << record.data;
  }
};

DataWidget withData(const char* data) {
  DataWidget w;
  w.data = QString::fromLatin1(data);
  return w;
}

class ContentViewTest : public AppTest {};

TEST_F(ContentViewTest, StartsOnceWhenFirstShownAndTakesRecordsOnlyFromThen) {
  RecordHolder holder;
  ProbeView view(&holder);
  // Not attached yet, so the record that follows comes too early: it is dropped and not kept for
  // later.
  view.updateData(withData("early"));
  EXPECT_TRUE(view.records.isEmpty()) << "before its drawing side is set up a record is lost";
  EXPECT_EQ(view.starts, 0);

  view.setAttached(true);
  // Detaching and attaching again stands for a view that is hidden and shown; start() must not run
  // a second time, or the timer would be doubled.
  view.setAttached(false);
  view.setAttached(true);
  EXPECT_EQ(view.starts, 1) << "shown again, not started again";

  view.updateData(withData("a"));
  logs.clear();
  view.failNext = true;
  view.updateData(withData("b"));
  EXPECT_TRUE(logs.lines().isEmpty()) << "a record the view cannot take is dropped without a line";
  view.failNext = false;
  view.updateData(withData("c"));
  // "early" came before the first showing and "b" was refused. That "c" is here shows that a
  // refused record does not stop later ones.
  EXPECT_EQ(view.records, (QStringList{"a", "c"}));
}

TEST_F(ContentViewTest, ItsTimersEndWithIt) {
  RecordHolder holder;
  // Made with new because the test deletes it halfway and goes on running without it.
  auto* view = new ProbeView(&holder);
  QPointer<ProbeView> alive(view);
  view->setAttached(true);
  time.advance(milliseconds(3000));
  EXPECT_EQ(view->ticks, 3);
  const int pending = time.pendingTimers();
  delete view;
  // Exactly one fewer: deleting the view removes its own timer and no other.
  EXPECT_EQ(time.pendingTimers(), pending - 1);
  time.advance(milliseconds(3000));  // a timer that outlived its view would touch freed memory here
  EXPECT_TRUE(alive.isNull());
}

TEST_F(ContentViewTest, ACommandsTargetNeedsTextObjectAndActionInsideData) {
  // The target is read from inside "data", and the outer action plays no part: the second row has
  // "x" outside and gives list/delete_share. Both keys must be there as texts, and "data" must be
  // an object, since JSON text in a string is not opened.
  const struct {
    const char* command;
    const char* target;  // "object/action", or "" for none
  } cases[] = {
      {R"({"type":"command","action":"bill","data":{"object":"bill","action":"add","id":4}})", "bill/add"},
      {R"({"action":"x","data":{"action":"delete_share","object":"list"}})", "list/delete_share"},
      {R"({"action":"x","data":{"object":"bill"}})", ""},
      {R"({"action":"x","data":{"object":"bill","action":null}})", ""},
      {R"({"action":"x","data":{"object":7,"action":"add"}})", ""},
      {R"({"action":"x","data":"{\"object\":\"bill\",\"action\":\"add\"}"})", ""},
      {R"({"action":"x"})", ""},
      {R"([1,2])", ""},
  };
  for (const auto& c : cases) {
    const Json command = Json::parse(c.command);
    const auto target = ContentView::commandTarget(command);
    // A missing target becomes a null QString, which compares equal to the empty text in the
    // table.
    EXPECT_EQ(target ? target->object + "/" + target->action : QString(), QString::fromLatin1(c.target)) << c.command;
    if (target) {
      EXPECT_EQ(target->data->value("object", std::string()), target->object.toStdString());
    }
  }
}

TEST_F(ContentViewTest, AViewIgnoresCommandsItDoesNotKnowButThePlaceholderLogsEach) {
  // withData sets no type, so this tile belongs to no known kind of widget and shows the
  // placeholder.
  WidgetContainer tile(withData("{}"));
  RecordHolder holder;
  ProbeView view(&holder);
  logs.clear();
  view.processCommand(Json::parse(R"({"type":"command","action":"bill","data":{"object":"bill","action":"add"}})"));
  EXPECT_TRUE(logs.lines().isEmpty());

  // The tile's content has to be set up before a command can reach it.
  tile.setUpView();
  for (const char* command : {R"({"action":"bill","data":{"object":"bill","action":"add"}})", R"({"action":"x"})"}) {
    logs.clear();
    tile.commandReceived(Json::parse(command));
    EXPECT_EQ(logs.lines(), QStringList{"The placeholder content takes no commands"}) << command;
  }
}

// The service fake: answers by (object, action) as later events, holds, delays, never answers, and
// records every request's inner object.
class FakeServiceTest : public AppTest {
 protected:
  // Connects first, because requests need an open link, and then notes how many requests that
  // already caused. Tests add their own index to this number, so first + 1 is the second request
  // they made.
  FakeServiceTest() {
    ws().connect().detach();
    time.advance(milliseconds(500));
    first = service.requests().size();  // every connection asks for the display record
  }
  // Asks like a content does; answers land in `answers`.
  void ask(const char* object, const char* action, int n, int timeout = 5) {
    // The number n travels in the request and also marks its answer, as in "2:...", so a test can
    // see which request was answered and in what order. The callback copies n because it runs
    // after this function has returned. The time-out is in seconds.
    Json inner = Json::object();
    inner["action"] = action;
    inner["object"] = object;
    inner["n"] = n;
    ws().request(
        QString::fromLatin1(object), inner,
        [this, n](const QString& a) { answers << QStringLiteral("%1:%2").arg(n).arg(a); }, timeout);
  }
  QStringList answers;
  std::size_t first = 0;
};

TEST_F(FakeServiceTest, AnswersByObjectAndActionFromFixturesAsLaterEvents) {
  service.on("display", "getByGuid").replyFile(QStringLiteral("service/display_record.json"));
  service.on("bill", "get_bills_for_board").reply(Json::parse(R"({"bills":[]})")).late(milliseconds(300));
  ask("display", "getByGuid", 1);
  ask("bill", "get_bills_for_board", 2);
  ask("bill", "other", 3, 1);
  EXPECT_TRUE(answers.isEmpty()) << "never inside the request";
  // Moving on by zero time runs the events that are already due, which is how an answer without a
  // delay arrives.
  time.advance(milliseconds(0));
  EXPECT_EQ(answers, QStringList{R"(1:{"id":12,"name":"Kitchen","user_id":3})"});
  // Steps to 1 ms before the 300 ms delay ends and then over it, which pins the delay down
  // exactly.
  time.advance(milliseconds(299));
  EXPECT_EQ(answers.size(), 1);
  time.advance(milliseconds(1));
  EXPECT_EQ(answers.last(), R"(2:{"bills":[]})");
  time.advance(milliseconds(1000));
  // A time-out calls the callback twice, first with "TIMEOUT" and then with an empty text. The
  // third request was given 1 second, and 1300 ms have passed by now.
  EXPECT_EQ(answers.mid(2), (QStringList{"3:TIMEOUT", "3:"})) << "a request without a rule is held";

  ASSERT_EQ(service.requests().size(), first + 3);
  EXPECT_EQ(service.count("bill", "get_bills_for_board"), 1);
  // Compared as text, so the order in which the keys were set must survive as well.
  EXPECT_EQ(json::dump(service.lastInner("bill", "get_bills_for_board")),
            R"({"action":"get_bills_for_board","object":"bill","n":2})");
}

TEST_F(FakeServiceTest, HeldAnswersGoWhenReleasedInAnyOrderAndNeverMeansTheTimeOut) {
  service.on("bill", "get").hold();
  service.on("joke", "get10").never();
  ask("bill", "get", 1);
  ask("bill", "get", 2);
  ask("joke", "get10", 3, 4);
  time.advance(milliseconds(1000));
  EXPECT_TRUE(answers.isEmpty());
  // The second request is answered before the first, and the answers must land in that order, each
  // with its own number.
  service.answer(first + 1, Json::parse(R"({"late":false})"));
  service.answer(first, Json::parse(R"({"late":true})"));
  EXPECT_EQ(answers, (QStringList{R"(2:{"late":false})", R"(1:{"late":true})"}));
  // release returns how many requests it answered. Both held ones were already answered by hand,
  // so there is nothing left.
  EXPECT_EQ(service.release("bill", "get"), 0) << "each request is answered once";
  // 1000 ms passed earlier, so this reaches the 4 seconds given to the third request.
  time.advance(milliseconds(3000));
  EXPECT_EQ(answers.mid(2), (QStringList{"3:TIMEOUT", "3:"}));

  ask("bill", "get", 4);
  // This is the fourth request of the test, hence first + 3. The null text stands for an absent
  // "data" and reaches the callback as the word "null".
  service.answerRaw(first + 3, QString());
  EXPECT_EQ(answers.last(), "4:null") << "a response without \"data\"";
}

TEST_F(FakeServiceTest, TheLatestOrTheNthRequestOfAKindIsAnsweredAndAMissingOneFailsTheTest) {
  ask("bill", "get", 1);
  ask("joke", "get", 2);    // the same action of another object
  ask("bill", "other", 3);  // another action of the same object
  ask("bill", "get", 4);
  ask("bill", "get", 5);
  service.answerLatest("bill", "get", Json("latest"));
  // Positions count from zero within the same object and action. The requests for bill/get are n =
  // 1, 4 and 5, so position 1 is n = 4, and the joke and bill/other requests are skipped.
  service.answerNth("bill", "get", 1, Json("second"));
  service.answerNth("bill", "get", 0, Json("first"));
  EXPECT_EQ(answers, (QStringList{R"(5:"latest")", R"(4:"second")", R"(1:"first")"}));
  // The macro expects the failure and checks its message, so the fake's complaint about a missing
  // request does not fail this test.
  EXPECT_NONFATAL_FAILURE(service.answerLatest("bill", "none", Json()), "no request bill/none");
  EXPECT_NONFATAL_FAILURE(service.answerNth("bill", "get", 3, Json()), "no request 3 of bill/get (3 sent)");
  EXPECT_EQ(answers.size(), 3) << "a missing request answers nothing else";
}

TEST_F(FakeServiceTest, AnAnswerForADroppedConnectionIsLost) {
  service.on("bill", "get").reply(Json::object()).late(milliseconds(100));
  ask("bill", "get", 1);
  // The link goes down while the answer is still waiting out its 100 ms.
  channel().drop();
  time.advance(milliseconds(100));
  EXPECT_TRUE(answers.isEmpty());
  // The fake counts the request as answered although the callback heard nothing, so this flag does
  // not prove delivery.
  EXPECT_TRUE(service.requests()[first].answered);
}

}  // namespace
}  // namespace nestbay
