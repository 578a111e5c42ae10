// The jokes tile: its joke store and batch requests, the loop's rhythm on virtual time, the
// filter count, record updates and the end of it all when the tile goes.

#include "app_test.h"
#include "common/main_widget/board_widget/widget_container.h"
#include "common/server/web_socket.h"
#include "packages/jokes/content_jokes.h"

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::AppTest;

// The filters are kept as text because that is how they travel: the request carries them as a JSON
// string, not as a nested object. Two of the three are true.
const QString kFilters = QStringLiteral(R"({"nsfw":true,"religious":false,"explicit":true})");

QString joke(int id, const char* type, const char* setup, const char* delivery = "") {
  Json j = Json::object();
  j["category"] = "Pun";
  j["type"] = type;
  j["setup"] = setup;
  j["delivery"] = delivery;
  j["flags"] = Json{{"nsfw", false}, {"explicit", false}};
  j["id"] = id;
  j["safe"] = true;
  j["lang"] = "en";
  return json::dump(j);
}

// Ten well-formed jokes, numbered from `first`, as a JSON array text.
QString batchOfTen(int first = 1) {
  QStringList jokes;
  for (int i = 0; i < 10; ++i) {
    // qPrintable() points into a temporary that lives until the end of the whole expression. That
    // is long enough here, since joke() copies the text into its JSON before it returns.
    jokes << joke(first + i, "twopart", qPrintable(QStringLiteral("setup %1").arg(first + i)), "punch");
  }
  return QLatin1Char('[') + jokes.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Fixture with a connected link and one tile at a time. makeTile() attaches the content, which
// sends the first joke request and starts the loop; answer() then plays the service, and the tests
// move the virtual clock to see requests time out and jokes change. Request numbers run through
// the whole test, not per tile, so a test that makes several tiles answers the newest request by
// its position at the end of the list.
class JokesTest : public AppTest {
 protected:
  JokesTest() {
    deviceGuid() = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    ws().connect().detach();
    // The link asks for the display's record 500 ms after connecting. The clock is moved over that
    // and the sent list emptied, so that the tests start from a quiet link.
    time.advance(milliseconds(500));
    channel().sent.clear();
  }

  // A tile of type "jokes" as the board makes it; its content starts with it.
  ContentJokes& makeTile(const QString& data = kFilters) {
    DataWidget record;
    record.id = 16;
    record.type = QStringLiteral("jokes");
    record.color = QStringLiteral("Purple");
    record.width = 3;
    record.height = 2;
    record.data = data;
    // The new container is built before the assignment destroys the old one, so tests that make a
    // second tile call tile.reset() first. Otherwise two tiles would be alive for a moment.
    tile = std::make_unique<WidgetContainer>(record);
    tile->setUpView();
    auto* content = qobject_cast<ContentJokes*>(tile->content()->view());
    EXPECT_NE(content, nullptr) << "a jokes tile gets the jokes content";
    content->setAttached(true);  // as its view does when it shows it
    return *content;
  }

  // The joke requests sent so far, in order (the envelope's "object" and the inner "action" match).
  std::vector<testing::FakeService::Request> jokeRequests() const { return service.requests("joke", "get10"); }

  // Answers the n-th joke request with a "data" value given as JSON text.
  void answer(std::size_t n, const QString& data) { service.answerNth("joke", "get10", n, json::parse(data)); }

  // Owns the content that makeTile() returns by reference. That reference is dead as soon as the
  // tile is reset or replaced.
  std::unique_ptr<WidgetContainer> tile;
};

TEST_F(JokesTest, OneRequestAtStartAndAnotherForEachJokeAskedBeforeTheAnswer) {
  ContentJokes& content = makeTile();
  ASSERT_EQ(jokeRequests().size(), 1u) << "the store is empty at start";
  // The filters are dumped twice: the settings are a JSON text already, and wrapping that text in
  // Json and dumping it adds the quotes and escapes expected on the wire. The comparison is of the
  // whole text, so the order of the keys counts too.
  EXPECT_EQ(
      json::dump(jokeRequests()[0].inner),
      QStringLiteral(R"({"object":"joke","action":"get10","filters":%1,"guid":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"})")
          .arg(json::dump(Json(kFilters.toStdString()))));

  EXPECT_EQ(content.manager()->getJoke(), DataJoke()) << "nothing has arrived yet";
  EXPECT_EQ(jokeRequests().size(), 2u) << "every low check asks on its own";

  // The later request is answered first. Jokes 21 to 30 therefore stand ahead of 1 to 10 in the
  // store, and the next one taken is number 21.
  answer(1, batchOfTen(21));
  answer(0, batchOfTen(1));
  EXPECT_EQ(content.manager()->storedCount(), 20u);
  EXPECT_EQ(content.manager()->getJoke().setup, "setup 21") << "batches in the order their answers came";
}

