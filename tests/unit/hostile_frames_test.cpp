// A corpus of hostile frames replayed through the link's frame handler onto a board: the program
// stays up, and the identity and the stored board come out as they went in.

#include "app_test.h"
#include "board_records.h"
#include "common/board.h"
#include "common/main_widget/board_widget/board_widget.h"
#include "common/main_widget/board_widget/widget_container.h"
#include "common/server/guid.h"
#include "common/server/web_socket.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <vector>

namespace nestbay {
namespace {

using testing::AppTest;
using testing::kBoardKey;
using testing::widgetJson;


QStringList corpusTemplates(const QString& board) {
  QFile file(QStringLiteral(NESTBAY_CORPUS_DIR "/hostile_frames.txt"));
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "no corpus at " << file.fileName().toStdString();
    return {};
  }
  // The board goes in as a JSON text inside the frame.
  const QString boardText = json::dump(Json(board.toStdString()));
  QStringList frames;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.isEmpty() || line.startsWith('#')) {
      continue;
    }
    frames << QString::fromUtf8(line).replace(QStringLiteral("\"@BOARD@\""), boardText);
  }
  return frames;
}

// Values of every JSON type, some of them extreme, to put where another type is wanted.
std::vector<Json> wrongValues(const Json& deep) {
  std::vector<Json> values;
  for (const char* text :
       {"null", "true", "false", "0", "-1", "2.5", "1e308", "-9223372036854775808", "18446744073709551615", R"("")",
        R"("x")", R"("\u0000")", R"("1e4")", "[]", "{}", "[[1]]", R"({"a":{"b":[]}})"}) {
    values.push_back(Json::parse(text));
  }
  values.push_back(deep);
  return values;
}

// Every place in a value: its members, its elements and what the JSON texts in it hold. A stored
// list of widgets is only replaced whole: a different list of good records is obeyed, not hostile.
void eachPlace(const Json& value, const Json::json_pointer& at,
               const std::function<void(const Json::json_pointer&, bool inText)>& visit, bool inText = false) {
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      const Json::json_pointer place = at / key;
      visit(place, inText);
      if (key != "widgets") {
        eachPlace(member, place, visit, inText);
      }
    }
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      visit(at / i, inText);
      eachPlace(value[i], at / i, visit, inText);
    }
  }
}

// The frame with the value at one place replaced; a place inside a JSON text is written back
// into the text.
QStringList mutations(const QString& frameText, const std::vector<Json>& values) {
  QStringList out;
  const Json frame = json::parse(frameText);
  eachPlace(frame, Json::json_pointer(), [&](const Json::json_pointer& place, bool) {
    for (const Json& value : values) {
      Json changed = frame;
      changed[place] = value;
      out << json::dump(changed);
    }
  });
  // One level down into JSON texts ("data" of a widgets command, a record's "data").
  eachPlace(frame, Json::json_pointer(), [&](const Json::json_pointer& place, bool) {
    const Json& member = frame[place];
    if (!member.is_string() || place.back() == "widgets") {
      return;
    }
    const Json inner = json::tryParse(member.get<std::string>());
    if (inner.is_discarded() || !inner.is_structured()) {
      return;
    }
    eachPlace(inner, Json::json_pointer(), [&](const Json::json_pointer& innerPlace, bool) {
      for (const Json& value : values) {
        Json changedInner = inner;
        changedInner[innerPlace] = value;
        Json changed = frame;
        changed[place] = changedInner.dump();
        out << json::dump(changed);
      }
    });
  });
  return out;
}

QStringList truncations(const QString& frame) {
  QStringList out;
  for (const qsizetype cut :
       {qsizetype(1), frame.size() / 4, frame.size() / 2, frame.size() * 3 / 4, frame.size() - 1}) {
    out << frame.left(cut);
  }
  return out;
}

QStringList binaryFrames() {
  QStringList out;
  QRandomGenerator random(20261217);
  for (int i = 0; i < 40; ++i) {
    QByteArray bytes(1 + random.bounded(4096), Qt::Uninitialized);
    for (char& b : bytes) {
      b = static_cast<char>(random.bounded(256));
    }
    out << QString::fromUtf8(bytes) << QString::fromLatin1(bytes);
  }
  out << QString::fromUtf8("\xff\xfe{\"type\":\"command\"}") << QString(QChar(0))
      << QStringLiteral("{\"a\":\"\xed\xa0\x80\"}")
      << QString::fromUtf8("{\"type\":\"command\",\"action\":\"ping\",\"userId\":\"\xc3\x28\"}")
      << QStringLiteral("{\"type\":\"command\",\"action\":\"ping\"}").replace(QLatin1Char(':'), QChar(0));
  return out;
}

