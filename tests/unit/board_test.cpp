// The board: its stored copy, full and pushed changes, list access and the grid.

#include "app_test.h"
#include "board_records.h"
#include "common/board.h"
#include "common/main_widget/board_widget/board_widget.h"
#include "common/main_widget/board_widget/widget_container.h"
#include "common/main_widget/board_widget/widget_content.h"
#include "common/server/web_socket.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::AppTest;
using testing::kBoardKey;
using testing::widgetJson;


// Fixture for a whole board running against the test clock, service, preferences and channel that
// AppTest supplies. A test calls makeBoard, sends changes with pushChanges or straight to the
// board, moves time forward, then reads the shared lists stackList() and widgets(). Nothing that
// waits on a timer happens until time.advance is called, so each expected delay can be checked to
// the millisecond.
class BoardTest : public AppTest {
 protected:
  // Sets the shared state a board reads: cleared metrics, a device id, a user and an open
  // connection. User id 7 comes back as "user_id" in the list access request.
  BoardTest() {
    BoardMetrics::instance().reset();
    deviceGuid() = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    displayData().userId = 7;
    displayData().backgroundColor = QStringLiteral("4280361249");
    ws().connect().detach();
    // Gives the connection time to finish its opening work before the sent messages are cleared,
    // so that a test sees only what it caused itself.
    time.advance(milliseconds(500));
    channel().sent.clear();
  }
  // The metrics are one shared instance, so a grid measured here would otherwise carry over into
  // the next test. This body runs before the board member is destroyed.
  ~BoardTest() override { BoardMetrics::instance().reset(); }

  // Pass std::nullopt to leave the preference key unwritten. The text has to be stored before the
  // board is made, because the board takes its first tiles from it. On a second call the new board
  // is built while the old one still exists, since the assignment destroys the old one last; tests
  // that loop therefore clear the stack first.
  BoardWidget& makeBoard(const std::optional<QString>& stored) {
    if (stored) {
      prefs().setString(kBoardKey, *stored);
    }
    board = std::make_unique<BoardWidget>();
    board->setAttached(true);
    // Tiles from the stored copy are already listed, so no rowsInserted signal will come for them.
    // The connection after this handles later ones and ends with the board, its context object.
    drawTiles();
    // The view draws a tile as soon as the board lists it.
    QObject::connect(board->tiles(), &QAbstractItemModel::rowsInserted, board.get(), [this] { drawTiles(); });
    return *board;
  }

  // What the view does for every tile it draws.
  void drawTiles() {
    for (WidgetContainer* tile : stackList()) {
      // A tile that has content is skipped, so drawTiles can be called any number of times and
      // still sets each tile up once.
      if (tile->content() == nullptr) {
        tile->setUpView();
      }
    }
  }

  // Ids in stack order. A collapsing tile is missing here even while the board still has a row for
  // it.
  QList<qint64> tileIds() const {
    QList<qint64> ids;
    for (WidgetContainer* tile : stackList()) {
      ids << tile->record().id;
    }
    return ids;
  }

  QString stored() const { return prefs().getString(kBoardKey).value_or(QStringLiteral("<none>")); }

  void pushChanges(const QString& changes) {
    Json command = Json::object();
    command["type"] = "command";
    command["action"] = "widgets";
    // The changes travel as a string holding JSON, not as a nested object, so they are encoded
    // twice. Malformed changes therefore still make a well-formed command.
    command["data"] = changes.toStdString();
    channel().push(json::dump(command));
    drawTiles();
  }

  // Destroyed before the AppTest base, so the clock, channel and preferences outlive the board and
  // its timers.
  std::unique_ptr<BoardWidget> board;
};

TEST_F(BoardTest, WithoutAStoredCopyStoresAnEmptyBoard) {
  makeBoard(std::nullopt);
  EXPECT_EQ(stored(), "[]");
  EXPECT_TRUE(stackList().isEmpty());
}

// The ids run downwards, so a board that sorted its tiles by id would fail here.
TEST_F(BoardTest, TheStoredCopyGivesTilesInOrder) {
  makeBoard(QStringLiteral("[%1,%2]").arg(widgetJson(4), widgetJson(2)));
  EXPECT_EQ(tileIds(), (QList<qint64>{4, 2}));
  ASSERT_EQ(widgets().size(), 2u);
  EXPECT_EQ(widgets()[0].id, 4);
  EXPECT_EQ(widgets()[1].id, 2);
}