TEST_F(JokesTest, AnEmptyDeviceIdentifierLeavesOutTheGuid) {
  deviceGuid().clear();
  makeTile(QStringLiteral("{}"));
  ASSERT_EQ(jokeRequests().size(), 1u);
  EXPECT_EQ(json::dump(jokeRequests()[0].inner), R"({"object":"joke","action":"get10","filters":"{}"})");
}

TEST_F(JokesTest, TakingAJokeAsksForMoreOnlyWhenFewerThanFiveAreLeft) {
  struct Case {
    int stored;
    int newRequests;
  };
  // The level is checked after the joke is taken. From 5 stored, 4 are left, which is below five,
  // so one request goes out; from 6 stored, 5 are left and nothing is asked.
  for (const Case& c : {Case{5, 1}, Case{6, 0}}) {
    SCOPED_TRACE(c.stored);
    tile.reset();
    ContentJokes& content = makeTile();
    const std::size_t before = jokeRequests().size();
    QStringList jokes;
    for (int i = 0; i < c.stored; ++i) {
      jokes << joke(i, "single", "s");
    }
    // The count includes requests of the tile from the previous round. The last one, before - 1,
    // is the request this tile sent at its start.
    answer(before - 1, QLatin1Char('[') + jokes.join(QLatin1Char(',')) + QLatin1Char(']'));
    ASSERT_EQ(content.manager()->storedCount(), static_cast<std::size_t>(c.stored));
    content.manager()->getJoke();
    EXPECT_EQ(jokeRequests().size(), before + c.newRequests);
  }
}

