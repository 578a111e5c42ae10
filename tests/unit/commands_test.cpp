// Commands pushed by the service: which row handles them and what goes back.

#include "app_test.h"
#include "common/main_page.h"
#include "common/main_widget/board_widget/board_widget.h"
#include "common/main_widget/board_widget/widget_container.h"
#include "common/server/guid.h"
#include "common/server/web_socket.h"
#include "common/updater.h"

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::AppTest;

// Gives each test a connected link, display id 12 and an empty list of sent frames. Tests push a
// command as the service would and then look at the frames sent, the stored widgets, the board and
// the log.
class CommandTest : public AppTest {
 protected:
  CommandTest() {
    GUID::getGuid();
    displayData().id = 12;
    // Connecting goes on after this call returns, so the task is detached and test time is moved
    // on by 500 ms to let it finish.
    ws().connect().detach();
    time.advance(milliseconds(500));
    // Frames sent while connecting are thrown away; otherwise the exact comparisons with sent()
    // would see them too.
    channel().sent.clear();
  }

  void push(const QString& command) { channel().push(command); }
  // Returns a copy, so a list taken inside a callback keeps the state of that moment even if more
  // frames follow.
  QStringList sent() const { return channels.last()->sent; }
  std::optional<QString> stored() const { return prefs().getString(QStringLiteral("keyToStoreBoardWidgetsIn")); }

  // A board with the given stored widgets, its tiles drawn.
  BoardWidget& boardWith(const QString& storedWidgets) {
    // The text has to be stored before the board is built, because the board gets its widgets from
    // this key.
    prefs().setString(QStringLiteral("keyToStoreBoardWidgetsIn"), storedWidgets);
    board = std::make_unique<BoardWidget>();
    board->setAttached(true);
    for (WidgetContainer* tile : stackList()) {
      tile->setUpView();
    }
    // Setting up the board and its tiles can send frames and write log lines. Both records are
    // emptied so that a test counts just what its own command causes.
    channel().sent.clear();
    logs.clear();
    return *board;
  }

  // Owned by the fixture and destroyed before the AppTest base, so the board goes while the base's
  // members still exist. A second boardWith call replaces it.
  std::unique_ptr<BoardWidget> board;
};

// "data" is JSON text inside JSON, hence the double escaping. The 9 is a number in widget 1's list
// and a text in widget 2's "office", which the delete_share test relies on. The tiles take columns
// 0 to 3 and 4 to 7, so column 8 is free for a third.
const QString kTwoWidgets = QStringLiteral(
    "[{\"id\":1,\"type\":\"bill\",\"width\":4,\"height\":2,\"data\":\"{\\\"lists\\\":[4,9],\\\"mode\\\":\\\"x\\\"}\"},"
    "{\"id\":2,\"type\":\"weather\",\"width\":4,\"height\":2,\"pos_left\":4,\"data\":\"{\\\"office\\\":\\\"9\\\"}\"}]");

TEST_F(CommandTest, RepliesByteForByte) {
  struct Case {
    QString command;
    QString reply;
  };
  // Ids go back as text whatever type they came in: 3 becomes "3", and a missing user id becomes
  // "null". The get_widgets row names the device under returnDeviceId, but that command reads
  // return_device_id, so its reply says "null". The displayId of 12 comes from the fixture.
  const Case cases[] = {
      {R"({"type":"command","action":"ping","userId":3,"returnDeviceId":"x1"})",
       R"({"object":"clientWS","type":"command","userId":"3","deviceId":"x1","action":"pong","data":"{}"})"},
      {R"({"type":"command","action":"ping","returnDeviceId":"x1"})",
       R"({"object":"clientWS","type":"command","userId":"null","deviceId":"x1","action":"pong","data":"{}"})"},
      {R"({"type":"command","action":"updateBoard","userId":"7","returnDeviceId":12})",
       R"({"object":"clientWS","type":"command","userId":"7","deviceId":"12","action":"update_received","data":"{}"})"},
      {R"({"type":"command","action":"getVersion","userId":7,"returnDeviceId":"abc"})",
       R"({"object":"clientWS","type":"command","userId":"7","deviceId":"abc","action":"get_version_response","data":{"displayId":12,"currentVersion":"1.0.2","newVersion":"","buildNumber":"","releaseNotes":"[]","updateRequired":false,"date":"1970-01-01"}})"},
      {R"({"type":"command","action":"get_widgets","userId":7,"returnDeviceId":"abc"})",
       R"({"object":"clientWS","type":"command","userId":"7","deviceId":"null","action":"widgets_list","data":"[]"})"},
  };
  // The getVersion row expects the fields of an updater that was just built: empty new version, no
  // release notes and the date 1970-01-01.
  Updater driver;
  setUpdater(&driver);
  for (const Case& c : cases) {
    // Emptied for each row so that the comparison also proves there was exactly one reply.
    channel().sent.clear();
    push(c.command);
    EXPECT_EQ(sent(), QStringList{c.reply}) << c.command.toStdString();
  }
}