// The three texts are an object instead of an array, an array cut short, and an array with a
// string between two records. Only the last gets as far as making a tile: record 1 is read, "x"
// ends the reading and record 3 is never reached.
TEST_F(BoardTest, AnUnreadableStoredCopyStartsEmptyAndIsKept) {
  for (const QString& broken :
       {QStringLiteral("{\"id\":1}"), QStringLiteral("[{\"id\":1"), QStringLiteral("[{\"id\":1},\"x\",{\"id\":3}]")}) {
    stackList().clear();
    logs.clear();
    makeBoard(broken);
    EXPECT_EQ(stored(), broken);
    // True for the third text alone: the first does not start with "[{" and the second does not
    // end with "]".
    if (broken.endsWith("]") && broken.startsWith("[{")) {
      EXPECT_EQ(tileIds(), QList<qint64>{1}) << "tiles read before a bad record stay";
      EXPECT_EQ(logs.lines().size(), 2) << "an unhandled error: text and trace";
    } else {
      EXPECT_TRUE(stackList().isEmpty());
      EXPECT_EQ(logs.lines().size(), 1) << "logged as its text";
    }
  }
}

// Tile 1 is in both lists and takes the new data, tile 3 is new, and tile 2 is absent from the new
// list and so collapses.
TEST_F(BoardTest, FullReplacementUpdatesAddsAndCollapses) {
  makeBoard(QStringLiteral("[%1,%2]").arg(widgetJson(1), widgetJson(2)));
  board->updateWidgets(json::parse(QStringLiteral("[%1,%2]").arg(widgetJson(1, "{\"n\":1}"), widgetJson(3))));
  drawTiles();
  EXPECT_EQ(tileIds(), (QList<qint64>{1, 3})) << "a collapsed tile leaves the stack";
  EXPECT_EQ(stackList()[0]->record().data, "{\"n\":1}");
  EXPECT_FALSE(stackList()[1]->isCollapsed());
  ASSERT_EQ(widgets().size(), 2u);
  EXPECT_EQ(widgets()[0].id, 1);
  EXPECT_EQ(widgets()[1].id, 3);
  EXPECT_EQ(stored(), QStringLiteral("[%1,%2]").arg(widgetJson(1), widgetJson(2))) << "the caller stores";
}

// Ids need not be unique in a stored board. An update reaches both tiles with id 5, and a full
// list with a single record for 5 keeps both, giving two entries in widgets().
TEST_F(BoardTest, TwoTilesWithOneId) {
  makeBoard(QStringLiteral("[%1,%2]").arg(widgetJson(5), widgetJson(5, "{}", 6)));
  pushChanges(R"({"update":[{"id":5,"width":3,"height":2,"type":"bill","data":"{\"x\":1}"}]})");
  EXPECT_EQ(stackList()[0]->record().data, "{\"x\":1}");
  EXPECT_EQ(stackList()[1]->record().data, "{\"x\":1}");
  board->updateWidgets(json::parse(QStringLiteral("[%1]").arg(widgetJson(5))));
  EXPECT_EQ(widgets().size(), 2u) << "one record for each matching tile";
}

// The command names delete, update and add in the reverse of the order they are applied. Were the
// update run first, id 7 would have no tile yet and its width would stay 3 instead of becoming 5.
TEST_F(BoardTest, PushedChangesApplyAddThenUpdateThenDelete) {
  makeBoard(QStringLiteral("[%1,%2]").arg(widgetJson(1), widgetJson(2)));
  pushChanges(
      R"({"delete":[{"id":2}],"update":[{"id":7,"width":5,"height":1}],"add":[{"id":7,"width":3,"height":2}]})");
  EXPECT_EQ(tileIds(), (QList<qint64>{1, 7})) << "tile 2 collapsed and left the stack";
  EXPECT_EQ(stackList()[1]->record().width, 5) << "the update saw the tile the add made";
  EXPECT_EQ(widgets().size(), 2u) << "an added widget is not in the list";
  EXPECT_EQ(stored(), QStringLiteral("[%1,%2]").arg(widgetJson(1), widgetJson(2))) << "nothing is stored";

  channel().sent.clear();
  channel().push(R"({"type":"command","action":"get_widgets","userId":1,"return_device_id":"p"})");
  // The answer's "data" is itself JSON text, so it is parsed a second time to reach the array.
  const Json list = json::parse(json::toQString(json::parseObject(channel().sent.last())["data"]));
  EXPECT_EQ(list.size(), 2u) << "get_widgets answers without the added widget";
}