TEST_F(JokesTest, ABatchIsTakenWholeOrNotAtAll) {
  QString badId = batchOfTen();
  // One bad id among ten otherwise good jokes must cost the whole batch. The replacement relies on
  // json::dump() writing no blank after the colon; with one, nothing would be replaced and the
  // batch would be accepted.
  badId.replace(QStringLiteral(R"("id":7)"), QStringLiteral(R"("id":"12")"));
  QString flagsAsText = QStringLiteral(R"([{"setup":"a","flags":"{\"nsfw\":false}","apiId":3}])");
  struct Case {
    const char* name;
    QString answer;
    int added;  // -1: the batch is dropped with an error
  };
  // Missing and null are different things for the flags: the last case has no "flags" at all and
  // is accepted, while an explicit null drops the batch. A null in place of a whole joke is
  // accepted and takes up a place.
  const Case cases[] = {
      {"empty array", QStringLiteral("[]"), 0},
      {"a null joke", QStringLiteral("[null]"), 1},
      {"ten good jokes", batchOfTen(), 10},
      {"one id as a text", badId, -1},
      {"flags as the text of an object", flagsAsText, 1},
      {"flags null", QStringLiteral(R"([{"setup":"a"},{"setup":"b","flags":null}])"), -1},
      {"flags a text that is no object", QStringLiteral(R"([{"flags":"[1]"}])"), -1},
      {"a number as the setup", QStringLiteral(R"([{"setup":5}])"), -1},
      {"an element that is a text", QStringLiteral(R"(["joke"])"), -1},
      {"an object, not an array", QStringLiteral(R"({"setup":"a"})"), -1},
      {"safe and error of any kind, unknown keys", QStringLiteral(R"([{"safe":null,"error":[1],"rating":{}}])"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tile.reset();
    ContentJokes& content = makeTile();
    // Cleared after the tile is made, so the lines counted below come from the answer alone.
    logs.clear();
    answer(jokeRequests().size() - 1, c.answer);
    if (c.added < 0) {
      EXPECT_EQ(content.manager()->storedCount(), 0u);
      EXPECT_EQ(logs.contentLines().size(), 2) << "the error's text and where it was raised";
    } else {
      EXPECT_EQ(content.manager()->storedCount(), static_cast<std::size_t>(c.added));
      EXPECT_TRUE(logs.contentLines().isEmpty()) << logs.contentLines().join('|').toStdString();
    }
  }
}

TEST_F(JokesTest, TheStoreKeepsTheFirstThirtyJokesOfAServiceThatSendsTooMany) {
  // Answers to requests piled up while the service was slow.
  {
    // The reference stays inside this block because the tile.reset() that follows destroys the
    // object behind it.
    ContentJokes& content = makeTile();
    // Taking from an empty store gives an empty joke and sends another request. With the one from
    // the start that makes 4 requests, whose answers bring 40 jokes: three batches fill the 30
    // places and the fourth is left out whole.
    for (int i = 0; i < 3; ++i) {
      content.manager()->getJoke();
    }
    ASSERT_EQ(jokeRequests().size(), 4u);
    logs.clear();
    for (int n = 0; n < 4; ++n) {
      answer(n, batchOfTen(1 + 10 * n));
    }
    EXPECT_EQ(content.manager()->storedCount(), NestbayJokeManager::kStoreMax);
    EXPECT_EQ(logs.contentLines(), QStringList{"The joke store is full (30 jokes): 10 jokes of a batch left out"});
    EXPECT_EQ(content.manager()->getJoke().setup, "setup 1");
  }
  // One batch longer than the store.
  tile.reset();
  ContentJokes& content = makeTile();
  QStringList jokes;
  for (int i = 1; i <= 45; ++i) {
    jokes << joke(i, "single", qPrintable(QStringLiteral("joke %1").arg(i)));
  }
  logs.clear();
  // Of these 45 jokes the first 30 fit, so 15 are reported as left out. Here the limit cuts
  // through the middle of a batch, where above it fell between two.
  answer(jokeRequests().size() - 1, QLatin1Char('[') + jokes.join(QLatin1Char(',')) + QLatin1Char(']'));
  EXPECT_EQ(content.manager()->storedCount(), NestbayJokeManager::kStoreMax);
  EXPECT_EQ(logs.contentLines(), QStringList{"The joke store is full (30 jokes): 15 jokes of a batch left out"});
  // Takes 29 jokes and leaves the last one. That it is "joke 30" shows that the end of the batch
  // was cut off and that no earlier joke was pushed out to make room.
  for (std::size_t i = 0; i + 1 < NestbayJokeManager::kStoreMax; ++i) {
    content.manager()->getJoke();
  }
  EXPECT_EQ(content.manager()->getJoke().setup, "joke 30");
}

TEST_F(JokesTest, ANullJokeAndAJokeFromFlagsTextReadAsExpected) {
  ContentJokes& content = makeTile();
  // The null becomes a joke with default values and keeps its place in the order, so it comes out
  // first and the real joke second.
  answer(
      0,
      QStringLiteral(
          R"([null,{"id":1,"category":"Misc","type":"single","flags":"{\"nsfw\":true}","setup":"S","delivery":""}])"));
  EXPECT_EQ(content.manager()->getJoke(), DataJoke());
  const DataJoke second = content.manager()->getJoke();
  EXPECT_EQ(second.category, "Misc");
  EXPECT_EQ(second.type, "single");
  EXPECT_EQ(second.setup, "S");
}

TEST_F(JokesTest, ATimedOutRequestLogsTwiceAndAddsNothing) {
  ContentJokes& content = makeTile();
  logs.clear();
  time.advance(milliseconds(3999));
  EXPECT_TRUE(logs.contentLines().isEmpty());
  // The request from the start times out at exactly 4 s. The loop took an empty joke at 2 s and
  // asked again, but that request has until 6 s, so the four lines belong to one timeout: two
  // errors with two lines each.
  time.advance(milliseconds(1));
  EXPECT_EQ(logs.contentLines().size(), 4) << "\"TIMEOUT\" and then the empty text, each not JSON";
  EXPECT_EQ(content.manager()->storedCount(), 0u);
}

TEST_F(JokesTest, AfterThreeUnansweredBatchesInARowItSaysSoAndKeepsAsking) {
  const qint64 start = time.elapsedMs();
  ContentJokes& content = makeTile();
  // Moves the clock to a point counted from the start of the tile, not by a length of time. The
  // points must therefore be given in rising order.
  const auto at = [&](qint64 ms) { time.advance(milliseconds(start + ms - time.elapsedMs())); };
  QStringList shownAt;  // when the line came and went, in ms from the start
  QObject::connect(&content, &ContentJokes::noJokesChanged, &content, [&] {
    shownAt << QStringLiteral("%1 %2").arg(time.elapsedMs() - start).arg(content.noJokes() ? "on" : "off");
  });
  logs.clear();
  // Requests go out at the start and at every empty joke taken: 2 s, 20.75 s, 39.5 s, 58.25 s,
  // 77 s, ... each timing out after 4 s. An answer, even a broken one, starts the count again.
  at(6000);
  EXPECT_EQ(content.manager()->unansweredInARow(), 2);
  at(21000);
  // Request 2 went out at 20.75 s and is answered at 21 s, in time. The number 5 is no batch, but
  // it is an answer, so the two timeouts at 4 s and 6 s no longer count.
  answer(2, QStringLiteral("5"));
  EXPECT_EQ(content.manager()->unansweredInARow(), 0);
  // After the reset the requests of 39.5 s, 58.25 s and 77 s stay unanswered and time out at 43.5
  // s, 62.25 s and 81 s. One millisecond before the last of these the count is still 2.
  at(81000 - 1);
  EXPECT_EQ(content.manager()->unansweredInARow(), 2);
  EXPECT_FALSE(content.noJokes());
  at(81000);
  EXPECT_TRUE(content.noJokes());
  EXPECT_EQ(logs.starting(QStringLiteral("No jokes")),
            QStringList{"No jokes right now: 3 joke requests in a row went unanswered"});

  // The loop goes on in its rhythm, asking at each empty joke; the line is logged once.
  const std::size_t asked = jokeRequests().size();
  // Empty jokes are taken at 95.75 s and 114.5 s, which gives the two further requests. At 116 s
  // the second of them is 1.5 s old and can still be answered.
  at(116000);
  EXPECT_EQ(jokeRequests().size(), asked + 2);
  EXPECT_TRUE(content.noJokes());
  EXPECT_EQ(logs.starting(QStringLiteral("No jokes")).size(), 1);

  // Jokes come: the line stays until the next joke is taken (133.25 s), a real one.
  answer(jokeRequests().size() - 1, batchOfTen());
  EXPECT_TRUE(content.noJokes());
  at(133250);
  EXPECT_FALSE(content.noJokes());
  EXPECT_EQ(content.setupText(), "setup 1");
  EXPECT_EQ(shownAt, (QStringList{"81000 on", "133250 off"}));
}

// What the tile shows over time, each change stamped with the virtual time it happened at.
class Timeline {
 public:
  // Times count from now, the start of the tile.
  Timeline(ContentJokes& content, const testing::VirtualTime& time) {
    const qint64 start = time.elapsedMs();
    // The stamp keeps `this` and a reference to the clock, and the connections below use the
    // content as their context object. They do not end with the Timeline, so it has to stay in
    // place while the clock is advanced.
    auto stamp = [&time, start, this](const QString& what) {
      lines << QStringLiteral("%1 %2").arg(time.elapsedMs() - start).arg(what);
    };
    AnswerTimer* line = content.countDown();
    QObject::connect(&content, &ContentJokes::jokeChanged, &content, [&content, stamp, this] {
      const QString shown =
          QStringLiteral("joke [%1] %2 / %3").arg(content.category(), content.setupText(), content.deliveryText());
      // The signal may come without a change in the three texts shown. Such a repeat adds no line,
      // which keeps the expected list to what a viewer would notice.
      if (shown != lastJoke) {
        lastJoke = shown;
        stamp(shown);
      }
    });
    QObject::connect(line, &AnswerTimer::textChanged, &content,
                     [line, stamp] { stamp(QLatin1Char('"') + line->text() + QLatin1Char('"')); });
    QObject::connect(line, &AnswerTimer::visibleChanged, &content,
                     [line, stamp] { stamp(line->isVisible() ? "line in" : "line out"); });
    QObject::connect(&content, &ContentJokes::setupShownChanged, &content,
                     [&content, stamp] { stamp(content.setupShown() ? "setup unfolds" : "setup folds"); });
    QObject::connect(&content, &ContentJokes::deliveryShownChanged, &content,
                     [&content, stamp] { stamp(content.deliveryShown() ? "punch line in" : "punch line out"); });
  }

  QStringList lines;

 private:
  QString lastJoke;
};

// The count-down line's texts for `first` down to 0, one a second from `fromMs`.
QStringList countDown(qint64 fromMs, const QString& prefix, int first) {
  QStringList ticks;
  // Zero is included, so counting from 7 gives eight texts: from 3000 ms they run from 3000 with
  // "7" to 10000 with "0". The format puts one blank after the prefix, so a prefix that ends in a
  // blank yields two.
  for (int n = first; n >= 0; --n) {
    ticks << QStringLiteral("%1 \"%2 %3 second(s).\"").arg(fromMs + 1000LL * (first - n)).arg(prefix).arg(n);
  }
  return ticks;
}

TEST_F(JokesTest, TheLoopsRhythmForATwoPartAndASingleJoke) {
  ContentJokes& content = makeTile();
  Timeline timeline(content, time);
  answer(0, QStringLiteral("[%1,%2]").arg(joke(1, "twopart", "Why?", "Because."), joke(2, "single", "One liner.")));
  // 144 steps of 250 ms make 36 s. The expected times are multiples of 250, so they fall on the
  // end of a step, and the run stops after the events at 35750 but before the next tick at 36750.
  for (int step = 0; step < 36000 / 250; ++step) {
    time.advance(milliseconds(250));
  }

  QStringList expected;
  // The first joke 2 s after the start; its count-down line and set-up 1 s later.
  expected << "2000 joke [Pun] Why? / Because.";
  // The first tick is split from the rest because the text is set before the line becomes visible.
  // The order of entries with the same time is part of what is compared.
  expected << countDown(3000, QStringLiteral("Answer In "), 7).mid(0, 1) << "3000 line in"
           << "3000 setup unfolds";
  // Seven seconds counted from 3000 end at 10000, where the "0" is shown and the line goes in the
  // same instant. Adding 750 ms for the fade and 1 s for the next count-down to show gives 11750.
  expected << countDown(3000, QStringLiteral("Answer In "), 7).mid(1) << "10000 line out";
  // The punch line's count-down starts once the line has faded (750 ms) and shows 1 s later.
  expected << countDown(11750, QStringLiteral("Next Joke In"), 7).mid(0, 1) << "11750 line in"
           << "11750 punch line in";
  expected << countDown(11750, QStringLiteral("Next Joke In"), 7).mid(1) << "18750 setup folds"
           << "18750 punch line out"
           << "18750 line out";
  // 18.75 s after it was taken, the single joke: 11 s counted, folded at 12 s, the next at 14 s.
  expected << "20750 joke [Pun] One liner. / ";
  expected << countDown(21750, QStringLiteral("Next Joke In"), 11).mid(0, 1) << "21750 line in"
           << "21750 setup unfolds";
  expected << countDown(21750, QStringLiteral("Next Joke In"), 11).mid(1) << "32750 setup folds"
           << "32750 line out";
  // The store is empty now: an empty joke in the two-part rhythm.
  expected << "34750 joke []  / ";
  // The empty joke has no type, and a type other than "single" is run as a two-part joke. That is
  // why the line says "Answer In" although there is nothing to answer.
  expected << countDown(35750, QStringLiteral("Answer In "), 7).mid(0, 1) << "35750 line in"
           << "35750 setup unfolds";
  EXPECT_EQ(timeline.lines.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

TEST_F(JokesTest, CountDownLinesHaveTwoBlanksAfterAnswerInAndOneAfterNextJokeIn) {
  ContentJokes& content = makeTile();
  answer(0, QStringLiteral("[%1,%2]").arg(joke(1, "", "Empty type", "has a punch line"), joke(2, "single", "S")));
  time.advance(milliseconds(3000));
  EXPECT_EQ(content.countDown()->text(), "Answer In  7 second(s).");
  // The clock goes from 3 s to 20.75 s, when the second joke is taken: 2 s for the first joke plus
  // 18.75 s for a two-part round. Its count-down line follows 1 s later.
  time.advance(milliseconds(18750 - 1000));
  EXPECT_EQ(content.setupText(), "S");
  time.advance(milliseconds(1000));
  EXPECT_EQ(content.countDown()->text(), "Next Joke In 11 second(s).");
  // The text shows 11 while count() is already 10: the counter has been lowered by the time the
  // text can be read.
  EXPECT_EQ(content.countDown()->count(), 10);
  EXPECT_FALSE(content.deliveryShown()) << "a single joke never shows a punch line";
}

TEST_F(JokesTest, FilterCountTakesOnlyJsonTrue) {
  struct Case {
    const char* data;
    int count;
  };
  // The text "true" and the number 1 do not count. With all seven set the result is 6, so one of
  // these keys is not among the counted ones; an array or a text that is no JSON gives 0 and no
  // error.
  for (
      const Case& c :
      {Case{"{}", 0}, Case{R"({"nsfw":true,"explicit":true})", 2}, Case{R"({"nsfw":"true","explicit":1})", 0},
       Case{
           R"({"nsfw":true,"religious":true,"political":true,"racist":true,"sexist":true,"explicit":true,"gross":true})",
           6},
       Case{"[true]", 0}, Case{"not json", 0}}) {
    EXPECT_EQ(ContentJokes::countFilters(QString::fromUtf8(c.data)), c.count) << c.data;
  }
}

TEST_F(JokesTest, NewSettingsFadeTheContentAndSameSettingsDoNot) {
  ContentJokes& content = makeTile();
  answer(0, batchOfTen());
  time.advance(milliseconds(5000));
  // At 5 s the first joke's line, which began with 7 at 3 s, stands at 5. The comparison at the
  // end is made at 6.75 s, when a loop that was not disturbed by the new settings has reached 4.
  const QString lineBefore = content.countDown()->text();
  int fades = 0;
  // Adds one only when the content becomes invisible. Its return, which emits the same signal, is
  // not counted.
  QObject::connect(&content, &ContentJokes::visibleChanged, &content, [&] { fades += content.isVisible() ? 0 : 1; });

  DataWidget sameData = content.holder()->record()->clone();
  sameData.color = QStringLiteral("Blue");
  tile->updateWidgetData(sameData);
  EXPECT_EQ(fades, 0);
  EXPECT_EQ(content.holder()->record()->color, "Blue") << "the record is taken";

  DataWidget newData = sameData;
  newData.data = QStringLiteral(R"({"nsfw":true})");
  tile->updateWidgetData(newData);
  EXPECT_EQ(fades, 1);
  EXPECT_FALSE(content.isVisible());
  EXPECT_EQ(content.filterCount(), 1);
  time.advance(milliseconds(749));
  EXPECT_FALSE(content.isVisible());
  time.advance(milliseconds(1));
  EXPECT_TRUE(content.isVisible());
  time.advance(milliseconds(1000));
  EXPECT_NE(content.countDown()->text().toStdString(), lineBefore.toStdString()) << "the loop goes on undisturbed";

  // The next batch request carries the new settings.
  while (content.manager()->storedCount() >= NestbayJokeManager::kRefillBelow) {
    content.manager()->getJoke();
  }
  EXPECT_EQ(jokeRequests().back().inner["filters"], R"({"nsfw":true})");
}

TEST_F(JokesTest, PushedCommandsAreIgnored) {
  ContentJokes& content = makeTile();
  logs.clear();
  tile->commandReceived(json::parseObject(R"({"type":"command","data":{"object":"joke","action":"add"}})"));
  EXPECT_TRUE(logs.contentLines().isEmpty());
  EXPECT_TRUE(content.isVisible());
}

TEST_F(JokesTest, NothingRunsOnAfterTheTileGoes) {
  makeTile();
  time.advance(milliseconds(2500));  // the loop is under way
  const std::size_t sent = jokeRequests().size();
  tile.reset();
  answer(0, batchOfTen());  // a late answer finds nobody
  // A minute would hold several rounds of the loop, each of them asking for jokes from the empty
  // store. An unchanged count shows that neither the loop nor the late answer started anything.
  time.advance(milliseconds(60000));
  EXPECT_EQ(jokeRequests().size(), sent);
}

TEST_F(JokesTest, NothingStartsUntilAViewShowsTheContent) {
  // Built by hand because makeTile() attaches the content, and here the time before that is what
  // matters.
  DataWidget record;
  record.type = QStringLiteral("jokes");
  record.data = kFilters;
  WidgetContainer hidden(record);
  hidden.setUpView();
  auto* content = qobject_cast<ContentJokes*>(hidden.content()->view());
  ASSERT_NE(content, nullptr);
  DataWidget changed = record;
  changed.data = QStringLiteral("{}");
  hidden.updateWidgetData(changed);
  // In a running tile the first joke would be taken after 2 s and the second after 20.75 s at the
  // latest, so 20 s without a request means that the loop has not begun.
  time.advance(milliseconds(20000));
  EXPECT_TRUE(jokeRequests().empty());
  EXPECT_TRUE(content->isVisible()) << "an update before the start is ignored";

  content->setAttached(true);
  EXPECT_EQ(jokeRequests().size(), 1u);
  time.advance(milliseconds(2000));
  EXPECT_EQ(jokeRequests().size(), 2u) << "the first joke 2 s after the start, from an empty store";
}

}  // namespace
}  // namespace nestbay