TEST_F(CommandTest, RestartRepliesFirstThenRestarts) {
  QObject page;
  QStringList sentWhenRestarted;
  // The callback takes its snapshot of the sent frames at the moment of the restart. If the
  // restart ran before the reply, the snapshot would be empty and the comparison would fail.
  callbacks().restartBoardApp.fill(&page, [&] { sentWhenRestarted = sent(); });
  push(R"({"type":"command","action":"restartBoard","userId":1,"returnDeviceId":"d"})");
  EXPECT_EQ(
      sentWhenRestarted,
      QStringList{
          R"({"object":"clientWS","type":"command","userId":"1","deviceId":"d","action":"restart_received","data":"{}"})"});
}

TEST_F(CommandTest, GetWidgetsAnswersTheFullListInMapForm) {
  boardWith(kTwoWidgets);
  push(R"({"type":"command","action":"get_widgets","userId":7,"return_device_id":"phone"})");
  ASSERT_EQ(sent().size(), 1);
  const Json reply = json::parseObject(sent()[0]);
  EXPECT_EQ(reply["deviceId"], "phone");
  // The list travels as text inside the reply's "data", so it is parsed a second time.
  const Json list = json::parse(json::toQString(reply["data"]));
  ASSERT_EQ(list.size(), 2u);
  // The expected entry goes through DataWidget and getMap, so fields the stored text leaves out,
  // such as the colour, must be there with their defaults.
  EXPECT_EQ(list[0], DataWidget(json::parse(kTwoWidgets)[0]).getMap());
  EXPECT_EQ(list[1]["id"], 2);
}

TEST_F(CommandTest, SaveWidgetsReplacesTheBoardAndItsStoredCopy) {
  boardWith(kTwoWidgets);
  const QString replacement = R"([{"id":2,"type":"weather","width":6,"height":2},{"id":5,"type":"jokes","height":1}])";
  Json command = Json::object();
  command["type"] = "command";
  command["action"] = "save_widgets";
  command["userId"] = 7;
  command["return_device_id"] = "phone";
  // The new list is sent as JSON text in a string, not as a nested array.
  command["widgets"] = replacement.toStdString();
  push(json::dump(command));
  EXPECT_EQ(
      sent(),
      QStringList{
          R"({"object":"clientWS","type":"command","displayId":"12","userId":"7","deviceId":"phone","action":"widgets_saved","data":1})"});
  // Compared as text: what is stored is the string that was received, not a rewritten form of it.
  EXPECT_EQ(stored(), replacement);
  ASSERT_EQ(widgets().size(), 2u);
  EXPECT_EQ(widgets()[1].id, 5);
  ASSERT_EQ(stackList().size(), 2) << "widget 1 is no longer on the board";
  // Widget 2 is on both the old and the new list. It stays, moves to the front once widget 1 is
  // gone, and takes the new width of 6 in place of 4.
  EXPECT_EQ(stackList()[0]->record().id, 2);
  EXPECT_EQ(stackList()[0]->record().width, 6);
}

