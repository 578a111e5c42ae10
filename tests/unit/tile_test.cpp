// One tile: its place on the grid, what an update changes, and what reaches its content.

#include "app_test.h"
#include "common/board.h"
#include "common/main_widget/board_widget/widget_container.h"

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::AppTest;

// Builds tiles from JSON records and checks how grid units become pixels, which differences an
// update acts on, and which record object the content holds afterwards. A tile is made from a
// record, given its view by setUpView(), and then changed through updateWidgetData(),
// removeWidget() or commandReceived(). An update first has to count as different; one that does
// not is dropped whole. The fixture sets columns of 160 and rows of 260 in the shared BoardMetrics
// and resets them afterwards, so the pixel values below follow from those two numbers.
class TileTest : public AppTest {
 protected:
  TileTest() { BoardMetrics::instance().setGrid(160, 260); }
  ~TileTest() override { BoardMetrics::instance().reset(); }

  static DataWidget record(const char* json) { return DataWidget(Json::parse(json)); }
};

// The starting record of most tests; their updates repeat it with a few fields changed or left
// out.
const char* kTile =
    R"({"id":1,"type":"calendar","pos_left":6,"pos_top":1,"width":3,"height":2,"color":"Green","data":"{}"})";

TEST_F(TileTest, PlacedFromGridUnitsAndFadedInAfterASecond) {
  WidgetContainer tile(record(kTile));
  tile.setUpView();
  // Column 6 times 160 is 960, and row 1 times 260 is 260. The size follows the same way: 3 x 160
  // = 480 and 2 x 260 = 520.
  EXPECT_EQ(tile.left(), 960);
  EXPECT_EQ(tile.top(), 260);
  EXPECT_EQ(tile.width(), 480);
  EXPECT_EQ(tile.height(), 520);
  EXPECT_EQ(BoardMetrics::instance().columnWidth() / 10.0, 16.0) << "the corner radius the view draws";
  EXPECT_EQ(tile.heading(), "Calendar");
  EXPECT_EQ(tile.headingSize(), 14);
  // Setting up the view places the tile at once but leaves it hidden until a timer of one second
  // has run.
  EXPECT_FALSE(tile.isVisible());
  time.advance(milliseconds(999));
  EXPECT_FALSE(tile.isVisible());
  time.advance(milliseconds(1));
  EXPECT_TRUE(tile.isVisible());
}

TEST_F(TileTest, OperationsBeforeTheViewAreErrorsAndASecondSetUpKeepsTheFirst) {
  WidgetContainer tile(record(kTile));
  // These three need the view and throw without it, while a command that comes too early is
  // ignored and not even logged.
  EXPECT_ANY_THROW(tile.updateSize());
  EXPECT_ANY_THROW(tile.removeWidget());
  EXPECT_ANY_THROW(tile.updateWidgetData(record(kTile)));
  tile.commandReceived(Json::object());  // dropped without a word
  EXPECT_TRUE(logs.lines().isEmpty());
  tile.setUpView();
  WidgetContent* content = tile.content();
  tile.setUpView();
  EXPECT_EQ(tile.content(), content);
  // The second set-up changes nothing and leaves one line in the log.
  EXPECT_EQ(logs.lines().size(), 1);
}

TEST_F(TileTest, WhatAnUpdateChanges) {
  struct Case {
    const char* name;
    const char* update;
    bool changes;
  };
  const Case cases[] = {
      {"only the type",
       R"({"id":1,"type":"jokes","pos_left":6,"pos_top":1,"width":3,"height":2,"color":"Green","data":"{}"})", false},
      {"only the size limits",
       R"({"id":1,"type":"calendar","pos_left":6,"pos_top":1,"width":3,"height":2,"color":"Green","data":"{}","max_width":2})",
       false},
      {"the data",
       R"({"id":1,"type":"calendar","pos_left":6,"pos_top":1,"width":3,"height":2,"color":"Green","data":"{\"a\":1}"})",
       true},
      {"the colour's case",
       R"({"id":1,"type":"calendar","pos_left":6,"pos_top":1,"width":3,"height":2,"color":"green","data":"{}"})", true},
      {"the body size",
       R"({"id":1,"type":"calendar","pos_left":6,"pos_top":1,"width":3,"height":2,"color":"Green","data":"{}","font_size_body":"1.5"})",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each update is compared with the same base record. Type and size limits do not count as a
    // difference, while the colour is compared with its case, so "green" differs from "Green".
    EXPECT_EQ(WidgetContainer::isWidgetDataDifferent(record(kTile), record(c.update)), c.changes);
  }
}

TEST_F(TileTest, AnUpdateOfTheTypeAloneIsDroppedWhole) {
  WidgetContainer tile(record(kTile));
  tile.setUpView();
  // The record also lacks a colour, and that does not make it count as different either. Nothing
  // is taken over, so even the new type is not stored.
  tile.updateWidgetData(record(R"({"id":1,"type":"jokes","pos_left":6,"pos_top":1,"width":3,"height":2,"data":"{}"})"));
  EXPECT_EQ(tile.heading(), "Calendar");
  EXPECT_EQ(tile.record().type, "calendar");
}

