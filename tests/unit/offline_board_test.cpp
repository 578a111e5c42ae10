// A board that outlives the network, on virtual time with the fake channel: contents drawing from
// the kept answers when the service does not answer or the link is down, the midnight roll-over
// from them, the start on the kept board, the mark in the title bar, the spread fetch when the
// link is back, and what the stores write over a day.

#include "app_test.h"
#include "started_page.h"
#include "common/main_page.h"
#include "common/main_widget/board_widget/widget_container.h"
#include "common/offline_board.h"
#include "common/server/web_socket.h"
#include "packages/bills/content_bills.h"
#include "packages/bills/widgets/day_list.h"
#include "packages/bills/widgets/list_item.h"
#include "packages/weather/content_weather.h"
#include "title_bar/title_bar.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::AppTest;
using testing::FakeChannel;
using testing::fixture;
using testing::kTestGuid;

// tests/fixtures/bills/three-days.json: today (15 December 2026) rent, Water and Internet service;
// tomorrow Gym and Phone; the day after Insurance.
Json keptBillDays() { return fixture(QStringLiteral("bills/three-days.json")); }


// Each test plays a day in the life of one paired display: connect, let a tile keep an answer,
// restart the stores, take the service away, then look at what a new tile draws. The order
// matters, because a store opened before an answer was kept, or with other settings, would answer
// for the wrong reason. Time moves only through the time.advance calls, so the waits below are
// exact.
class OfflineBoardTest : public AppTest {
 protected:
  OfflineBoardTest() {
    // The same date as the first day of three-days.json, so that day's items land in list 0. The
    // hour returns in the expected mark "Offline since 09:00".
    time.setNow(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    deviceGuid() = kTestGuid;
    displayData().userId = 7;
    openStores();
  }

  // As at a start: the stores read from the data folder.
  void openStores() { OfflineBoard::open(dataDir.path()); }
  // A restart of the program keeps the folder and nothing else.
  void restartStores() {
    // The board in memory goes first, so whatever the next one knows must have come from the
    // folder. With the offlineBoard setting off, opening leaves no board at all.
    setOfflineBoard(nullptr);
    openStores();
  }

  void connect() {
    // The connecting runs on by itself once detached; the half second of virtual time lets the
    // fake channel's opening go through.
    ws().connect().detach();
    time.advance(milliseconds(500));
  }
  // This changes only how later channels open. A link that is already up stays up, so the tests
  // also drop it, and they refuse first so that no quick new attempt gets through.
  void refuseConnections() {
    channels.onOpen = [](FakeChannel& c) { c.refuse(ChannelFailure::Kind::Socket, QStringLiteral("refused")); };
  }
  void acceptConnections() {
    channels.onOpen = [](FakeChannel& c) { c.accept(); };
  }

  // Builds a tile without a page around it, so the view is marked as attached by hand. The data
  // argument is the tile's settings as JSON text, such as the bill lists 4 and 5 or a weather
  // place. The caller owns the tile.
  std::unique_ptr<WidgetContainer> makeTile(const char* type, const char* data, int id) {
    DataWidget record;
    record.id = id;
    record.type = QString::fromLatin1(type);
    record.color = QStringLiteral("Green");
    record.width = 3;
    record.height = 2;
    record.data = QString::fromLatin1(data);
    auto tile = std::make_unique<WidgetContainer>(record);
    tile->setUpView();
    tile->content()->view()->setAttached(true);
    return tile;
  }
  std::unique_ptr<WidgetContainer> billsTile() { return makeTile("bill", "{\"lists\":[4,5]}", 13); }
  // The tile must hold a bills content, since the cast gives null for another type. The reference
  // is good only as long as the tile lives.
  static ContentBills& bills(const WidgetContainer& tile) {
    return *qobject_cast<ContentBills*>(tile.content()->view());
  }
  // The names in day list k in the order shown: 0 is today, 1 tomorrow. The static_cast relies on
  // a bills list holding nothing but bill items.
  static QStringList names(const ContentBills& content, int k) {
    QStringList shown;
    for (ListItem* i : content.dayList(k)->items()) {
      shown << static_cast<BillListItem*>(i)->bill().name;
    }
    return shown;
  }

  // A bills tile answered once with the sample days, then dropped: what a day's run left behind.
  void keepSampleDays() {
    // The reply is set before the tile is made, so the tile's first request already finds it. The
    // tile dies at the end of this method, and the kept answer is what remains.
    service.on(QStringLiteral("bill"), QStringLiteral("get_bills_for_board")).reply(keptBillDays());
    auto tile = billsTile();
    time.advance(milliseconds(2000));
    // A failed ASSERT leaves only this helper, not the test that called it, so later failures in
    // the same test may be mere consequences of this one.
    ASSERT_EQ(names(bills(*tile), 0).size(), 3);
    service.on(QStringLiteral("bill"), QStringLiteral("get_bills_for_board")).hold();
  }

  // Needs a board, so call it only while the setting is on.
  bool offline() const { return offlineBoard()->isOffline(); }
};

TEST_F(OfflineBoardTest, AContentDrawsFromTheKeptAnswerWhenTheServiceIsAwayOnlyWithTheSettingOn) {
  enum class Away { NoAnswerInTime, LinkDown };
  const struct {
    const char* name;
    Away away;
    bool settingOn;
  } cases[] = {{"no answer in time", Away::NoAnswerInTime, true},
               {"link down", Away::LinkDown, true},
               {"no answer in time, setting off", Away::NoAnswerInTime, false},
               {"link down, setting off", Away::LinkDown, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture object, so what the constructor set up for the first is repeated
    // here for each. Without the emptied folder a case could draw from the answers of the one
    // before.
    resetGlobals();
    setChannelFactory(&channels);
    acceptConnections();
    deviceGuid() = kTestGuid;
    displayData().userId = 7;
    Settings s = settings();
    // On for every case while the answer is being kept, whatever the case tests. The "setting off"
    // cases thus show that a kept answer is ignored, not that there was none.
    s.offlineBoard = true;
    setSettings(s);
    QDir(dataDir.path()).removeRecursively();
    QDir().mkpath(dataDir.path());
    openStores();
    connect();
    keepSampleDays();

    // The setting has to change before the stores are reopened, because opening decides whether
    // there is a board.
    s.offlineBoard = c.settingOn;
    setSettings(s);
    restartStores();
    logs.clear();
    if (c.away == Away::NoAnswerInTime) {
      service.on(QStringLiteral("bill"), QStringLiteral("get_bills_for_board")).never();
    } else {
      refuseConnections();
      channel().drop();
    }
    auto tile = billsTile();
    // The first 5000 ms use up the time-out of a request that gets no answer; the rest leaves the
    // tile time to draw what was kept.
    time.advance(milliseconds(5000 + 750 + 1000));
    const ContentBills& content = bills(*tile);
    if (c.settingOn) {
      // The order fits a comparison by character code: capitals come before small letters, so
      // "rent" follows "Water".
      EXPECT_EQ(names(content, 0), (QStringList{"Internet service", "Water", "rent"}));
      EXPECT_EQ(names(content, 1), (QStringList{"Gym", "Phone"}));
      EXPECT_EQ(logs.count(QStringLiteral("NO DATA")), 0);
      EXPECT_TRUE(offline()) << "the title bar's mark";
      // The service is still asked at the content's usual waits.
      const int asked = service.count(QStringLiteral("bill"), QStringLiteral("get_bills_for_board"));
      // Long enough for one more request after 30 s and for its 5 s time-out. The message must
      // still be there once: it marks the loss of the service, not each request that fails.
      time.advance(milliseconds(30000 + 5000));
      EXPECT_EQ(logs.count(QStringLiteral("The board shows what was kept: the service is out of reach")), 1);
      // With the link down nothing is sent, so a further request can be counted only where the
      // link is up and the service silent.
      if (c.away == Away::NoAnswerInTime) {
        EXPECT_EQ(service.count(QStringLiteral("bill"), QStringLiteral("get_bills_for_board")), asked + 1);
      }
    } else {
      EXPECT_EQ(offlineBoard(), nullptr);
      EXPECT_TRUE(names(content, 0).isEmpty()) << "as without a kept answer";
      if (c.away == Away::NoAnswerInTime) {
        EXPECT_EQ(logs.count(QStringLiteral("NO DATA")), 1);
      }
    }
    tile.reset();
  }
}

TEST_F(OfflineBoardTest, AtMidnightTheListsRollOverFromTheKeptAnswer) {
  time.setNow(QDateTime(QDate(2026, 12, 15), QTime(23, 59, 0)));
  connect();
  keepSampleDays();
  restartStores();
  refuseConnections();
  channel().drop();

  auto tile = billsTile();
  time.advance(milliseconds(2000));
  const ContentBills& content = bills(*tile);
  ASSERT_EQ(names(content, 0), (QStringList{"Internet service", "Water", "rent"}));
  // Connecting took 0.5 s and the two tile waits 2 s each, so the clock stands at 23:59:04.5. One
  // minute more makes it 00:00:04.5 on the 16th, just past the roll-over, with the link still
  // down.
  time.advance(milliseconds(60000));
  ASSERT_EQ(now().date(), QDate(2026, 12, 16));
  EXPECT_EQ(content.dayList(0)->header(), "Wednesday, Dec 16, 2026");
  // The kept answer's second day has become list 0 and its third day list 1, so items are placed
  // by their date and not by their position in the answer.
  EXPECT_EQ(names(content, 0), (QStringList{"Gym", "Phone"}));
  EXPECT_EQ(names(content, 1), (QStringList{"Insurance"}));

  // Started after midnight, yesterday's answer still gives today's items.
  tile.reset();
  // This tile was not there at midnight, so the right lists cannot come from a roll-over: they are
  // worked out from the date when the kept answer is read.
  auto later = billsTile();
  time.advance(milliseconds(2000));
  EXPECT_EQ(names(bills(*later), 0), (QStringList{"Gym", "Phone"}));
}

TEST_F(OfflineBoardTest, WhenTheLinkIsBackTheMarkGoesAndEveryTileFetchesSpreadOverTenSeconds) {
  const char* place = R"({"city":"Harbour","office":"HBR","x":42,"y":17})";
  service.on(QStringLiteral("weather"), QStringLiteral("get_weather_for_location"))
      .reply(Json::parse(R"({"currentTemp":"12","shortDesc":"Rain"})"));
  connect();
  std::vector<std::unique_ptr<WidgetContainer>> tiles;
  for (int id = 1; id <= 4; ++id) {
    tiles.push_back(makeTile("weather", place, id));
    // The list gets plain pointers while the vector keeps ownership, which is why the list is
    // cleared at the end, before the vector destroys the tiles.
    stackList().append(tiles.back().get());
  }
  time.advance(milliseconds(100));
  const auto weatherCount = [this] {
    return static_cast<int>(
        service.requests(QStringLiteral("weather"), QStringLiteral("get_weather_for_location")).size());
  };
  // Four tiles with the same place still make four requests, one each, so the counts below can be
  // read as numbers of tiles.
  ASSERT_EQ(weatherCount(), 4);
  EXPECT_FALSE(offline());

  // Away for a while: the five-minute refresh draws from the kept answer.
  refuseConnections();
  channel().drop();
  time.advance(milliseconds(300000));
  EXPECT_TRUE(offline());
  EXPECT_EQ(weatherCount(), 4) << "nothing is sent while the link is down";
  for (const auto& tile : tiles) {
    EXPECT_EQ(qobject_cast<ContentWeather*>(tile->content()->view())->weather().currentTemp, "12");
  }

  // The next attempt of the way back (a minute apart by now) finds the service.
  acceptConnections();
  int before = weatherCount();
  // Small steps stop the clock within 100 ms of the connection, before a second tile is due; one
  // long advance would blur the spread. The 700 steps cover 70 s, more than the minute between
  // attempts.
  for (int step = 0; step < 700 && ws().status() != NestbayWebSocket::Connected; ++step) {
    time.advance(milliseconds(100));
  }
  ASSERT_EQ(ws().status(), NestbayWebSocket::Connected);
  EXPECT_FALSE(offline());
  // One tile at once, then one every 2.5 s.
  std::vector<int> seen;
  // Samples at 0, 2.5, 5, 7.5 and 10 s. Ten seconds shared by four tiles gives the 2.5 s gap, and
  // the fifth sample shows that no tile fetches twice.
  for (int step = 0; step <= 4; ++step) {
    seen.push_back(weatherCount() - before);
    time.advance(milliseconds(2500));
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 4}));
  stackList().clear();
}

