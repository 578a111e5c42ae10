// The whiteboard content on virtual time: fetching each list, rotating, the error cycle and the
// pushed stroke, clear and owner commands.

#include "app_test.h"
#include "common/glide.h"
#include "common/server/web_socket.h"
#include "fake_service.h"
#include "packages/whiteboards/content_whiteboard.h"

#include <QPointer>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::AppTest;
using testing::FakeService;
using testing::fixture;

// Lists are asked for under this object, although the commands pushed back name "whiteboard" or
// "user".
const QString kFriend = QStringLiteral("friend");
const QString kGet = QStringLiteral("get_whiteboard_data_for_board");

// Fixture that connects on virtual time and puts one content at a time on screen with show(). A
// test then answers its list requests with answerList() in the order it chooses and hands it
// commands with push().
class WhiteboardContentTest : public AppTest {
 protected:
  WhiteboardContentTest() {
    // The reply is set up before the connection starts, so it is there for a display lookup made
    // while connecting.
    service.on(QStringLiteral("display"), QStringLiteral("getByGuid"))
        .replyFile(QStringLiteral("service/display_record.json"));
    ws().connect().detach();
    time.advance(milliseconds(500));
  }

  // A content for a widget whose settings are `data`, on screen.
  ContentWhiteboard& show(const char* data) {
    auto record = std::make_shared<DataWidget>();
    record->type = QStringLiteral("whiteboard");
    record->color = QStringLiteral("Red");
    record->data = QString::fromUtf8(data);
    // The content is given only the holder, so the record has to be in it before the content is
    // built and attached.
    holder.setRecord(record);
    content = std::make_unique<ContentWhiteboard>(&holder);
    // Attaching starts the load: the first list is asked for within this call, and a content never
    // attached asks for nothing.
    content->setAttached(true);
    return *content;
  }

  // Answers the oldest unanswered request for a list.
  void answerList(qint64 listId, const Json& data) {
    // Goes from the oldest request on and skips answered ones, so two open requests for one list
    // are answered in the order they were made. A request without "list_id" yields null here,
    // which equals no number.
    for (std::size_t i = firstRequest; i < service.requests().size(); ++i) {
      const auto& r = service.requests()[i];
      if (!r.answered && r.action == kGet && r.inner.value("list_id", Json()) == listId) {
        service.answer(i, data);
        return;
      }
    }
    ADD_FAILURE() << "no open request for list " << listId;
  }

  // Answered requests are included. The ids stay JSON values, so a list asked for as the text "7"
  // would not pass for the number 7.
  std::vector<Json> listsAsked() const {
    std::vector<Json> ids;
    for (std::size_t i = firstRequest; i < service.requests().size(); ++i) {
      const auto& r = service.requests()[i];
      if (r.object == kFriend && r.action == kGet) {
        ids.push_back(r.inner["list_id"]);
      }
    }
    return ids;
  }

  // Wraps the data in the command envelope and gives it straight to the content, without passing
  // through the connection.
  void push(const char* data) {
    content->processCommand(Json::parse(std::string(R"({"type":"command","data":)") + data + "}"));
  }

  // Writes a drawing on one line for comparing. An entry without a point, null in the JSON,
  // becomes "-", as in "point(1,1) point(2,2) - point(3,3)".
  static QString pointsText(const WhiteboardDrawing& drawing) {
    QStringList parts;
    for (const WhiteboardEntry& e : drawing) {
      parts << (e ? QStringLiteral("%1(%2,%3)").arg(e->type).arg(e->x).arg(e->y) : QStringLiteral("-"));
    }
    return parts.join(QLatin1Char(' '));
  }

  FakeService service{channels};
  // Requests before this one belong to contents a test is done with.
  std::size_t firstRequest = 0;
  // Declared before `content`, which keeps a pointer to it: members go in reverse order, so the
  // holder outlives the content.
  RecordHolder holder;
  std::unique_ptr<ContentWhiteboard> content;
};