TEST_F(BoardTest, AnAddForAnIdOnTheBoardUpdatesThatTileAndNeverMakesASecond) {
  makeBoard(QStringLiteral("[%1]").arg(widgetJson(1)));
  const QString joke = QStringLiteral(R"({"add":[{"id":7,"type":"jokes","width":4,"height":2,"data":"{}"}]})");
  pushChanges(joke);
  // Lets the new tile's content send its first request, so that the count taken below is a settled
  // baseline for the repeated adds.
  time.advance(milliseconds(1000));
  ASSERT_EQ(tileIds(), (QList<qint64>{1, 7}));
  WidgetContainer* tile = stackList()[1];
  QObject* content = tile->content();
  const std::size_t asked = service.requests().size();
  ASSERT_GT(asked, 0u) << "the joke tile asks for jokes";

  // The service sends the same add again and again: one tile, one content, no more requests.
  for (int i = 0; i < 20; ++i) {
    pushChanges(joke);
    time.advance(milliseconds(50));
  }
  EXPECT_EQ(tileIds(), (QList<qint64>{1, 7}));
  EXPECT_EQ(stackList()[1], tile);
  EXPECT_EQ(tile->content(), content);
  EXPECT_EQ(service.requests().size(), asked);
  EXPECT_EQ(board->tiles()->rowCount(), 2);

  // An add that differs moves the tile it names; two adds of one new id in one command make one
  // tile, the later record winning; a stored tile is named by an add as well.
  pushChanges(R"({"add":[{"id":7,"type":"jokes","width":6,"height":2,"pos_left":3,"data":"{}"},)"
              R"({"id":9,"type":"bill","width":3,"height":1},{"id":9,"type":"bill","width":2,"height":1},)"
              R"({"id":1,"type":"bill","width":3,"height":2,"data":"{\"n\":2}"}]})");
  // Known ids keep their place and new ones go to the end, so the stack stays 1, 7 and gains a
  // single 9.
  EXPECT_EQ(tileIds(), (QList<qint64>{1, 7, 9}));
  EXPECT_EQ(tile->record().width, 6);
  EXPECT_EQ(tile->record().posLeft, 3);
  EXPECT_EQ(stackList()[2]->record().width, 2);
  EXPECT_EQ(stackList()[0]->record().data, "{\"n\":2}");
  EXPECT_EQ(widgets().size(), 1u) << "added widgets stay out of the list";

  // Once deleted, an add of the id makes a tile again.
  pushChanges(R"({"delete":[{"id":9}]})");
  pushChanges(R"({"add":[{"id":9,"type":"bill","width":2,"height":1}]})");
  EXPECT_EQ(tileIds(), (QList<qint64>{1, 7, 9}));
}

// The record for 8 fails, which also drops the valid record for 9 and the delete that would have
// followed, so tile 1 stays.
TEST_F(BoardTest, AnAddWithoutHeightAddsNothingAndStopsTheRest) {
  makeBoard(QStringLiteral("[%1]").arg(widgetJson(1)));
  logs.clear();
  pushChanges(R"({"add":[{"id":8,"width":3},{"id":9,"width":3,"height":1}],"delete":[{"id":1}]})");
  EXPECT_EQ(tileIds(), QList<qint64>{1});
  EXPECT_FALSE(stackList()[0]->isCollapsed());
  EXPECT_TRUE(logs.has("An added widget must carry an integer \"height\""));
}