TEST_F(TileTest, AnUpdateOfTheDataReachesOnlyTheContent) {
  WidgetContainer tile(record(kTile));
  tile.setUpView();
  RecordHolder* holder = tile.content()->holder();
  // Keeps the pointer, so the test can tell a record changed in place from one that was replaced.
  const auto heldBefore = holder->record();
  // Only the data is a change to act on. The new id and guid come along to show that they are not
  // copied.
  tile.updateWidgetData(record(
      R"({"id":99,"guid":"new","type":"calendar","pos_left":6,"pos_top":1,"width":3,"height":2,"data":"{\"a\":1}"})"));
  EXPECT_EQ(tile.record().data, "{\"a\":1}");
  EXPECT_EQ(tile.record().id, 1) << "the identity is never changed by an update";
  EXPECT_EQ(tile.record().guid, "");
  EXPECT_EQ(tile.left(), 960);
  EXPECT_EQ(tile.height(), 520);
  // Compares pointers: the data was written into the shared record, so the holder sees it without
  // being given a new one.
  EXPECT_EQ(holder->record(), heldBefore) << "the holder keeps the tile's own record";
  EXPECT_EQ(holder->record()->data, "{\"a\":1}") << "which it shares with the tile";
}

TEST_F(TileTest, AColourChangeOfCaseAloneReplacesTheHoldersRecord) {
  WidgetContainer tile(record(kTile));
  tile.setUpView();
  RecordHolder* holder = tile.content()->holder();
  const auto heldBefore = holder->record();
  const QColor heading = tile.headingColor();
  int notified = 0;
  QObject::connect(holder, &RecordHolder::recordChanged, [&notified] { ++notified; });
  // Unlike a change of the data, a change of the colour gives the holder a new record object and
  // notifies it once, even though only the case differs.
  tile.updateWidgetData(record(
      R"({"id":1,"type":"calendar","pos_left":6,"pos_top":1,"width":3,"height":2,"color":"green","data":"{}"})"));
  EXPECT_EQ(notified, 1);
  EXPECT_NE(holder->record(), heldBefore);
  // Both spellings name the same colour, so what is drawn stays the same.
  EXPECT_EQ(tile.headingColor(), heading);
  EXPECT_EQ(tile.fillColor(), QColor::fromRgba(0xFF69F0AE));
}

TEST_F(TileTest, MovesAndResizesFromTheChangedFields) {
  WidgetContainer tile(record(kTile));
  tile.setUpView();
  tile.updateWidgetData(record(
      R"({"id":1,"type":"calendar","pos_left":0,"pos_top":1,"width":6,"height":2,"color":"Green","data":"{}","font_size_title":2.0})"));
  // Column 0 puts the tile at 0, and 6 columns of 160 make it 960 wide. The heading is its base
  // size of 14 times 2.0.
  EXPECT_EQ(tile.left(), 0);
  EXPECT_EQ(tile.width(), 960);
  EXPECT_EQ(tile.headingSize(), 28);
}

TEST_F(TileTest, ARemovedTileStaysRemovedUntilItsHeightChanges) {
  WidgetContainer tile(record(kTile));
  tile.setUpView();
  tile.removeWidget();
  // Removing collapses the tile on screen only; its record keeps the height of 2 rows.
  EXPECT_EQ(tile.height(), 0);
  EXPECT_EQ(tile.record().height, 2);
  // Working out the size again does not restore the height from the record.
  tile.updateSize();
  EXPECT_EQ(tile.height(), 0);
  tile.updateWidgetData(record(
      R"({"id":1,"type":"calendar","pos_left":7,"pos_top":1,"width":3,"height":2,"color":"Green","data":"{}"})"));
  EXPECT_EQ(tile.height(), 0) << "a move alone does not bring it back";
  // The height goes from 2 to 1, and this change makes the tile take its height from the grid
  // again: 1 x 260.
  tile.updateWidgetData(record(
      R"({"id":1,"type":"calendar","pos_left":7,"pos_top":1,"width":3,"height":1,"color":"Green","data":"{}"})"));
  EXPECT_EQ(tile.height(), 260);
}

TEST_F(TileTest, ContentIsChosenOnceAndAnUnknownTypeGetsThePlaceholder) {
  WidgetContainer tile(record(R"({"id":1,"type":"Bill","height":1})"));
  tile.setUpView();
  EXPECT_EQ(tile.heading(), "Bill");
  ASSERT_NE(tile.content()->view(), nullptr);
  EXPECT_NE(qobject_cast<PlaceholderContent*>(tile.content()->view()), nullptr);
  ContentView* view = tile.content()->view();
  // The changed data makes this update count, so the new type is taken over with it and the
  // heading follows. The view was chosen at set-up and stays the placeholder.
  tile.updateWidgetData(record(R"({"id":1,"type":"jokes","height":1,"data":"{\"x\":2}"})"));
  EXPECT_EQ(tile.content()->view(), view);
  EXPECT_EQ(tile.heading(), "Jokes");
  // Empties the log so that the count below covers the command alone.
  logs.clear();
  tile.commandReceived(Json::parse(R"({"type":"command","action":"x"})"));
  EXPECT_EQ(logs.lines().size(), 1);
}

}  // namespace
}  // namespace nestbay