TEST_F(WhiteboardContentTest, OneListWithOneItemFadesInAfterTheAnswerAndStays) {
  ContentWhiteboard& board = show(R"({"lists":[7]})");
  EXPECT_TRUE(board.isLoading());
  EXPECT_TRUE(board.isShown()) << "\"Loading\" is on screen";
  ASSERT_EQ(service.count(kFriend, kGet), 1);
  EXPECT_EQ(json::dump(service.lastInner(kFriend, kGet)),
            R"({"action":"get_whiteboard_data_for_board","object":"friend","list_id":7})");

  answerList(7, fixture(QStringLiteral("whiteboards/list7_one_item.json")));
  // The answer ends the loading state at once, but the list is put in place only when the fade out
  // is over. Until then the current list is still the empty one with id 0.
  EXPECT_FALSE(board.isLoading());
  EXPECT_FALSE(board.hasError());
  time.advance(milliseconds(749));
  EXPECT_FALSE(board.isShown());
  EXPECT_EQ(board.currentList().id, 0);
  time.advance(milliseconds(1));
  EXPECT_TRUE(board.isShown());
  EXPECT_EQ(board.currentList().id, 7);
  EXPECT_EQ(board.currentUser().id, 3);
  EXPECT_EQ(board.userName(), "Ada");
  EXPECT_EQ(board.pictureUrl(), QUrl(settings().clientBaseUrl + "images/ada.webp"));
  EXPECT_EQ(pointsText(board.currentPoints()), "data(0,0) point(10,10) point(100,10) -");
  EXPECT_EQ(board.textColor(), QColor(Qt::black));  // red tiles write in black

  // A single list has nothing to rotate with: over 60 s, six turns' worth, it neither fades nor is
  // asked for again.
  EXPECT_FALSE(board.isRotating());
  time.advance(milliseconds(60000));
  EXPECT_TRUE(board.isShown());
  EXPECT_EQ(board.currentList().id, 7);
  EXPECT_EQ(service.count(kFriend, kGet), 1);
}

// The view fades `shown` over fadeDuration on the beat; the fade out must be over before the next
// load, which comes kFade after the settings change.
TEST_F(WhiteboardContentTest, ShownGoesOffAroundALoadForLongerThanTheViewsFadeTakes) {
  ContentWhiteboard& board = show(R"({"lists":[7]})");
  answerList(7, fixture(QStringLiteral("whiteboards/list7_one_item.json")));
  time.advance(milliseconds(750));
  EXPECT_TRUE(board.isShown());

  // A copy of the record on screen, changed only in its lists, as a settings change would deliver
  // it.
  DataWidget next = *holder.record();
  next.data = QStringLiteral(R"({"lists":[9]})");
  board.updateData(next);
  EXPECT_FALSE(board.isShown());
  // The fade must span more than one beat to be a fade at all, yet fit into kFade, or the new load
  // would change the content while it was still visible.
  EXPECT_GT(GlideCourse::beatsFor(milliseconds(board.fadeDuration())), 1) << "a fade, not a jump";
  EXPECT_LE(milliseconds(board.fadeDuration()), ContentWhiteboard::kFade) << "a glide is over within its duration";
  // One millisecond before kFade has passed, the last list asked for is still 7; the next one
  // starts the load of list 9.
  time.advance(ContentWhiteboard::kFade - milliseconds(1));
  EXPECT_FALSE(board.isShown());
  EXPECT_EQ(listsAsked().back(), Json(7)) << "the next load waits for the fade";
  time.advance(milliseconds(1));
  EXPECT_EQ(listsAsked().back(), Json(9));
}

