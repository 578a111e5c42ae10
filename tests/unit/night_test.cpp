// The board's night window and background colours, ticking on virtual time.

#include "app_test.h"
#include "common/board.h"
#include "common/main_widget/board_widget/board_widget.h"
#include "common/server/inbound_commands/process.h"

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::AppTest;

// Tests set the shared display data, build a board, then advance virtual time in whole seconds so
// its ticks read that data. Results come back through the board's own getters, the shared board
// opacity and the two title bar callbacks recorded here.
class NightTest : public AppTest {
 protected:
  // The metrics object is a single shared instance, so it is reset before and after each test;
  // otherwise a dimming left by one test would be the starting state of the next.
  NightTest() {
    BoardMetrics::instance().reset();
    callbacks().changeOpacity.fill(&titleBar, [this](double opacity) { titleOpacity << opacity; });
    callbacks().showNightModeIcon.fill(&titleBar, [this](bool shown) { nightIcon = shown; });
  }
  ~NightTest() override { BoardMetrics::instance().reset(); }

  // When a board already exists, the new one is constructed before the assignment destroys the old
  // one, so the two overlap for a moment.
  BoardWidget& makeBoard() {
    board = std::make_unique<BoardWidget>();
    board->setAttached(true);
    return *board;
  }

  // Sets the wall clock and lets the next tick see it.
  bool nightAt(const QTime& at) {
    // The clock is set one second early because the advance moves it on: for 22:00:00 it is set to
    // 21:59:59, and the tick then lands exactly on the edge under test.
    time.setNow(QDateTime(QDate(2026, 12, 15), at).addMSecs(-1000));
    time.advance(milliseconds(1000));
    return board->isNight();
  }

  // The texts are stored unparsed, so a test can also pass one that is no time at all.
  void window(const char* start, const char* stop) {
    displayData().nightModeEnabled = true;
    displayData().nightModeStart = QString::fromLatin1(start);
    displayData().nightModeStop = QString::fromLatin1(stop);
  }

  QObject titleBar;
  // Keeps each call, not just the latest value, so tests can prove that an unchanged state causes
  // no further calls.
  QList<double> titleOpacity;
  // Empty until the callback first runs, which keeps "never told" apart from "told to hide".
  std::optional<bool> nightIcon;
  // Declared last and so destroyed first, while the fields the callbacks write to still exist.
  std::unique_ptr<BoardWidget> board;
};

TEST_F(NightTest, AWindowAcrossMidnightAtItsEdges) {
  window("22:00:00", "06:30:00");
  makeBoard();
  EXPECT_FALSE(nightAt(QTime(21, 59, 59)));
  EXPECT_TRUE(nightAt(QTime(22, 0, 0)));
  EXPECT_TRUE(nightAt(QTime(23, 59, 59, 500)));
  EXPECT_TRUE(nightAt(QTime(0, 0, 0)));
  // The stop time itself still counts as night; one second later is day.
  EXPECT_TRUE(nightAt(QTime(6, 30, 0)));
  EXPECT_FALSE(nightAt(QTime(6, 30, 1)));
  EXPECT_FALSE(nightAt(QTime(12, 0, 0)));
}

TEST_F(NightTest, WindowsThatCoverTheWholeDay) {
  // A start before the stop does not limit the night to the hours between. The results match "at
  // or after the start, or at or before the stop": 12:00 is after 01:00, and 00:30 is before
  // 05:00.
  for (const auto& [start, stop] : {std::pair{"01:00:00", "05:00:00"}, std::pair{"00:00:00", "00:00:00"}}) {
    window(start, stop);
    makeBoard();
    for (const QTime at : {QTime(0, 30), QTime(5, 0, 1), QTime(12, 0), QTime(23, 59, 59)}) {
      EXPECT_TRUE(nightAt(at)) << start << "-" << stop << " at " << at.toString().toStdString();
    }
  }
}

TEST_F(NightTest, DimmingAndUndimmingTheBoardAndTheTitleBar) {
  window("22:00:00", "06:30:00");
  makeBoard();
  nightAt(QTime(23, 0));
  EXPECT_EQ(boardOpacity(), 0.4);
  EXPECT_EQ(titleOpacity, QList<double>{0.4});
  EXPECT_EQ(nightIcon, true);

  // The clock still reads 23:00, inside the window, so only the switch can end the night here.
  displayData().nightModeEnabled = false;
  time.advance(milliseconds(1000));
  EXPECT_FALSE(board->isNight());
  EXPECT_EQ(boardOpacity(), 1.0) << "back within a second";
  EXPECT_EQ(titleOpacity, (QList<double>{0.4, 1.0}));
  EXPECT_EQ(nightIcon, false);
  time.advance(milliseconds(5000));
  EXPECT_EQ(titleOpacity.size(), 2) << "nothing more while nothing changes";
}