// A missing "widgets" key is answered with -1 where a saved list is answered with 1. It empties
// the list in memory, while the tiles and the stored text stay as they were.
TEST_F(CommandTest, SaveWidgetsWithoutWidgetsEmptiesTheListOnly) {
  boardWith(kTwoWidgets);
  push(R"({"type":"command","action":"save_widgets","userId":7,"return_device_id":"phone"})");
  EXPECT_EQ(
      sent(),
      QStringList{
          R"({"object":"clientWS","type":"command","displayId":"12","userId":"7","deviceId":"phone","action":"widgets_saved","data":-1})"});
  EXPECT_TRUE(widgets().empty());
  EXPECT_EQ(stackList().size(), 2);
  EXPECT_EQ(stored(), kTwoWidgets);
}

TEST_F(CommandTest, SaveWidgetsWithSomethingOtherThanAListChangesNothing) {
  boardWith(kTwoWidgets);
  // Three values that are no list of widgets: text holding an object, text that is not JSON, and a
  // bare array of numbers. The values are put into the frame as they stand, so the first two bring
  // their own quotes.
  for (const char* widgetsValue : {R"("{\"id\":1}")", R"("not json")", R"([1,2])"}) {
    logs.clear();
    push(QStringLiteral(R"({"type":"command","action":"save_widgets","userId":7,"return_device_id":"p","widgets":%1})")
             .arg(QString::fromLatin1(widgetsValue)));
    EXPECT_TRUE(sent().isEmpty()) << widgetsValue;
    EXPECT_EQ(stored(), kTwoWidgets) << widgetsValue;
    EXPECT_EQ(widgets().size(), 2u) << widgetsValue;
    // A received frame takes three log lines, as the shares test below shows with six for two
    // frames. The fourth line is the error's text.
    EXPECT_EQ(logs.lines().size(), 4) << "the frame and the error's text only: " << widgetsValue;
  }
}

TEST_F(CommandTest, RemoveUnregistersButKeepsTheIdentity) {
  auto page = std::make_unique<MainPage>();
  page->draw();
  boardWith(kTwoWidgets);
  QString guidBefore = deviceGuid();
  displayData().name = QStringLiteral("Kitchen");
  displayData().nightModeEnabled = true;
  QString titleLoaded;
  QObject titleBar;
  callbacks().loadTitleBarData.fill(&titleBar, [&](const DataDisplay& d) { titleLoaded = d.name; });
  // Puts the board on screen first, so that the register screen found below is a change made by
  // the command.
  callbacks().changeMainWidget(QStringLiteral("board"));

  push(R"({"type":"command","action":"remove"})");
  EXPECT_EQ(displayData().name, "Unregistered Board");
  // A new display record has the title off, so true here shows that the command turns it on.
  EXPECT_TRUE(displayData().showTitle);
  EXPECT_FALSE(displayData().nightModeEnabled);
  EXPECT_EQ(displayData().id, 12);
  EXPECT_EQ(titleLoaded, "Unregistered Board");
  // The stored list is emptied along with the tiles, unlike the list in memory checked below.
  EXPECT_EQ(stored(), "[]");
  EXPECT_TRUE(stackList().isEmpty());
  EXPECT_EQ(widgets().size(), 2u) << "the widget list is left as it was";
  EXPECT_EQ(page->mainWidget()->screen()->kind(), "register");
  EXPECT_EQ(deviceGuid(), guidBefore);
  EXPECT_EQ(prefs().getString(QStringLiteral("guid")), guidBefore);
  ASSERT_EQ(sent().size(), 1) << "nothing is answered; the registration screen asks for a code";
  EXPECT_TRUE(sent()[0].contains("getCodeStep1"));
}

TEST_F(CommandTest, DeleteShareRemovesTheNumberFromEveryWidgetInOrder) {
  boardWith(kTwoWidgets);
  push(R"({"type":"command","action":"delete_share","data":{"list_id":"9"}})");
  // The id is compared with its type. A text "9" matches no number in the list, so [4,9] stays
  // whole.
  EXPECT_EQ(stackList()[0]->record().data, "{\"lists\":[4,9],\"mode\":\"x\"}") << "the text \"9\" is not the number 9";

  push(R"({"type":"command","action":"delete_share","data":{"list_id":9}})");
  // The number 9 is taken out and the rest of the data text, "mode" included, keeps its content
  // and order.
  EXPECT_EQ(stackList()[0]->record().data, "{\"lists\":[4],\"mode\":\"x\"}");
  // Widget 2 has no "lists", so its data passes through unchanged even though it contains a "9".
  EXPECT_EQ(stackList()[1]->record().data, "{\"office\":\"9\"}");
  // The change must reach the stored copy too, with both widgets still there in their old order.
  const Json saved = json::parse(*stored());
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0]["data"], "{\"lists\":[4],\"mode\":\"x\"}");
  EXPECT_EQ(saved[1]["id"], 2);
  EXPECT_TRUE(sent().isEmpty());

  logs.clear();
  push(R"({"type":"command","action":"delete_share","data":[9]})");
  // Three lines for the frame and two for the error. An array has no "list_id" to look up, so the
  // command fails before it changes a widget.
  EXPECT_EQ(logs.lines().size(), 5) << "logged with its trace";
}