TEST_F(WhiteboardContentTest, TwoListsRotateEveryTenSecondsStartingWithTheFirstToAnswer) {
  ContentWhiteboard& board = show(R"({"lists":[7,9]})");
  EXPECT_EQ(listsAsked(), std::vector<Json>{7});
  // Requests go out 20 ms apart without waiting for answers: list 9 is asked for while list 7 is
  // still open.
  time.advance(milliseconds(19));
  EXPECT_EQ(listsAsked(), std::vector<Json>{7});
  time.advance(milliseconds(1));
  EXPECT_EQ(listsAsked(), (std::vector<Json>{7, 9}));

  // List 9 answers first and therefore leads the rotation, although the settings name it second.
  answerList(9, fixture(QStringLiteral("whiteboards/list9_one_item.json")));
  EXPECT_TRUE(board.isLoading()) << "one of two answered";
  answerList(7, fixture(QStringLiteral("whiteboards/list7_one_item.json")));
  EXPECT_FALSE(board.isLoading());
  EXPECT_TRUE(board.isRotating());

  // Turns every 10 s from the last answer, each fading out and in again over 750 ms.
  std::vector<qint64> shown;
  time.advance(milliseconds(750));
  shown.push_back(board.currentList().id);
  for (int turn = 0; turn < 4; ++turn) {
    // The ten seconds run from one turn's start to the next and include the 750 ms of fading. That
    // leaves 9249 ms in which the list must stay visible, and one more starts the next turn.
    time.advance(milliseconds(10000 - 750 - 1));
    EXPECT_TRUE(board.isShown());
    time.advance(milliseconds(1));
    EXPECT_FALSE(board.isShown());
    time.advance(milliseconds(750));
    EXPECT_TRUE(board.isShown());
    shown.push_back(board.currentList().id);
  }
  // Five entries: the list first shown, then one for each of the four turns.
  EXPECT_EQ(shown, (std::vector<qint64>{9, 7, 9, 7, 9}));
  EXPECT_EQ(board.userName(), "Ben");
  EXPECT_EQ(pointsText(board.currentPoints()), "point(20,30) point(200.5,30) -");
}

TEST_F(WhiteboardContentTest, AnEmptyListOfTheWhiteboardTypeShowsItsOwnerWithAnEmptyDrawing) {
  ContentWhiteboard& board = show(R"({"lists":[7]})");
  // The answer holds no items, but the list's type makes it a whiteboard. One is made for it with
  // id 0 and the list's owner, so that the tile can show whose it is and later strokes have
  // somewhere to go.
  answerList(7, fixture(QStringLiteral("whiteboards/list7_empty_type5.json")));
  time.advance(milliseconds(750));
  EXPECT_TRUE(board.isShown());
  ASSERT_EQ(board.allWhiteboards().size(), 1u);
  EXPECT_EQ(board.allWhiteboards()[0].id, 0);
  EXPECT_EQ(board.currentList().id, 7);
  EXPECT_EQ(board.currentUser().id, 3);
  EXPECT_EQ(board.userName(), "Ada");
  EXPECT_EQ(board.userPicture(), "ada.webp");
  EXPECT_TRUE(board.currentPoints().empty());
}

TEST_F(WhiteboardContentTest, AListThatGivesNoWhiteboardEndsInTheErrorStateAndLoadsAgain) {
  ContentWhiteboard& board = show(R"({"lists":[7]})");
  answerList(7, fixture(QStringLiteral("whiteboards/list7_empty_type2.json")));
  // An answer that yields nothing does not end the load when no other list has given a whiteboard.
  // It runs on to its 15 s limit.
  EXPECT_TRUE(board.isLoading());
  time.advance(milliseconds(15000 - 1));
  EXPECT_FALSE(board.hasError());
  time.advance(milliseconds(1));
  EXPECT_TRUE(board.hasError());
  EXPECT_FALSE(board.isLoading());
  // The error stays for 10 s and then a new load begins, 25 s after the first one did.
  time.advance(milliseconds(10000 - 1));
  EXPECT_EQ(service.count(kFriend, kGet), 1);
  time.advance(milliseconds(1));
  EXPECT_EQ(service.count(kFriend, kGet), 2);
  EXPECT_TRUE(board.isLoading());
  EXPECT_FALSE(board.hasError());

  // Answered this time: shown, and the first load's time-out no longer counts.
  answerList(7, fixture(QStringLiteral("whiteboards/list7_one_item.json")));
  // Goes well past 15 s, so a time-out left over from either load would have raised the error
  // again.
  time.advance(milliseconds(30000));
  EXPECT_FALSE(board.hasError());
  EXPECT_EQ(board.currentList().id, 7);
  EXPECT_EQ(service.count(kFriend, kGet), 2);
}