// Adds a whole program start to the kept board: the page comes up through StartedPage, and the
// display record it may need is put into the store beforehand.
class OfflineStartTest : public OfflineBoardTest, protected testing::StartedPage {
 protected:
  // The display record as the service answered it on an earlier run.
  void keepRecord(qint64 userId) {
    Json record = fixture(QStringLiteral("service/display_record.json"));
    record["user_id"] = userId;
    // The key is built from the guid, so the start finds this record only if the prefs hold the
    // same guid. The restart then makes it come from disk and not from memory.
    offlineBoard()->answers().put(OfflineBoard::displayRecordKey(kTestGuid), QByteArray::fromStdString(record.dump()));
    restartStores();
  }
};

// A kept record leads to the board only if it can be read, its user id is not 0 and the setting is
// on; in the other cases the error screen comes as usual.
TEST_F(OfflineStartTest, AFailedFirstConnectionShowsTheKeptBoardOnlyForAPairedDisplay) {
  const struct {
    const char* name;
    std::optional<qint64> keptUser;  // the kept record's user id, or nothing kept
    bool settingOn;
    bool spoilFile;
    const char* screen;
  } cases[] = {{"paired", 3, true, false, "board"},
               {"never paired", std::nullopt, true, false, "error"},
               {"unpaired since", 0, true, false, "error"},
               {"setting off", 3, false, false, "error"},
               {"kept file unreadable", 3, true, true, "error"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page.reset();
    resetGlobals();
    setChannelFactory(&channels);
    QDir(dataDir.path()).removeRecursively();
    QDir().mkpath(dataDir.path());
    setPrefs(Prefs::open(dataDir.path()));
    prefs().setString(QStringLiteral("guid"), kTestGuid);
    Settings s = settings();
    s.offlineBoard = true;
    setSettings(s);
    openStores();
    if (c.keptUser) {
      keepRecord(*c.keptUser);
    }
    if (c.spoilFile) {
      QFile file(offlineBoard()->answers().filePath(OfflineBoard::displayRecordKey(kTestGuid)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      // Cut off before its closing brace, this is no valid JSON, like a file whose writing was
      // interrupted.
      file.write("{\"key\":\"x\"");
      file.close();
      restartStores();
    }
    // Switched only after the record was kept, so in the "setting off" case a usable record lies
    // on disk and is still not shown.
    s.offlineBoard = c.settingOn;
    setSettings(s);
    restartStores();
    refuseConnections();
    logs.clear();

    // The fakes go on counting from case to case, so each case compares with its own starting
    // values.
    const int channelsBefore = channels.count();
    const int recordsBefore = service.count(QStringLiteral("display"), QStringLiteral("getByGuid"));
    startPage();
    time.advance(milliseconds(550));
    EXPECT_EQ(screenKind(), c.screen);
    const QString mark = page->titleBar()->offlineText();
    if (QLatin1String(c.screen) == QLatin1String("board")) {
      // The time is the virtual clock's at the failed connection. The board case comes first,
      // while it is still 09:00; each case moves the clock on by about two minutes.
      EXPECT_EQ(mark, QStringLiteral("Offline since 09:00"));
      EXPECT_EQ(displayData().name, "Kitchen") << "the title bar's record is the kept one";
    } else {
      EXPECT_EQ(mark, QString());
    }
    if (c.spoilFile) {
      const QDir answers(QDir(dataDir.path()).filePath(QStringLiteral("answers")));
      // Exactly one file, although the stores were opened twice after the spoiling: once moved
      // away, it is not found and moved again.
      EXPECT_EQ(answers.entryList({QStringLiteral("*.unreadable-*")}, QDir::Files).size(), 1) << "set aside, not lost";
      EXPECT_FALSE(QFile::exists(offlineBoard()->answers().filePath(OfflineBoard::displayRecordKey(kTestGuid))));
    }
    // It goes on trying as from the error screen; a newly made title bar carries the mark too.
    time.advance(milliseconds(60000));
    // The start's own refused attempt and one more within the minute.
    EXPECT_EQ(channels.count(), channelsBefore + 2);
    replaceDisplayData(std::make_shared<DataDisplay>(displayData()));
    page->draw();
    // The title bar is asked for again through the page, since drawing may have replaced the one
    // read before.
    EXPECT_EQ(page->titleBar()->offlineText(), mark);

    acceptConnections();
    time.advance(milliseconds(60000));
    EXPECT_EQ(ws().status(), NestbayWebSocket::Connected);
    EXPECT_EQ(page->titleBar()->offlineText(), QString()) << "the mark goes when the link is up";
    time.advance(milliseconds(500));
    // One request for the record, sent once a link was up; the refused attempts had no channel to
    // send it on.
    EXPECT_EQ(service.count(QStringLiteral("display"), QStringLiteral("getByGuid")), recordsBefore + 1);
    page.reset();
  }
}

// The user id in the service's answer chooses the screen: 3 brings the board, 0 the registration.
// Only the board can outlive the link, so only it gets the mark.
TEST_F(OfflineStartTest, ALinkThatDropsUnderTheBoardShowsTheMarkUntilItIsBackButNotUnderOtherScreens) {
  const struct {
    const char* name;
    qint64 userId;
    const char* mark;
  } cases[] = {{"board", 3, "Offline since 09:00"}, {"registration", 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page.reset();
    resetGlobals();
    setChannelFactory(&channels);
    setPrefs(Prefs::open(dataDir.path()));
    openStores();
    acceptConnections();
    startPage();
    time.advance(milliseconds(1050));
    Json record = fixture(QStringLiteral("service/display_record.json"));
    record["user_id"] = c.userId;
    // Exactly one record request must be waiting. None would mean the start had not connected yet,
    // two that it had asked twice.
    ASSERT_EQ(service.release(QStringLiteral("display"), QStringLiteral("getByGuid"), record), 1);
    time.advance(milliseconds(2000));
    ASSERT_EQ(page->titleBar()->offlineText(), QString());

    refuseConnections();
    channel().drop();
    // No time passes between the drop and this check: the mark comes with the loss itself, not
    // with the first failed attempt.
    EXPECT_EQ(page->titleBar()->offlineText(), QString::fromLatin1(c.mark));
    // The first new attempt comes 3 s after a drop, so these 12 s contain at least one refusal.
    // The mark must neither go nor change its time.
    time.advance(milliseconds(3000 * 4));
    EXPECT_EQ(page->titleBar()->offlineText(), QString::fromLatin1(c.mark)) << "through the failed attempts";
    acceptConnections();
    time.advance(milliseconds(60000));
    ASSERT_EQ(ws().status(), NestbayWebSocket::Connected);
    EXPECT_EQ(page->titleBar()->offlineText(), QString());
    page.reset();
  }
}

TEST_F(OfflineBoardTest, AnIdleDayWritesEachKeptAnswerOnlyWhenItChanged) {
  service.on(QStringLiteral("bill"), QStringLiteral("get_bills_for_board")).reply(keptBillDays());
  service.on(QStringLiteral("weather"), QStringLiteral("get_weather_for_location"))
      .reply(Json::parse(R"({"currentTemp":"12","shortDesc":"Rain"})"));
  connect();
  auto billsTileShown = billsTile();
  auto weather = makeTile("weather", R"({"city":"Harbour","office":"HBR","x":42,"y":17})", 12);
  // From 09:00 to 09:00 the next day, so midnight passes once. A refresh every 5 minutes makes 24
  // * 60 / 5 = 288 weather requests, besides the first.
  for (int hour = 0; hour < 24; ++hour) {
    time.advance(milliseconds(3600 * 1000));
  }
  // Weather every 5 minutes and bills at midnight: 290 answers, the same texts. The display
  // record's request went unanswered: its "TIMEOUT" is no record and is not kept.
  EXPECT_GE(service.count(QStringLiteral("weather"), QStringLiteral("get_weather_for_location")), 288);
  EXPECT_EQ(offlineBoard()->answers().entryCount(), 2);
  // One write for each of the two entries, made when its first answer came; the hundreds of equal
  // answers after that cost none.
  EXPECT_EQ(offlineBoard()->answers().writeCount(), 2);

  // A changed text is written again, not before a minute has passed since the last write.
  service.on(QStringLiteral("weather"), QStringLiteral("get_weather_for_location"))
      .reply(Json::parse(R"({"currentTemp":"13","shortDesc":"Rain"})"));
  // One refresh interval brings the changed text. The last weather write is a day old, so the
  // one-minute limit does not hold this one back.
  time.advance(milliseconds(300000));
  EXPECT_EQ(offlineBoard()->answers().writeCount(), 3);
}

}  // namespace
}  // namespace nestbay