TEST_F(CommandTest, SpinTurnsTheNamedLogos) {
  QObject titleBar;
  QStringList spins;
  callbacks().spinIcon1.fill(&titleBar, [&] { spins << "1"; });
  callbacks().spinIcon2.fill(&titleBar, [&] { spins << "2"; });
  // The icon is inserted as raw JSON, so the texts carry quotes while null and 3 do not. "both"
  // turns the left logo before the right one; an unknown text, null or a number turns none and
  // raises no error.
  const std::pair<const char*, QStringList> cases[] = {
      {R"("left")", {"1"}}, {R"("right")", {"2"}}, {R"("both")", {"1", "2"}}, {R"("up")", {}}, {"null", {}}, {"3", {}}};
  for (const auto& [icon, expected] : cases) {
    spins.clear();
    push(QStringLiteral(R"({"type":"command","action":"spin","icon":%1})").arg(QString::fromLatin1(icon)));
    EXPECT_EQ(spins, expected) << icon;
  }
}

TEST_F(CommandTest, SharesAddedOrUpdatedChangeNothing) {
  boardWith(kTwoWidgets);
  push(R"({"type":"command","action":"add_share","data":{"list_id":3}})");
  push(R"({"type":"command","action":"update_share","data":{"list_id":3}})");
  EXPECT_TRUE(sent().isEmpty());
  EXPECT_EQ(stored(), kTwoWidgets);
  EXPECT_EQ(logs.lines().size(), 6) << "only the two frames";
}

TEST_F(CommandTest, AnyOtherActionReachesEveryTilesContent) {
  // The bills and weather views take or ignore the command without a word; a tile of a type the
  // display does not know shows the placeholder, which writes one line for each command it is given.
  boardWith(kTwoWidgets.chopped(1) + QStringLiteral(R"(,{"id":3,"type":"clock","width":2,"height":2,"pos_left":8}])"));
  // The board above is the two-widget text with its closing bracket cut off and a "clock" tile
  // added. The single placeholder line expected below shows that the command got as far as this
  // last tile.
  push(R"({"type":"command","action":"bill","data":{"object":"bill","action":"update","id":4}})");
  EXPECT_EQ(logs.starting("The placeholder content takes no commands").size(), 1);
}

TEST_F(CommandTest, UpdateDisplaySettingsReloadsTheRecordColourAndTitleBar) {
  QObject owner;
  QList<QColor> colours;
  int titleLoads = 0;
  callbacks().changeBoardBgColor.fill(&owner, [&](const QColor& c) { colours << c; });
  callbacks().loadTitleBarData.fill(&owner, [&](const DataDisplay&) { ++titleLoads; });

  push(R"({"type":"command","action":"updateDisplaySettings","data":{"name":"Hall","background_color":"4294198070"}})");
  EXPECT_EQ(displayData().name, "Hall");
  ASSERT_EQ(colours.size(), 1);
  // The decimal text 4294198070 is 0xFFF44336, an opaque red with the parts F4, 43 and 36.
  EXPECT_EQ(colours[0], QColor(0xF4, 0x43, 0x36));
  EXPECT_EQ(titleLoads, 1);

  push(R"({"type":"command","action":"updateDisplaySettings","data":{"is_doing_random_bg_color":1}})");
  // With random colours switched on, the reload leaves the background alone, so the count stays at
  // 1 while the title bar is loaded a second time.
  EXPECT_EQ(colours.size(), 1) << "random colours come from the colour tick";
  EXPECT_EQ(titleLoads, 2);

  push(R"({"type":"command","action":"updateDisplaySettings","data":{"name":"Porch","user_id":"x","show_title":1}})");
  // Keys are read in the order they arrive. The name is stored, then the text in user_id stops the
  // load, so show_title is not reached and neither is the title bar callback.
  EXPECT_EQ(displayData().name, "Porch");
  EXPECT_FALSE(displayData().showTitle) << "keys after the bad one are not read";
  EXPECT_EQ(titleLoads, 2);
}