// Elements are applied one by one without rollback. In the first case tile 1 gets width 5, then
// the number 7 ends the push, so tile 2 keeps width 3 and the delete of tile 1 never runs.
TEST_F(BoardTest, AnUpdateOrDeleteElementThatIsNoObjectEndsThePushThere) {
  struct Case {
    const char* changes;
    int widthOfTile1;  // what the elements before the bad one did
    bool tile1Collapsed;
    const char* error;
  };
  const Case cases[] = {
      {R"({"update":[{"id":1,"width":5,"height":1},7,{"id":2,"width":6,"height":1}],"delete":[{"id":1}]})", 5, false,
       "A widget to update must be a JSON object, not number"},
      {R"({"update":[null,{"id":2,"width":6,"height":1}]})", 3, false,
       "A widget to update must be a JSON object, not null"},
      {R"({"delete":[{"id":1},"2",{"id":2}]})", 3, true, "A widget to delete must be a JSON object, not string"},
      {R"({"delete":[[2]]})", 3, false, "A widget to delete must be a JSON object, not array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changes);
    stackList().clear();
    makeBoard(QStringLiteral("[%1,%2]").arg(widgetJson(1), widgetJson(2)));
    logs.clear();
    // Both pointers are taken before the push because a collapsed tile leaves the stack and shifts
    // the indexes. They stay valid since no time passes and the collapse cannot end.
    WidgetContainer* tile1 = stackList()[0];
    WidgetContainer* tile2 = stackList()[1];
    pushChanges(QString::fromLatin1(c.changes));
    EXPECT_EQ(tile1->record().width, c.widthOfTile1);
    EXPECT_EQ(tile1->isCollapsed(), c.tile1Collapsed);
    EXPECT_EQ(stackList().contains(tile1), !c.tile1Collapsed) << "a collapsed tile leaves the stack";
    EXPECT_EQ(tile2->record().width, 3) << "nothing after the bad element is applied";
    EXPECT_FALSE(tile2->isCollapsed()) << "nothing after the bad element is applied";
    EXPECT_EQ(logs.count(QString::fromLatin1(c.error)), 1) << logs.lines().join(" | ").toStdString();
  }
}

// Unlike an element that is no object, a text id does not stop the push: the delete of 2.0 after
// it still takes effect.
TEST_F(BoardTest, PushedIdsAreComparedAsNumbers) {
  makeBoard(QStringLiteral("[%1,%2]").arg(widgetJson(1), widgetJson(2)));
  pushChanges(R"({"delete":[{"id":"1"},{"id":2.0}]})");
  EXPECT_EQ(tileIds(), QList<qint64>{1}) << "a text id matches nothing; 2.0 is 2";
}

// The ids of all tiles go out in one request, without duplicates and in the order first met: 5,7,5
// and 9 become 5,7,9.
TEST_F(BoardTest, ListAccessKeepsOnlyAllowedListsAndStoresAfterEachTile) {
  makeBoard(
      QStringLiteral("[%1,%2,%3]")
          .arg(widgetJson(1, "{\"lists\":[5,7,5],\"mode\":\"a\"}"), widgetJson(2, "{\"lists\":[9]}"), widgetJson(3)));
  QStringList saves;
  QObject spy;
  callbacks().saveBoardWidgetsToPrefs.fill(&spy, [&saves](const QString& text) { saves << text; });

  const QString client = QStringLiteral("client"), access = QStringLiteral("validateListAccess");
  time.advance(milliseconds(2499));
  EXPECT_EQ(service.count(client, access), 0);
  time.advance(milliseconds(1));
  ASSERT_EQ(service.count(client, access), 1) << "2.5 s after creation";
  EXPECT_EQ(json::dump(service.lastInner(client, access)),
            R"({"action":"validateListAccess","object":"client","lists":[5,7,9],"user_id":7})");

  // Each pair is a list id and its access value. The 0 removes list 7, while 1 and 2 both keep
  // theirs. Tile 1 goes from [5,7,5] to [5], losing the duplicate too, and its "mode" is
  // untouched.
  service.release(client, access, json::parse(QStringLiteral("[[5,1],[7,0],[9,2]]")));
  EXPECT_EQ(stackList()[0]->record().data, "{\"lists\":[5],\"mode\":\"a\"}");
  EXPECT_EQ(stackList()[1]->record().data, "{\"lists\":[9]}");
  // Tile 3 has no lists and causes no save, yet each save holds the whole board, which is why the
  // last one has three records.
  ASSERT_EQ(saves.size(), 2) << "after each tile with lists";
  EXPECT_EQ(json::parse(saves[1])[0]["data"], "{\"lists\":[5],\"mode\":\"a\"}");
  EXPECT_EQ(json::parse(saves[1]).size(), 3u);
}

TEST_F(BoardTest, ListAccessRepeatsEveryMinuteAndIgnoresATimeOut) {
  makeBoard(QStringLiteral("[%1]").arg(widgetJson(1, "{\"lists\":[5]}")));
  const QString client = QStringLiteral("client"), access = QStringLiteral("validateListAccess");
  service.on(client, access).never();
  time.advance(milliseconds(2500));
  EXPECT_EQ(service.count(client, access), 1);
  logs.clear();
  time.advance(milliseconds(2000));
  EXPECT_TRUE(logs.lines().isEmpty()) << "a time-out changes nothing and logs nothing";
  EXPECT_EQ(stackList()[0]->record().data, "{\"lists\":[5]}");
  // Counted from the board's creation, 4500 ms have passed, so this step ends at 62500 ms: the
  // timer at 60000 plus the 2500 wait.
  time.advance(milliseconds(60000 - 4500 + 2500));
  EXPECT_EQ(service.count(client, access), 2) << "60 s timer, then 2.5 s wait";
  time.advance(milliseconds(60000));
  EXPECT_EQ(service.count(client, access), 3);
}

// The "x" in tile 1 and the unparsable data of tile 2 each cost one log entry. The 3 read before
// the "x" is kept, and 8 shows that tile 3 is still read.
TEST_F(BoardTest, ListsFromWidgetsSkipABadTileAndGoOn) {
  makeBoard(QStringLiteral("[%1,%2,%3]")
                .arg(widgetJson(1, "{\"lists\":[3,\"x\",4]}"), widgetJson(2, "not json"),
                     widgetJson(3, "{\"lists\":[4,8]}")));
  logs.clear();
  EXPECT_EQ(board->getListsFromWidgets(), (QList<qint64>{3, 4, 8}));
  EXPECT_EQ(logs.lines().size(), 2);
}

// A column is a twelfth of the width and a row a quarter of the height. 1926 / 12 is 160.5 and
// gives 161, and 1042 / 4 is 260.5 and gives 261; rounding halves to even would give 160 and 260.
TEST_F(BoardTest, GridUnitsRoundHalvesAwayFromZero) {
  struct Case {
    qreal width, height;
    int column, row;
  };
  const Case cases[] = {{1366, 700, 114, 175}, {1920, 1040, 160, 260}, {1926, 1042, 161, 261}, {1938, 1000, 162, 250}};
  makeBoard(std::nullopt);
  for (const Case& c : cases) {
    board->layout(c.width, c.height);
    time.advance(milliseconds(99));
    time.advance(milliseconds(1));
    EXPECT_EQ(boardColumnWidth(), c.column) << c.width;
    EXPECT_EQ(boardRowHeight(), c.row) << c.height;
  }
}

// At 1920 by 1040 a column is 160 and a row 260, so a tile at column 6, three wide and two high,
// sits at 960 and measures 480 by 520. At height 700 a row is 175, hence 350 at the end.
TEST_F(BoardTest, TilesFollowTheGridAndACollapsingTileStaysCollapsed) {
  makeBoard(QStringLiteral("[%1,%2]").arg(widgetJson(1, "{}", 6), widgetJson(2)));
  EXPECT_EQ(stackList()[0]->left(), 0) << "made before the board measured itself";
  board->layout(1920, 1040);
  time.advance(milliseconds(100));
  WidgetContainer* tile = stackList()[0];
  EXPECT_EQ(tile->left(), 960);
  EXPECT_EQ(tile->width(), 480);
  EXPECT_EQ(tile->height(), 520);
  // A QPointer turns null if the tile is deleted, so the later check proves that the height is
  // read from a live object.
  QPointer<WidgetContainer> removed = stackList()[1];
  pushChanges(R"({"delete":[{"id":2}]})");
  board->layout(1366, 700);
  time.advance(milliseconds(100));
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->height(), 0) << "a removed tile stays shrunk while it collapses, also after a resize";
  EXPECT_EQ(stackList()[0]->height(), 350);
}

