// The preference store on a panel's flash: written only when its text changes, in a folder only
// its owner reads, and a failed write never reported as a saved board.

#include "app_test.h"
#include "board_records.h"
#include "file_facts.h"
#include "common/main_widget/board_widget/board_widget.h"
#include "common/main_widget/board_widget/widget_container.h"
#include "common/server/guid.h"
#include "common/server/web_socket.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::AppTest;
using testing::inodeOf;
using testing::kBoardKey;


// Checks when the preference store touches the disk, which mode its folder ends up with, and what
// a board save replies when writing fails. The plain tests go to prefs() directly and compare its
// write count with the file's inode. SavedBoardTest adds a connected link, through which a pushed
// `save_widgets` command runs the whole way to the store and back as a reply. Write counts start
// again whenever a store is opened, so tests compare them within the life of one store.
class StoreTest : public AppTest {
 protected:
  QString prefsPath() const { return QDir(dataDir.path()).filePath(QStringLiteral("prefs.json")); }
};

TEST_F(StoreTest, TheSameTextAgainWritesNothing) {
  prefs().setString(QStringLiteral("a"), QStringLiteral("1"));
  ASSERT_EQ(prefs().writeCount(), 1);
  // A save that replaces the file gives it another inode, so an unchanged number shows
  // independently of the counter that nothing was written.
  const ino_t first = inodeOf(prefsPath());
  ASSERT_NE(first, 0u);

  prefs().setString(QStringLiteral("a"), QStringLiteral("1"));
  EXPECT_EQ(prefs().writeCount(), 1);
  EXPECT_EQ(inodeOf(prefsPath()), first) << "the file was not replaced";

  prefs().setString(QStringLiteral("a"), QStringLiteral("2"));
  EXPECT_NE(inodeOf(prefsPath()), first) << "another text is written";
  prefs().setString(QStringLiteral("b"), QStringLiteral("1"));
  EXPECT_EQ(prefs().writeCount(), 3) << "and the same text under another key";

  // What counts is the stored text, also after a restart.
  setPrefs(Prefs::open(dataDir.path()));
  prefs().setString(QStringLiteral("b"), QStringLiteral("1"));
  // The new store read `b` from the file, so setting the same text is no change even for an
  // instance that has written nothing yet.
  EXPECT_EQ(prefs().writeCount(), 0);
}

TEST_F(StoreTest, ANewDataFolderIsTheOwnersAlone) {
  // Neither level of this path exists yet; opening the store has to create both.
  const QString folder = QDir(dataDir.path()).filePath(QStringLiteral("config/nestbay_display"));
  setPrefs(Prefs::open(folder));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  prefs().setString(QStringLiteral("guid"), QStringLiteral("x"));
  EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("prefs.json"))));
}

TEST_F(StoreTest, AnExistingDataFolderOpenToOthersIsClosedOnceAndSaidSo) {
  const QString folder = QDir(dataDir.path()).filePath(QStringLiteral("older"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QByteArray path = QFile::encodeName(folder);
  struct Case {
    mode_t before;
    QStringList lines;
  };
  // Any bit for group or others is enough, even the lone execute bit of 0701. A folder already at
  // 0700 is left without a word.
  const Case cases[] = {
      {0755, {"Data folder " + folder + " had mode 0755; now 0700"}},
      {0770, {"Data folder " + folder + " had mode 0770; now 0700"}},
      {0701, {"Data folder " + folder + " had mode 0701; now 0700"}},
      {0700, {}},
  };
  for (const Case& c : cases) {
    // chmod sets the mode exactly, whereas a mode given at creation would be narrowed by the
    // umask.
    ASSERT_EQ(::chmod(path.constData(), c.before), 0);
    logs.clear();
    setPrefs(Prefs::open(folder));
    struct stat st {};
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    // The wider mask also takes in the setuid, setgid and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0700u) << std::oct << c.before;
    EXPECT_EQ(logs.lines(), c.lines);
    logs.clear();
    setPrefs(Prefs::open(folder));
    EXPECT_TRUE(logs.lines().isEmpty()) << "said once";
  }
}

// Sets ids 12 and 7 before connecting; they come back as strings in the replies, and 7 is also the
// user id that saveWidgets() sends.
class SavedBoardTest : public StoreTest {
 protected:
  SavedBoardTest() {
    GUID::getGuid();
    displayData().id = 12;
    displayData().userId = 7;
    ws().connect().detach();
    time.advance(milliseconds(500));
    channel().sent.clear();
  }

  void makeBoard() {
    board = std::make_unique<BoardWidget>();
    board->setAttached(true);
    drawTiles();
    // Tiles inserted by a later save are set up as soon as the model reports them. The board is
    // the connection's context object, so the connection ends with it.
    QObject::connect(board->tiles(), &QAbstractItemModel::rowsInserted, board.get(), [this] { drawTiles(); });
  }
  void drawTiles() {
    for (WidgetContainer* tile : stackList()) {
      // Called again on every insertion, so tiles that already have content are skipped instead of
      // being set up twice.
      if (tile->content() == nullptr) {
        tile->setUpView();
      }
    }
  }
  void saveWidgets(const QString& list) {
    Json command = Json::object();
    command["type"] = "command";
    command["action"] = "save_widgets";
    command["userId"] = 7;
    command["return_device_id"] = "phone";
    // The list goes in as a string holding JSON, not as a nested array.
    command["widgets"] = list.toStdString();
    channel().push(json::dump(command));
  }
  // Needs at least one frame in `sent`; the tests check its size first where that is in question.
  Json lastReply() { return json::parseObject(channel().sent.last()); }

  // The service's form of a board: not our own map form, so the first check rewrites it.
  const QString kServiceBoard =
      QStringLiteral(R"([{"id":1,"type":"bill","width":4,"height":2,"data":"{\"lists\":[5,7]}"},)"
                     R"({"id":2,"type":"calendar","width":4,"height":2,"pos_left":4,"data":"{\"lists\":[9]}"},)"
                     R"({"id":3,"type":"weather","width":4,"height":2,"pos_left":8,"data":"{}"}])");
  std::unique_ptr<BoardWidget> board;
};