// With nothing to ask for, the load can only run out: an error at 15 s, loading again at 25 s and
// the next error at 40 s.
TEST_F(WhiteboardContentTest, NoListsMeansNoRequestAndTheErrorCycleEveryTwentyFiveSeconds) {
  ContentWhiteboard& board = show("{}");
  time.advance(milliseconds(15000));
  EXPECT_TRUE(board.hasError());
  time.advance(milliseconds(10000));
  EXPECT_TRUE(board.isLoading());
  time.advance(milliseconds(15000));
  EXPECT_TRUE(board.hasError());
  EXPECT_EQ(service.count(kFriend, kGet), 0);
}

TEST_F(WhiteboardContentTest, TwoItemsOfOneListMergeTheirPointsInOrder) {
  ContentWhiteboard& board = show(R"({"lists":[7]})");
  answerList(7, fixture(QStringLiteral("whiteboards/list7_two_items.json")));
  // Items of the same list become one whiteboard with their points one after the other, not two
  // whiteboards taking turns.
  ASSERT_EQ(board.allWhiteboards().size(), 1u);
  EXPECT_EQ(board.allWhiteboards()[0].id, 41);
  EXPECT_EQ(board.allWhiteboards()[0].name, "Ada");
  time.advance(milliseconds(750));
  EXPECT_EQ(pointsText(board.currentPoints()), "point(1,1) point(2,2) - point(3,3)");
}

TEST_F(WhiteboardContentTest, BadAnswersAreLoggedOnOneLineAndKeepWhatCameBefore) {
  ContentWhiteboard& board = show(R"({"lists":[7,9]})");
  // Lets the request for list 9 go out as well; its missing answer is what the second half of the
  // test is about.
  time.advance(milliseconds(20));
  logs.clear();
  // The second item has a list id that is no integer: the first stays collected.
  Json answer = fixture(QStringLiteral("whiteboards/list7_one_item.json"));
  // The text "9" is refused as a list id. Items are taken one by one, so the first is already
  // collected when the second raises the error.
  answer["items"].push_back(Json::parse(R"({"list_id":"9"})"));
  answerList(7, answer);
  const QStringList errors = logs.starting(QStringLiteral("\"list_id\" must be"));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith(R"("list_id" must be an integer, not string ("9"))")) << errors[0].toStdString();
  // The place follows the message's closing bracket on the same line and ends with a file name and
  // line number, whatever the function is called.
  EXPECT_TRUE(errors[0].contains(QRegularExpression(R"(\)#0 +\S.*\(\w+\.cpp:\d+\)$)")))
      << "followed directly by where it was raised: " << errors[0].toStdString();
  EXPECT_EQ(board.allWhiteboards().size(), 1u);

  // A request that times out: "TIMEOUT", then "NO DATA" and the empty text, two error lines.
  logs.clear();
  // The request for list 9 gives up after 5 s. By then list 7 has a whiteboard, so the load ends
  // with that one instead of running to the 15 s limit.
  time.advance(milliseconds(5000));
  QStringList answerLines;
  for (const QString& line : logs.lines()) {
    if (line == "NO DATA" || line.startsWith("Not a JSON text")) {
      // "Not a JSON text" is exactly 15 characters, so the cut drops the rest of that message and
      // leaves the shorter "NO DATA" whole.
      answerLines << line.left(15);
    }
  }
  EXPECT_EQ(answerLines, (QStringList{"Not a JSON text", "NO DATA", "Not a JSON text"}));
  // List 9 is left out; list 7's whiteboard, collected before its answer's error, is shown.
  EXPECT_EQ(logs.starting(QStringLiteral("Whiteboard list")),
            QStringList{"Whiteboard list 9 gave no whiteboard and is left out until the next load"});
  EXPECT_FALSE(board.isLoading());
  EXPECT_FALSE(board.hasError());
  time.advance(milliseconds(750));
  EXPECT_EQ(board.currentList().id, 7);
}