TEST_F(NightTest, ABoardPairedAfterARemoveAtNightStartsFromTheDimmingInForce) {
  // A board dimmed at night is dropped by "remove"; the next pairing brings a board whose record
  // says day. Its first tick must undim the board and the bar, whatever it believes it inherited.
  struct Case {
    const char* name;
    bool enabled;
    const char* start;
    const char* stop;
    double opacity;
  };
  // No wall clock is set in this test, so the second row relies on the fixture's starting time
  // lying outside 22:00 to 06:00.
  const Case cases[] = {
      {"night mode switched off", false, "00:00:00", "00:00:00", 1.0},
      {"a window the new board is outside of", true, "22:00:00", "06:00:00", 1.0},
      {"still night", true, "00:00:00", "00:00:00", 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardMetrics::instance().reset();
    titleOpacity.clear();
    window("00:00:00", "00:00:00");
    makeBoard();
    time.advance(milliseconds(1000));
    ASSERT_EQ(boardOpacity(), 0.4);

    processInboundCommand(Json::parse(R"({"type":"command","action":"remove"})")).detach();
    board.reset();  // the registration screen takes the board's place
    time.advance(milliseconds(30000));

    displayData().nightModeEnabled = c.enabled;
    displayData().nightModeStart = QString::fromLatin1(c.start);
    displayData().nightModeStop = QString::fromLatin1(c.stop);
    makeBoard();
    time.advance(milliseconds(1000));
    EXPECT_EQ(boardOpacity(), c.opacity);
    ASSERT_FALSE(titleOpacity.isEmpty());
    EXPECT_EQ(titleOpacity.last(), c.opacity);
    // The count is taken after the first tick, so the five ticks that follow must add no call,
    // even in the row where it is still night.
    const qsizetype calls = titleOpacity.size();
    time.advance(milliseconds(5000));
    EXPECT_EQ(titleOpacity.size(), calls) << "only the first tick applies unasked";
  }
}

TEST_F(NightTest, EnabledShowsTheIconWhateverTheWindow) {
  window("22:00:00", "06:30:00");
  makeBoard();
  EXPECT_FALSE(nightAt(QTime(12, 0)));
  EXPECT_EQ(nightIcon, true);
}

TEST_F(NightTest, AnUnreadableTimeFailsEachTickButShowsTheIcon) {
  window("late", "06:30:00");
  makeBoard();
  logs.clear();
  time.advance(milliseconds(2000));
  EXPECT_EQ(nightIcon, true);
  EXPECT_FALSE(board->isNight());
  // Each failed tick accounts for two lines, the number logError writes for one error.
  EXPECT_EQ(logs.lines().size(), 4) << "two ticks, each an unhandled error";
}

TEST_F(NightTest, BackgroundColoursFromTheRecord) {
  struct Case {
    const char* text;
    std::optional<QRgb> colour;
  };
  const Case cases[] = {
      {"4294198070", 0xFFF44336}, {"16711680", 0x00FF0000}, {"0xFF00FF00", 0xFF00FF00}, {"Blue", std::nullopt}};
  for (const Case& c : cases) {
    // The board must be built while the text is still blue, so that an unreadable text can be seen
    // to leave that colour in place.
    displayData().backgroundColor = QStringLiteral("4278190335");  // opaque blue to start from
    makeBoard();
    displayData().backgroundColor = QString::fromLatin1(c.text);
    logs.clear();
    time.advance(milliseconds(30000));
    // The board's list-access check also writes lines here (no link is up); only the colour's count.
    QStringList colourLines = logs.lines();
    colourLines.removeIf([](const QString& line) {
      return line.startsWith("Requesting data") || line.startsWith("****Tried to send") ||
             line == "NestbayWebSocket created";
    });
    if (c.colour) {
      EXPECT_EQ(board->backgroundColor().rgba(), *c.colour) << c.text;
      EXPECT_TRUE(colourLines.isEmpty()) << c.text << ": " << colourLines.join(" | ").toStdString();
    } else {
      EXPECT_EQ(board->backgroundColor().rgba(), 0xFF0000FF) << c.text;
      EXPECT_EQ(colourLines.size(), 1) << c.text;
    }
  }
}

// Runs through ten virtual minutes, one colour per thirty seconds.
TEST_F(NightTest, RandomColoursAreOpaqueAndComeEveryThirtySeconds) {
  displayData().backgroundColor = QStringLiteral("4278190335");
  displayData().isDoingRandomBgColor = true;
  makeBoard();
  QList<QRgb> seen;
  for (int tick = 0; tick < 20; ++tick) {
    time.advance(milliseconds(30000));
    const QColor colour = board->backgroundColor();
    EXPECT_EQ(colour.alpha(), 255);
    // QColor::rgb() sets the alpha byte to 0xFF, so without the mask the comparison with white
    // could never fail.
    EXPECT_NE(colour.rgb() & 0xFFFFFF, 0xFFFFFFu);
    seen << colour.rgba();
  }
  // std::unique drops only neighbouring duplicates, hence the sort. Asking for more than 10
  // distinct colours out of 20 leaves room for chance repeats.
  std::sort(seen.begin(), seen.end());
  EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 10) << "a new colour each tick";
}

TEST_F(NightTest, ABoardOffScreenKeepsItsColour) {
  displayData().backgroundColor = QStringLiteral("4278190335");
  makeBoard();
  board->setAttached(false);
  board->changeBgColor(QColor(Qt::red));
  EXPECT_EQ(board->backgroundColor().rgba(), 0xFF0000FFu);
}

}  // namespace
}  // namespace nestbay
