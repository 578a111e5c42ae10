// Input from outside that once took the display down: JSON nested tens of thousands of levels
// deep (in a frame, in a stored board) and font sizes without bounds.

#include "app_test.h"
#include "board_records.h"
#include "common/data_classes/data_display.h"
#include "common/data_classes/data_widget.h"
#include "common/error.h"
#include "common/main_widget/board_widget/board_widget.h"
#include "common/main_widget/board_widget/widget_container.h"
#include "common/server/guid.h"
#include "common/server/web_socket.h"

#include <QFile>

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::AppTest;
using testing::kBoardKey;
using testing::widgetJson;


// Checks the limits on JSON nesting and font sizes, from the decoder alone up to a running board.
// Texts of a chosen depth, built here, go through the json functions, then in frames pushed into
// the channel, then in a stored board read at start. json::parse and json::tryParse refuse a whole
// text beyond 128 levels, whereas json::parseArrayPrefix keeps the elements before the bad one,
// the same result the stored-board test expects of the tiles. Font multipliers are tested apart,
// through DataWidget and DataDisplay. In the builder, inner is used for arrays only.
QString nested(int levels, QChar open = QLatin1Char('['), const QString& inner = QString()) {
  const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('}');
  if (open == QLatin1Char('{')) {
    // {"a":{"a":...{}...}}
    QString text;
    // Six characters a level: five for the opening {"a": and one for its closing brace.
    text.reserve(levels * 6);
    // Counts from 1 because the innermost {} is a level too: for 3 levels, two openings are added
    // here and two closing braces follow the {}.
    for (int i = 1; i < levels; ++i) {
      text += QStringLiteral("{\"a\":");
    }
    return text + QStringLiteral("{}") + QString(levels - 1, close);
  }
  return QString(levels, open) + inner + QString(levels, close);
}