TEST_F(SavedBoardTest, SaveWidgetsRepliesMinusOneWhenTheStoreCannotBeWritten) {
  makeBoard();
  saveWidgets(kServiceBoard);
  ASSERT_EQ(channel().sent.size(), 1);
  EXPECT_EQ(lastReply()["data"], 1);
  const int writes = prefs().writeCount();

  saveWidgets(kServiceBoard);
  EXPECT_EQ(lastReply()["data"], 1) << "the same list again is saved";
  EXPECT_EQ(prefs().writeCount(), writes) << "without a write";

  // A full disk, as far as the store can tell: nothing can be renamed onto its file.
  ASSERT_TRUE(QFile::remove(prefsPath()));
  // A directory now sits where the file belongs, so renaming a file onto it fails. Unlike removed
  // write permission, this also stops root.
  ASSERT_TRUE(QDir(dataDir.path()).mkdir(QStringLiteral("prefs.json")));
  const QString other = QStringLiteral(R"([{"id":4,"type":"jokes","width":4,"height":2}])");
  logs.clear();
  saveWidgets(other);
  ASSERT_EQ(channel().sent.size(), 3);
  EXPECT_EQ(
      json::dump(lastReply()),
      R"({"object":"clientWS","type":"command","displayId":"12","userId":"7","deviceId":"phone","action":"widgets_saved","data":-1})");
  // The failed save must not stay in memory either, or a later identical save would look unchanged
  // and be reported as saved.
  EXPECT_EQ(prefs().getString(kBoardKey), kServiceBoard) << "the store still holds what is on the disk";
  EXPECT_FALSE(logs.starting(QStringLiteral("Cannot write the preference store")).isEmpty());
}

TEST_F(SavedBoardTest, WithoutABoardNothingIsSavedAndTheReplySaysSo) {
  // makeBoard() is not called, so the command finds no board: the reply is -1 and the key is never
  // created.
  saveWidgets(kServiceBoard);
  ASSERT_EQ(channel().sent.size(), 1);
  EXPECT_EQ(lastReply()["data"], -1);
  EXPECT_EQ(prefs().getString(kBoardKey), std::nullopt);
}

TEST_F(SavedBoardTest, AnIdleHourWritesNothingAfterTheFirstListAccessCheck) {
  makeBoard();
  saveWidgets(kServiceBoard);
  ASSERT_EQ(stackList().size(), 3);
  channel().sent.clear();
  const int writesBefore = prefs().writeCount();

  // The service answers every list-access check the same way for the whole hour.
  int checks = 0;
  // Stays -1 if no check ever arrives, which makes the EXPECT_GT below fail instead of passing by
  // accident.
  int writesAfterFirstCheck = -1;
  qsizetype seen = 0;
  // One-second steps mean that each check is answered within a second of being sent. `seen`
  // carries over between steps, so no frame is answered twice.
  for (int second = 0; second < 3600; ++second) {
    time.advance(milliseconds(1000));
    for (; seen < channel().sent.size(); ++seen) {
      const Json envelope = json::parseObject(channel().sent[seen]);
      if (envelope.value("object", "") != "client") {
        continue;
      }
      // The identifier is inserted as dumped JSON and brings its own quotes. The pairs cover lists
      // 5, 7 and 9, the ones named in kServiceBoard.
      channel().push(
          QStringLiteral(R"({"requestGUID":%1,"data":[[5,1],[7,2],[9,1]]})").arg(json::dump(envelope["requestGUID"])));
      if (++checks == 1) {
        writesAfterFirstCheck = prefs().writeCount();
      }
    }
  }
  // One check a minute over 3600 s.
  EXPECT_EQ(checks, 60);
  EXPECT_GT(writesAfterFirstCheck, writesBefore) << "the first check stores the board in the display's own form";
  EXPECT_EQ(prefs().writeCount(), writesAfterFirstCheck) << "then nothing changes, so nothing is written";
  EXPECT_EQ(json::parse(*prefs().getString(kBoardKey)).size(), 3u);
  std::cout << "[ measured ] store writes in an idle hour: " << prefs().writeCount() - writesBefore
            << " (after the board was saved)\n";
}

}  // namespace
}  // namespace nestbay