// Removal has two stages. The tile leaves the stack at once, so commands and saves no longer see
// it, while its row and object remain until the collapse ends.
TEST_F(BoardTest, ARemovedTileLeavesAtOnceAndIsReleasedWhenItsCollapseEnds) {
  makeBoard(QStringLiteral("[%1,%2]").arg(widgetJson(1, "{\"lists\":[5]}"), widgetJson(2, "{\"lists\":[6]}")));
  QPointer<WidgetContainer> removed = stackList()[1];
  QPointer<WidgetContent> content = removed->content();
  ASSERT_TRUE(content);
  int contentTicks = 0;
  every(milliseconds(100), content.data(), [&contentTicks] { ++contentTicks; });  // a content's own timer

  pushChanges(R"({"delete":[{"id":2}]})");
  EXPECT_EQ(tileIds(), QList<qint64>{1});
  EXPECT_EQ(board->tiles()->rowCount(), 2) << "still drawn while it shrinks";
  ASSERT_TRUE(removed);
  EXPECT_TRUE(removed->isCollapsed());
  channel().push(R"({"type":"command","action":"bill","data":{}})");  // reaches only tile 1

  time.advance(milliseconds(1499));
  EXPECT_EQ(board->tiles()->rowCount(), 2);
  time.advance(milliseconds(1));
  EXPECT_EQ(board->tiles()->rowCount(), 1) << "its row goes when the 1.5 s collapse is over";
  // Objects given to deleteLater are freed by an event loop, and the test runs none, so the
  // pending deletions are delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(removed) << "released";
  EXPECT_FALSE(content) << "with its content";
  const int ticks = contentTicks;
  time.advance(milliseconds(1000));
  EXPECT_EQ(contentTicks, ticks) << "the content's timers stopped with it";

  // The stored board holds only what is on the board.
  QStringList saves;
  QObject spy;
  callbacks().saveBoardWidgetsToPrefs.fill(&spy, [&saves](const QString& text) { saves << text; });
  // List 6 is still allowed, but its tile is gone, so only tile 1 is saved.
  board->getUpdatedStackWidgets(QStringLiteral("[[5,1],[6,1]]"));
  ASSERT_EQ(saves.size(), 1);
  EXPECT_EQ(saves[0], QStringLiteral("[%1]").arg(widgetJson(1, "{\"lists\":[5]}")));
}