// Arrays and objects are tried on both sides of the bound, at 128 and 129 levels. Only real
// nesting counts: the last row holds 70,000 brackets inside a quoted text and is accepted.
TEST(JsonDecoding, NestingIsBoundedAt128Levels) {
  struct Case {
    const char* name;
    QString text;
    bool accepted;
  };
  const Case cases[] = {
      {"128 arrays", nested(128), true},
      {"129 arrays", nested(129), false},
      {"128 objects", nested(128, QLatin1Char('{')), true},
      {"129 objects", nested(129, QLatin1Char('{')), false},
      {"70,000 arrays", nested(70000), false},
      {"100,000 mixed, unterminated", QString(50000, QLatin1Char('[')) + QStringLiteral("{\"a\":").repeated(50000),
       false},
      {"deep inside an object beside good keys", QStringLiteral("{\"id\":1,\"x\":%1}").arg(nested(5000)), false},
      {"a deep text is only a text", json::dump(Json(nested(70000).toStdString())), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string problem;
    // tryParse reports a failure through a discarded value and a reason in problem, while parse
    // throws Error for the same text.
    const Json value = json::tryParse(c.text.toStdString(), &problem);
    EXPECT_EQ(!value.is_discarded(), c.accepted) << problem;
    if (c.accepted) {
      // The round trip can be compared as text because the accepted rows are written without
      // spaces, as dump writes them.
      EXPECT_EQ(json::dump(json::parse(c.text)), c.text) << "decoded whole";
    } else {
      EXPECT_THROW(json::parse(c.text), Error);
      EXPECT_FALSE(problem.empty());
    }
  }
  std::string problem;
  // The wording matters beyond this test: the frame and stored-board tests look for the same words
  // in the log.
  json::tryParse(nested(129).toStdString(), &problem);
  EXPECT_EQ(problem, "JSON nested deeper than 128 levels");
  EXPECT_THROW(json::parse(QStringLiteral("[1,2")), Error);
  EXPECT_THROW(json::parse(QStringLiteral("[1] x")), Error) << "text after the value";
}

// Only complete elements are kept: "[1,2,tru" gives [1,2], and a second object cut off after its
// id is dropped whole. A text that is no array gives an empty array, so the problem text is what
// tells it from a real [].
TEST(JsonDecoding, AnArrayPrefixKeepsTheElementsBeforeABadOne) {
  struct Case {
    const char* name;
    QString text;
    Json kept;
    bool problem;
  };
  const Case cases[] = {
      {"whole", QStringLiteral("[{\"id\":1},2,[3]]"), Json::parse(R"([{"id":1},2,[3]])"), false},
      {"too deep third", QStringLiteral("[{\"id\":1},{\"id\":2},{\"id\":%1},{\"id\":4}]").arg(nested(100000)),
       Json::parse(R"([{"id":1},{"id":2}])"), true},
      {"too deep first", QStringLiteral("[%1,{\"id\":2}]").arg(nested(200)), Json::array(), true},
      {"cut off in the second", QStringLiteral("[{\"id\":1},{\"id\":2"), Json::parse(R"([{"id":1}])"), true},
      {"a scalar cut off", QStringLiteral("[1,2,tru"), Json::parse("[1,2]"), true},
      {"not an array", QStringLiteral("{\"id\":1}"), Json::array(), true},
      {"not JSON", QStringLiteral("x"), Json::array(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString problem;
    EXPECT_EQ(json::parseArrayPrefix(c.text, &problem), c.kept);
    EXPECT_EQ(!problem.isEmpty(), c.problem) << problem.toStdString();
  }
}

class DeepFrameTest : public AppTest {
 protected:
  DeepFrameTest() {
    GUID::getGuid();
    displayData().id = 12;
    displayData().userId = 3;
    // Stored before the BoardWidget is constructed, since the widget makes its tiles from the
    // stored list.
    prefs().setString(kBoardKey, kBoard);
    board = std::make_unique<BoardWidget>();
    board->setAttached(true);
    for (WidgetContainer* tile : stackList()) {
      tile->setUpView();
    }
    ws().connect().detach();
    time.advance(milliseconds(500));
    // Drops what was sent while connecting, so the later counts of replies cover only the frames a
    // test pushes.
    channel().sent.clear();
  }

  const QString kBoard = QStringLiteral("[%1,%2]").arg(widgetJson(1, QStringLiteral("{\"lists\":[4]}")), widgetJson(2));
  std::unique_ptr<BoardWidget> board;
};

TEST_F(DeepFrameTest, AFrameNestedTooDeepAnywhereIsLoggedAndChangesNothing) {
  const QString deep = nested(70000);
  // Here the nesting sits inside a quoted text, so the frame around it is shallow and decodes; the
  // refusal comes when the widgets text is decoded in its turn.
  const QString deepText = json::dump(Json(QStringLiteral("[{\"id\":%1}]").arg(nested(100000)).toStdString()));
  // Where the deep value sits: the echoed ids of replies, a widget's data, a list id, a settings
  // name, a registration code, an answer's data, and a list of widgets that would be stored.
  const QString frames[] = {
      QStringLiteral(R"({"type":"command","action":"ping","userId":%1,"returnDeviceId":"d"})").arg(deep),
      QStringLiteral(R"({"type":"command","action":"ping","userId":3,"returnDeviceId":%1})").arg(deep),
      QStringLiteral(R"({"type":"command","action":"get_widgets","userId":3,"return_device_id":%1})").arg(deep),
      QStringLiteral(R"({"type":"command","action":"getVersion","userId":%1,"returnDeviceId":"d"})").arg(deep),
      QStringLiteral(R"({"type":"command","action":"widgets","data":{"add":[{"id":9,"height":1,"data":%1}]}})")
          .arg(deep),
      QStringLiteral(R"({"type":"command","action":"delete_share","data":{"list_id":%1}})").arg(deep),
      QStringLiteral(R"({"type":"command","action":"updateDisplaySettings","data":{"name":%1}})").arg(deep),
      QStringLiteral(R"({"type":"command","action":"showRegisterStep2","code":%1})").arg(deep),
      QStringLiteral(R"({"type":"command","action":"bill","data":%1})").arg(deep),
      QStringLiteral(R"({"requestGUID":"g","type":"response","data":%1})").arg(deep),
      QStringLiteral(R"({"type":"command","action":"save_widgets","userId":3,"return_device_id":"d","widgets":%1})")
          .arg(deepText),
  };
  for (const QString& frame : frames) {
    SCOPED_TRACE(frame.left(80).toStdString());
    // Cleared for each frame, or the line logged for the one before would satisfy the check.
    logs.clear();
    channel().push(frame);
    EXPECT_TRUE(logs.has(QStringLiteral("Not a JSON text: JSON nested deeper than 128 levels")))
        << logs.lines().mid(3).join('\n').left(300).toStdString();
  }
  // Moves the clock on before looking, so that a reply or a write delayed by up to a second would
  // show.
  time.advance(milliseconds(1000));
  EXPECT_TRUE(channel().sent.isEmpty()) << "no reply to a refused frame";
  EXPECT_EQ(prefs().getString(kBoardKey), kBoard);
  ASSERT_EQ(stackList().size(), 2);
  EXPECT_EQ(displayData().name, "");
  // The link goes on.
  channel().push(QStringLiteral(R"({"type":"command","action":"ping","userId":[[[1]]],"returnDeviceId":"d"})"));
  ASSERT_EQ(channel().sent.size(), 1);
  // The id comes back as the text "[[[1]]]", not as an array.
  EXPECT_TRUE(channel().sent[0].contains(QStringLiteral(R"("userId":"[[[1]]]")")))
      << "nesting within the bound still works";
}

// Builds no board in advance, because the store has to be replaced before the first BoardWidget
// reads it.
class StoredBoardStart : public AppTest {};

TEST_F(StoredBoardStart, ADeepRecordStoredShowsTheRecordsBeforeIt) {
  // A store written by a program that saved such a list before decoding it.
  const QString guid = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
  // Record 4 is well formed but stands after the broken one, so it gets no tile; only 1 and 2 do.
  const QString stored =
      QStringLiteral("[%1,%2,{\"id\":%3},%4]").arg(widgetJson(1), widgetJson(2), nested(100000), widgetJson(4));
  Json file = Json::object();
  file["guid"] = guid.toStdString();
  // The board is kept as a string, so prefs.json itself is one level deep and opens despite the
  // 100,000 levels in that string.
  file[kBoardKey.toStdString()] = stored.toStdString();
  {
    // The inner scope closes the file, which flushes it to disk before Prefs::open reads it.
    QFile out(dataDir.filePath(QStringLiteral("prefs.json")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromStdString(file.dump()));
  }
  setPrefs(Prefs::open(dataDir.path()));
  EXPECT_EQ(GUID::getGuid(), guid) << "the identity survives";

  BoardWidget board;
  QList<qint64> ids;
  for (WidgetContainer* tile : stackList()) {
    ids << tile->record().id;
  }
  EXPECT_EQ(ids, (QList<qint64>{1, 2}));
  // The records in memory must agree with the tiles: the broken one and its successor are in
  // neither list.
  ASSERT_EQ(widgets().size(), 2u);
  EXPECT_TRUE(logs.has(
      QStringLiteral("The stored board cannot be read whole: Not a JSON text: JSON nested deeper than 128 levels")));
  EXPECT_EQ(prefs().getString(kBoardKey), stored) << "kept for a person to look at; the next full list replaces it";
}

TEST(FontBounds, MultipliersFromOutsideStayWithinWhatAScreenShows) {
  struct Case {
    const char* json;  // the value as the service sends it
    double expected;
  };
  const Case cases[] = {
      {"1.5", 1.5},  {"\"1.5\"", 1.5},  {"10000.0", 8.0}, {"\"1e4\"", 8.0},     {"\"1e308\"", 8.0},
      {"8.0", 8.0},  {"0.25", 0.25},    {"0.1", 0.25},    {"\"0.0001\"", 0.25}, {"0.0", 1.0},
      {"-2.5", 1.0}, {"\"-1e4\"", 1.0}, {"\"nan\"", 1.0}, {"\"inf\"", 8.0},     {"\"-inf\"", 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // The fragment is pasted in as it stands, so a bare 1.5 arrives as a number and a quoted one
    // as text; both must give the same size.
    const DataWidget widget(
        Json::parse(std::string(R"({"font_size_title":)") + c.json + R"(,"font_size_body":)" + c.json + "}"));
    EXPECT_EQ(widget.fontSizeTitle, c.expected);
    EXPECT_EQ(widget.fontSizeBody, c.expected);
    // A leading quote marks the text forms, and only those are given to DataDisplay as well.
    if (c.json[0] == '"') {
      DataDisplay display;
      display.loadData(Json::parse(std::string(R"({"font_size_title":)") + c.json + "}"));
      EXPECT_EQ(display.fontSizeTitle, c.expected);
    }
  }
}

}  // namespace
}  // namespace nestbay