qsizetype largeTextMegabytes() {
  bool set = false;
  const int megabytes = qEnvironmentVariableIntValue("NESTBAY_LARGE_TEXT_MB", &set);
  return set && megabytes > 0 ? megabytes : 50;
}

class HostileFrames : public AppTest {
 protected:
  HostileFrames() {
    guid = GUID::getGuid();
    displayData().id = 12;
    displayData().userId = 3;
    prefs().setString(kBoardKey, kBoard);
    board = std::make_unique<BoardWidget>();
    board->setAttached(true);
    board->layout(1920, 1040);
    drawTiles();
    QObject::connect(board->tiles(), &QAbstractItemModel::rowsInserted, board.get(), [this] { drawTiles(); });
    ws().connect().detach();
    time.advance(milliseconds(500));
  }
  ~HostileFrames() override { BoardMetrics::instance().reset(); }

  void drawTiles() {
    for (WidgetContainer* tile : stackList()) {
      if (tile->content() == nullptr) {
        tile->setUpView();
      }
    }
  }

  // Plays one frame; the log of what was played is dropped, the frames are large.
  void play(const QString& frame) {
    channel().push(frame);
    time.advance(milliseconds(10));
    logs.clear();
    channel().sent.clear();
  }

  const QString kBoard = QStringLiteral("[%1,%2]").arg(widgetJson(13, QStringLiteral("{\"lists\":[4]}")),
                                                       widgetJson(14, QStringLiteral("{}")));
  QString guid;
  std::unique_ptr<BoardWidget> board;
};

TEST_F(HostileFrames, TheCorpusLeavesTheIdentityAndTheStoredBoardIntact) {
  const QStringList templates = corpusTemplates(kBoard);
  ASSERT_GE(templates.size(), 15);
  const Json deep =
      json::parse(QString(100, QLatin1Char('[')) + QString(100, QLatin1Char(']')));  // deep, yet within the bound
  const QString tooDeep = QString(70000, QLatin1Char('[')) + QString(70000, QLatin1Char(']'));
  const std::vector<Json> values = wrongValues(deep);
  const int writes = prefs().writeCount();

  int played = 0;
  for (const QString& frame : templates) {
    play(frame);
    for (const QString& cut : truncations(frame)) {
      play(cut);
    }
    if (!frame.startsWith(QLatin1Char('{'))) {
      continue;
    }
    for (const QString& changed : mutations(frame, values)) {
      play(changed);
      ++played;
    }
    // The same places holding 70,000 levels: the whole frame is refused.
    for (const QString& changed : mutations(frame, {Json(nullptr)})) {
      play(QString(changed).replace(QStringLiteral("null"), tooDeep));
    }
  }
  for (const QString& frame : binaryFrames()) {
    play(frame);
  }
  // 50 MB texts: an echoed id, an unterminated text, an action. Under the sanitizers, where each
  // byte costs many times more, a run may take a smaller sample (NESTBAY_LARGE_TEXT_MB).
  const QString big(largeTextMegabytes() * 1024 * 1024, QLatin1Char('A'));
  play(QStringLiteral(R"({"type":"command","action":"ping","userId":"%1","returnDeviceId":"d"})").arg(big));
  play(QStringLiteral(R"({"type":"command","action":"ping","userId":")") + big);
  play(QStringLiteral(R"({"type":"command","action":"%1","data":{}})").arg(big));
  EXPECT_GT(played, 1000) << "the corpus grew with its mutations";

  // The identity and the stored board, in memory and on disk.
  EXPECT_EQ(deviceGuid(), guid);
  EXPECT_EQ(prefs().getString(kBoardKey), kBoard);
  EXPECT_EQ(prefs().writeCount(), writes) << "nothing hostile was written";
  setPrefs(Prefs::open(dataDir.path()));
  EXPECT_EQ(prefs().getString(QStringLiteral("guid")), guid);
  EXPECT_EQ(prefs().getString(kBoardKey), kBoard);

  // A tile's heading stays within what a screen shows after the font cases.
  for (WidgetContainer* tile : stackList()) {
    EXPECT_LE(tile->headingSize(), 8 * boardFontSize()) << tile->record().id;
  }
  EXPECT_LE(displayData().fontSizeTitle, 8.0);
  // And the link goes on.
  channel().sent.clear();
  channel().push(QStringLiteral(R"({"type":"command","action":"ping","userId":3,"returnDeviceId":"d"})"));
  ASSERT_EQ(channel().sent.size(), 1);
  EXPECT_TRUE(channel().sent[0].contains(QStringLiteral("\"pong\"")));
}

}  // namespace
}  // namespace nestbay