TEST_F(BoardTest, AThousandAddAndDeleteCyclesLeaveOnlyTheBoard) {
  makeBoard(QStringLiteral("[%1]").arg(widgetJson(1)));
  // The baselines are taken once the board stands. A single object or timer left behind in each
  // cycle would add about a thousand to these counts.
  const int children = board->children().size();
  const int timers = time.pendingTimers();
  for (int i = 0; i < 1001; ++i) {
    pushChanges(QStringLiteral(R"({"add":[{"id":%1,"type":"jokes","width":4,"height":2}]})").arg(100 + i));
    ASSERT_EQ(stackList().size(), 2);
    time.advance(milliseconds(1000));  // drawn and faded in
    pushChanges(QStringLiteral(R"({"delete":[{"id":%1}]})").arg(100 + i));
    // The full collapse time has to pass before the deletions are delivered, or the tile would not
    // yet be up for release.
    time.advance(milliseconds(1500));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(tileIds(), QList<qint64>{1});
  EXPECT_EQ(board->tiles()->rowCount(), 1);
  EXPECT_EQ(board->children().size(), children) << "no tile objects left behind";
  EXPECT_LE(time.pendingTimers(), timers + 2) << "nor their timers (the board's own checks come and go)";
}

TEST_F(BoardTest, ATileWithoutItsViewIsLoggedWhenTheGridChanges) {
  makeBoard(QStringLiteral("[%1]").arg(widgetJson(1)));
  pushChanges(R"({"add":[{"id":5,"height":1}]})");
  // Cuts the fixture's own drawing. The tile is then added directly, because pushChanges would
  // draw it at the end.
  QObject::disconnect(board->tiles(), nullptr, board.get(), nullptr);
  board->addWidgetToStack(DataWidget(Json::parse(R"({"id":6,"height":1})")));  // not drawn yet
  logs.clear();
  board->layout(800, 400);
  time.advance(milliseconds(100));
  // One error gives two lines, its text and a trace. Tile 5 was drawn by the push, so only tile 6
  // is reported.
  ASSERT_EQ(logs.lines().size(), 2);
  EXPECT_EQ(logs.lines()[0], "The tile of widget 6 has no view yet");
}

// The stack is shared and holds plain pointers, so it outlives the board. The board must take its
// tiles out when destroyed, or the next command would be handed to freed memory.
TEST_F(BoardTest, ABoardGoneTakesItsTilesOutOfTheStack) {
  makeBoard(QStringLiteral("[%1]").arg(widgetJson(1)));
  ASSERT_EQ(stackList().size(), 1);
  board.reset();
  EXPECT_TRUE(stackList().isEmpty());
  channel().push(R"({"type":"command","action":"bill","data":{}})");  // reaches no freed tile
}

}  // namespace
}  // namespace nestbay