TEST_F(CommandTest, MalformedCommandsAreLoggedAndChangeNothing) {
  boardWith(kTwoWidgets);
  // Covers wrong types at each depth: the data itself, the lists inside its text, the entries of
  // those lists and single fields, then a null or missing action. Some entries name the real
  // widget 1 beside broken values, so a half-applied command would show on the board.
  const char* frames[] = {
      R"({"type":"command","action":"widgets","data":5})",
      R"({"type":"command","action":"widgets","data":"{\"add\":5}"})",
      R"({"type":"command","action":"widgets","data":"{\"add\":[7,null]}"})",
      R"({"type":"command","action":"widgets","data":"{\"update\":[[1],{\"id\":1,\"width\":\"wide\"}]}"})",
      R"({"type":"command","action":"widgets","data":"{\"delete\":[1,null,{\"id\":[1]}]}"})",
      R"({"type":"command","action":"save_widgets","widgets":5})",
      R"({"type":"command","action":"save_widgets","widgets":"[1,{\"id\":\"x\"}]"})",
      R"({"type":"command","action":"delete_share","data":{"list_id":[4]}})",
      R"({"type":"command","action":"delete_share"})",
      R"({"type":"command","action":"updateDisplaySettings","data":[]})",
      R"({"type":"command","action":"updateDisplaySettings"})",
      R"({"type":"command","action":"showRegisterStep2","data":"x"})",
      R"({"type":"command","action":"spin","icon":{"left":true}})",
      R"({"type":"command","action":null})",
      R"({"type":"command"})",
  };
  for (const char* frame : frames) {
    push(QString::fromLatin1(frame));
  }
  // Gives work that a frame might have put off, such as collapsing a tile, time to happen before
  // the board is checked.
  time.advance(milliseconds(1000));
  EXPECT_EQ(stackList().size(), 2) << "nothing was added";
  // Still 4: the "wide" in the update frame was not taken as a width.
  EXPECT_EQ(stackList()[0]->record().width, 4);
  EXPECT_FALSE(stackList()[0]->isCollapsed());
  EXPECT_FALSE(stackList()[1]->isCollapsed());
  EXPECT_EQ(stackList()[0]->record().data, "{\"lists\":[4,9],\"mode\":\"x\"}");
  EXPECT_EQ(displayData().id, 12);
  EXPECT_TRUE(ws().isReady()) << "the link goes on";
  // A normal ping after all the bad frames proves that commands are still handled, not just that
  // the link reports ready.
  push(R"({"type":"command","action":"ping","userId":1,"returnDeviceId":"d"})");
  EXPECT_TRUE(sent().last().contains("pong"));
}

TEST_F(CommandTest, RegisterSuccessRunsTheStartUpSequenceAgain) {
  auto page = std::make_unique<MainPage>();
  page->draw();
  // Lets the first start-up run its course, so that the channel count taken next does not include
  // connections it still had to open.
  time.advance(milliseconds(3000));
  const int before = channels.count();
  push(R"({"type":"command","action":"registerSuccess"})");
  time.advance(milliseconds(50));
  // Checked after just 50 ms, while the sequence is still at its loading step; the connection is
  // looked for half a second later.
  EXPECT_EQ(page->overlay()->text(), "Loading");
  time.advance(milliseconds(500));
  // Exactly one new channel: the sequence connects again, and does so once.
  EXPECT_EQ(channels.count(), before + 1);
}

}  // namespace
}  // namespace nestbay