TEST_F(WhiteboardContentTest, DuplicateUnknownAndFailingListsLeaveTheOthersToRotate) {
  const Json seven = fixture(QStringLiteral("whiteboards/list7_one_item.json"));
  const Json nine = fixture(QStringLiteral("whiteboards/list9_one_item.json"));
  const Json unknownType = fixture(QStringLiteral("whiteboards/list7_empty_type2.json"));
  // The ways a list can turn out: a drawing, a list of another type, an answer with no items, one
  // that cannot be read, and no answer at all.
  enum class Reply { Whiteboard, NotAWhiteboard, NoItems, Broken, Silent };
  struct Case {
    const char* name;
    const char* lists;
    std::vector<std::pair<qint64, Reply>> replies;  // in the order they come
    std::vector<Json> asked;
    milliseconds settledAfter;  // from the first request until the load is over
    std::vector<qint64> shown;  // the lists on screen over four turns; none: the error text
    QStringList leftOut;
  };
  // A repeated list counts once, at its first place: [7,9,7] asks for 7 and then 9, and [9,9] does
  // not rotate. List 12 is asked for at 20 ms and gives up 5 s later, which settles that load at
  // 5020 ms. Where no list gives a whiteboard, the full 15 s pass, and the list is logged once
  // although it was named twice.
  const Case cases[] = {
      {"a list named twice", R"({"lists":[9,9]})", {{9, Reply::Whiteboard}}, {9}, milliseconds(0), {9, 9, 9, 9}, {}},
      {"named twice among others",
       R"({"lists":[7,9,7]})",
       {{7, Reply::Whiteboard}, {9, Reply::Whiteboard}},
       {7, 9},
       milliseconds(20),
       {7, 9, 7, 9},
       {}},
      {"a list that is not a whiteboard",
       R"({"lists":[7,9]})",
       {{9, Reply::Whiteboard}, {7, Reply::NotAWhiteboard}},
       {7, 9},
       milliseconds(20),
       {9, 9, 9, 9},
       {"7"}},
      {"an answer without items",
       R"({"lists":[7,9]})",
       {{7, Reply::Whiteboard}, {9, Reply::NoItems}},
       {7, 9},
       milliseconds(20),
       {7, 7, 7, 7},
       {"9"}},
      {"a broken answer",
       R"({"lists":[9,7]})",
       {{9, Reply::Broken}, {7, Reply::Whiteboard}},
       {9, 7},
       milliseconds(20),
       {7, 7, 7, 7},
       {"9"}},
      // Its request times out after 5 s.
      {"a list that never answers",
       R"({"lists":[7,12,9]})",
       {{7, Reply::Whiteboard}, {9, Reply::Whiteboard}, {12, Reply::Silent}},
       {7, 12, 9},
       milliseconds(5020),
       {7, 9, 7, 9},
       {"12"}},
      {"none answers", R"({"lists":[7,7]})", {{7, Reply::NotAWhiteboard}}, {7}, milliseconds(15000), {}, {"7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before show(), which asks for the first list at once; taken later, it would miss that
    // request.
    firstRequest = service.requests().size();
    ContentWhiteboard& board = show(c.lists);
    logs.clear();
    // Enough for three lists, which are asked for at 0, 20 and 40 ms.
    time.advance(milliseconds(40));
    EXPECT_EQ(listsAsked(), c.asked);
    for (const auto& [list, reply] : c.replies) {
      switch (reply) {
        case Reply::Whiteboard:
          // Only lists 7 and 9 ever answer with a whiteboard, so these two fixtures are enough.
          answerList(list, list == 7 ? seven : nine);
          break;
        case Reply::NotAWhiteboard:
          answerList(list, unknownType);
          break;
        case Reply::NoItems:
          answerList(list, Json::parse(R"({"error":"unknown list"})"));
          break;
        case Reply::Broken:
          answerList(list, Json::parse(R"({"items":[{"list_id":"x"}]})"));
          break;
        case Reply::Silent:
          break;
      }
    }
    // Only loads held up by a silent or failing list are still open here. For list 12 the wait is
    // 5020 - 40 - 1 = 4979 ms, after which one more millisecond ends the load.
    if (c.settledAfter > milliseconds(40)) {
      time.advance(c.settledAfter - milliseconds(40) - milliseconds(1));
      EXPECT_TRUE(board.isLoading()) << "still waiting";
      time.advance(milliseconds(1));
    }
    EXPECT_FALSE(board.isLoading());
    EXPECT_EQ(board.hasError(), c.shown.empty());
    QStringList leftOut;
    for (const QString& line : logs.starting(QStringLiteral("Whiteboard list "))) {
      // Fields between spaces count from 0, so field 2 of "Whiteboard list 9 gave no whiteboard"
      // is the id, "9".
      leftOut << line.section(QLatin1Char(' '), 2, 2);
    }
    EXPECT_EQ(leftOut, c.leftOut);
    std::vector<qint64> shown;
    for (std::size_t turn = 0; turn < c.shown.size(); ++turn) {
      // The first look comes when the fade in begins, 750 ms after the load. Steps of 10 s keep
      // later looks 750 ms behind each turn's start, when the next list has just been put up.
      time.advance(milliseconds(turn == 0 ? 750 : 10000));
      shown.push_back(board.currentList().id);
    }
    EXPECT_EQ(shown, c.shown);
    // The first two lists shown differ exactly when more than one list is in rotation; [9, 9, 9,
    // 9] means a single one.
    EXPECT_EQ(board.isRotating(), c.shown.size() > 1 && c.shown[0] != c.shown[1]);
    // Ends this content before the next row notes its first request, so that no timer of the old
    // one can add requests to the new row's.
    content.reset();
  }
}

TEST_F(WhiteboardContentTest, AddAppendsToTheShownListAtOnceAndToOthersForTheirTurn) {
  ContentWhiteboard& board = show(R"({"lists":[7,9]})");
  time.advance(milliseconds(20));
  answerList(7, fixture(QStringLiteral("whiteboards/list7_one_item.json")));
  answerList(9, fixture(QStringLiteral("whiteboards/list9_one_item.json")));
  time.advance(milliseconds(750));
  ASSERT_EQ(board.currentList().id, 7);
  const QString before7 = pointsText(board.currentPoints());

  // Two signals are told apart: drawingChanged for a drawing replaced as a whole, and strokesAdded
  // for one that grew. The view can add the new strokes on the second without drawing the rest
  // again.
  int drawings = 0;
  int added = 0;
  QObject::connect(&board, &ContentWhiteboard::drawingChanged, [&drawings] { ++drawings; });
  QObject::connect(&board, &ContentWhiteboard::strokesAdded, [&added] { ++added; });
  // The drawing arrives as a text that itself holds JSON, hence the escaped quotes. Its null entry
  // is kept and shows as "-".
  push(
      R"({"object":"whiteboard","action":"add","list_id":7,"data":"[{\"type\":\"point\",\"x\":1.5,\"y\":2.5},null]"})");
  EXPECT_EQ(pointsText(board.currentPoints()), before7 + " point(1.5,2.5) -");
  EXPECT_EQ(added, 1);
  EXPECT_EQ(drawings, 0) << "grown in place, not replaced";
  // A number may come as a text or with a needless fraction: "7" and 8.0 are read as 7 and 8,
  // which shows when list 9 has its turn.
  push(R"({"object":"whiteboard","action":"add","list_id":9,"data":"[{\"type\":\"point\",\"x\":\"7\",\"y\":8.0}]"})");
  EXPECT_EQ(pointsText(board.currentPoints()), before7 + " point(1.5,2.5) -") << "list 9 is not on screen";
  EXPECT_EQ(added, 1);

  // Ignored: list ids below 1, a missing or null member, a list id that is neither a number
  // nor a text holding one, a drawing that does not read (logged).
  const char* ignored[] = {
      R"({"object":"whiteboard","action":"add","list_id":0,"data":"[{\"type\":\"point\"}]"})",
      R"({"object":"whiteboard","action":"add","list_id":-7,"data":"[{\"type\":\"point\"}]"})",
      R"({"object":"whiteboard","action":"add","list_id":"x","data":"[{\"type\":\"point\"}]"})",
      R"({"object":"whiteboard","action":"add","list_id":null,"data":"[{\"type\":\"point\"}]"})",
      R"({"object":"whiteboard","action":"add","list_id":7})",
      R"({"object":"whiteboard","action":"add","list_id":7,"data":"[{\"type\":\"point\"},{\"x\":\"far\"}]"})",
      R"({"action":"add","list_id":7,"data":"[{\"type\":\"point\"}]"})",
      R"({"object":null,"action":"add","list_id":7,"data":"[{\"type\":\"point\"}]"})",
  };
  logs.clear();
  for (const char* command : ignored) {
    push(command);
  }
  EXPECT_EQ(pointsText(board.currentPoints()), before7 + " point(1.5,2.5) -");
  // The stored whiteboard is checked as well as the one on screen, since a stroke kept in only one
  // of them would appear or vanish at the next turn.
  EXPECT_EQ(pointsText(board.allWhiteboards()[0].points), before7 + " point(1.5,2.5) -");
  // Of the eight commands only the one with the unreadable "far" logs anything. Its valid first
  // point is not added either: a drawing is taken whole or not at all.
  EXPECT_EQ(logs.lines(), QStringList{R"("x" must be a decimal number, not "far")"});

  // The load ended 750 ms before the strokes came, so the clock now stands at 11500 ms: past the
  // turn at 10000 and its fade, and well before the next turn at 20000.
  time.advance(milliseconds(10750));
  ASSERT_EQ(board.currentList().id, 9);
  EXPECT_EQ(pointsText(board.currentPoints()), "point(20,30) point(200.5,30) - point(7,8)");
}

TEST_F(WhiteboardContentTest, ClearTakesAListIdAsATextAndIgnoresZero) {
  ContentWhiteboard& board = show(R"({"lists":[7]})");
  answerList(7, fixture(QStringLiteral("whiteboards/list7_one_item.json")));
  time.advance(milliseconds(750));
  ASSERT_FALSE(board.currentPoints().empty());

  // Zero is ignored as a text and as a number, and so is a text that holds no number. With a valid
  // id the command still needs a "data" member that is not null.
  for (const char* command : {R"({"object":"whiteboard","action":"clear","list_id":"0","data":{}})",
                              R"({"object":"whiteboard","action":"clear","list_id":0,"data":{}})",
                              R"({"object":"whiteboard","action":"clear","list_id":"seven","data":{}})",
                              R"({"object":"whiteboard","action":"clear","list_id":"7"})",
                              R"({"object":"whiteboard","action":"clear","list_id":"7","data":null})"}) {
    push(command);
    EXPECT_EQ(board.currentPoints().size(), 4u) << command;
  }
  // What "data" holds does not matter as long as it is there; even the text "x" lets the clear
  // through.
  push(R"({"object":"whiteboard","action":"clear","list_id":"7","data":"x"})");
  EXPECT_TRUE(board.currentPoints().empty());
  // The stored drawing has to be emptied along with the shown one, or the old strokes would come
  // back with the list's next turn.
  EXPECT_TRUE(board.allWhiteboards()[0].points.empty());
}

TEST_F(WhiteboardContentTest, OwnerChangesReachEveryWhiteboardOfThatUser) {
  ContentWhiteboard& board = show(R"({"lists":[7,9]})");
  time.advance(milliseconds(20));
  answerList(7, fixture(QStringLiteral("whiteboards/list7_one_item.json")));
  answerList(9, fixture(QStringLiteral("whiteboards/list9_one_item.json")));
  time.advance(milliseconds(750));
  ASSERT_EQ(board.currentUser().id, 3);

  // User ids are compared with their type, unlike list ids, where a text holding a number is
  // accepted.
  push(R"({"object":"user","action":"name_changed","userId":"3","name":"Text id"})");
  EXPECT_EQ(board.userName(), "Ada") << "a text never equals a user id";
  push(R"({"object":"user","action":"name_changed","userId":3,"name":"Ada L."})");
  // User 4 owns list 9, which is not on screen. The new picture goes into that stored whiteboard
  // and leaves the one shown alone.
  push(R"({"object":"user","action":"profile_picture_updated","userId":4,"picture":"ben2.webp"})");
  EXPECT_EQ(board.userName(), "Ada L.");
  EXPECT_EQ(board.allWhiteboards()[0].name, "Ada L.");
  EXPECT_EQ(board.allWhiteboards()[1].picture, "ben2.webp");
  EXPECT_EQ(board.userPicture(), "ada.webp");

  logs.clear();
  // A name of the wrong type is logged and changes nothing, so the name set just before stays.
  push(R"({"object":"user","action":"name_changed","userId":3,"name":7})");
  EXPECT_EQ(logs.lines(), QStringList{R"("name" must be a text, not number (7))"});
  EXPECT_EQ(board.userName(), "Ada L.");

  // Brings list 9 on screen, where the picture changed in the meantime must appear.
  time.advance(milliseconds(10750));
  EXPECT_EQ(board.userName(), "Ben");
  EXPECT_EQ(board.userPicture(), "ben2.webp");
}

TEST_F(WhiteboardContentTest, ANewRecordFadesOutLoadsItsListsAndDropsTheOldLoad) {
  ContentWhiteboard& board = show(R"({"lists":[7]})");
  answerList(7, fixture(QStringLiteral("whiteboards/list7_one_item.json")));
  time.advance(milliseconds(750));
  ASSERT_TRUE(board.isShown());

  DataWidget next = *holder.record();
  next.data = QStringLiteral(R"({"lists":[9,7]})");
  next.color = QStringLiteral("Blue");
  board.updateData(next);
  EXPECT_FALSE(board.isShown());
  // The holder has the new record at once, although the load of its lists waits until the fade out
  // is over.
  EXPECT_EQ(holder.record()->data, next.data);
  EXPECT_EQ(board.textColor(), QColor(Qt::white)) << "the text colour follows the record's colour";
  time.advance(milliseconds(750));
  // What fades in again is the loading text, not the old whiteboard.
  EXPECT_TRUE(board.isShown());
  EXPECT_TRUE(board.isLoading());
  EXPECT_EQ(board.currentList().id, 0) << "cleared for the new load";
  // Both lists of the new record are now asked for. List 7 is asked for a second time, as nothing
  // is carried over from the earlier load.
  time.advance(milliseconds(20));
  EXPECT_EQ(listsAsked(), (std::vector<Json>{7, 9, 7}));

  // Another record before these answers: once its load begins, they belong to a load that is over.
  next.data = QStringLiteral(R"({"lists":[9]})");
  board.updateData(next);
  time.advance(milliseconds(750));
  EXPECT_EQ(listsAsked(), (std::vector<Json>{7, 9, 7, 9}));
  // The oldest open requests for 7 and 9 are the ones of the dropped load, so these two answers
  // must collect nothing and must not end the new load.
  answerList(7, fixture(QStringLiteral("whiteboards/list7_one_item.json")));
  answerList(9, fixture(QStringLiteral("whiteboards/list9_one_item.json")));
  EXPECT_TRUE(board.allWhiteboards().empty());
  EXPECT_TRUE(board.isLoading());
  // The second open request for list 9 belongs to the current load, so the same answer counts this
  // time.
  answerList(9, fixture(QStringLiteral("whiteboards/list9_one_item.json")));
  time.advance(milliseconds(750));
  EXPECT_EQ(board.currentList().id, 9);
  EXPECT_FALSE(board.isRotating());
}

TEST_F(WhiteboardContentTest, NothingHappensBeforeTheStartOrAfterTheContentIsGone) {
  // A holder of its own, declared outside the block below so that it outlives the content that
  // points to it.
  RecordHolder quiet;
  auto record = std::make_shared<DataWidget>();
  record->data = QStringLiteral(R"({"lists":[7]})");
  quiet.setRecord(record);
  {
    ContentWhiteboard unseen(&quiet);
    // The content is never attached. Commands and updates must then pass without a request and
    // without touching the holder's record, which is compared as a pointer.
    unseen.processCommand(Json::parse(R"({"data":{"object":"w","action":"clear","list_id":7,"data":1}})"));
    unseen.updateData(DataWidget());
    EXPECT_EQ(service.count(kFriend, kGet), 0);
    EXPECT_EQ(quiet.record(), record);
  }

  show(R"({"lists":[7,9]})");
  time.advance(milliseconds(20));
  answerList(7, fixture(QStringLiteral("whiteboards/list7_one_item.json")));
  answerList(9, fixture(QStringLiteral("whiteboards/list9_one_item.json")));
  // Both lists are loaded, so at least the rotation's timer is pending. The count must fall when
  // the content goes, which shows that it takes its timers with it.
  const int before = time.pendingTimers();
  content.reset();
  EXPECT_LT(time.pendingTimers(), before);
  time.advance(milliseconds(60000));  // a timer or fade outliving the content would crash here
  EXPECT_EQ(service.count(kFriend, kGet), 2);
}

}  // namespace
}  // namespace nestbay
