// What hostile or endless pushes cost the drawn board: memory stays small and the program stays up.

#include "common/board.h"
#include "common/main_widget/board_widget/widget_container.h"
#include "common/server/web_socket.h"
#include "view_harness.h"

#include <QFile>

#include <gtest/gtest.h>

#include <iostream>

namespace nestbay {
namespace {

using testing::ViewTest;

// Resident memory of this process, in MB.
double residentMb() {
  // Linux publishes the figure as a text line such as "VmRSS:   102400 kB". Cutting the
  // six-character label, trimming the padding and taking the first word leaves 102400, which
  // divided by 1024 gives 100 MB.
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) {
    // No real reading is negative, so -1 marks a failure here and when the line is absent.
    return -1;
  }
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) {
      return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
  }
  return -1;
}

// Returns one widget record as JSON text, ready to be pasted into the "add" or "update" array of a
// push.
QString tile(int id, const char* type, int left, int width, double fontSizeTitle) {
  DataWidget w;
  w.id = id;
  w.type = QString::fromLatin1(type);
  w.posLeft = left;
  w.width = width;
  w.height = 2;
  w.fontSizeTitle = fontSizeTitle;
  return json::dump(w.getMap());
}

class BoardMemoryView : public ViewTest {
 protected:
  // The two tiles fill columns 0 to 7 and stay for the whole test, which leaves the columns from 8
  // on free for tiles added later.
  BoardMemoryView() {
    window->resize(1024, 600);
    advanceAndRender(milliseconds(1050));
    answerLatest(QStringLiteral("display"), QStringLiteral("getByGuid"),
                 QStringLiteral(R"({"user_id":3,"name":"Kitchen","show_title":1,"background_color":"4280361249"})"));
    showBoard({{.id = 13,
                .type = QStringLiteral("bill"),
                .left = 0,
                .top = 0,
                .width = 4,
                .height = 2,
                .color = QStringLiteral("Green"),
                .data = QStringLiteral("{}")},
               {.id = 14,
                .type = QStringLiteral("jokes"),
                .left = 4,
                .top = 0,
                .width = 4,
                .height = 2,
                .color = QStringLiteral("Green"),
                .data = QStringLiteral("{}")}});
    advanceAndRender(milliseconds(4000 - 50));
  }

  // Items whose model is a tile.
  int tileViews() const {
    // The cast gives null for an item with no model or with a model of another type, so only views
    // bound to a WidgetContainer are counted.
    return static_cast<int>(findItems([](const QQuickItem* item) {
                              return qobject_cast<WidgetContainer*>(item->property("model").value<QObject*>()) !=
                                     nullptr;
                            }).size());
  }
  // The metrics are one instance shared by the whole process, so this board's must not carry over
  // into the next test.
  ~BoardMemoryView() override { BoardMetrics::instance().reset(); }

  // The changes travel as a string inside the command, JSON within JSON, so the dump escapes their
  // quotes.
  void pushChanges(const QString& changes) {
    Json command = Json::object();
    command["type"] = "command";
    command["action"] = "widgets";
    command["data"] = changes.toStdString();
    channel().push(json::dump(command));
  }
  // A few frames over a longer time: enough for the views to draw each state.
  void advanceInFrames(milliseconds by, int frames) {
    for (int i = 0; i < frames; ++i) {
      // The clock moves before the animations step, so they see the new time. The division is
      // whole: 1600 ms in 2 frames is 800 each, and a remainder would be dropped.
      time.advance(by / frames);
      animations.step();
      QCoreApplication::processEvents();
    }
  }
};

TEST_F(BoardMemoryView, AHugeFontSizeIsHeldToWhatTheScreenShows) {
  QQuickItem* heading = findText(QStringLiteral("Bill"));
  ASSERT_NE(heading, nullptr);
  // The pointer is reused after both pushes, so an update has to change this item in place.
  const double normal = heading->property("font").value<QFont>().pixelSize();

  pushChanges(QStringLiteral(R"({"update":[%1]})").arg(tile(13, "bill", 0, 4, 10000.0)));
  advanceAndRender(milliseconds(1200));  // the heading's 1 s size animation
  save(grab(), QStringLiteral("board-font-10000"));
  // Ten thousand times the size may draw at most eight times as large, with one pixel allowed for
  // rounding: a 20 px heading may reach 161.
  EXPECT_LE(heading->property("font").value<QFont>().pixelSize(), 8 * normal + 1);
  pushChanges(QStringLiteral(R"({"update":[%1]})").arg(tile(13, "bill", 0, 4, 1.0)));
  advanceAndRender(milliseconds(1200));
  EXPECT_EQ(heading->property("font").value<QFont>().pixelSize(), normal) << "and back";

  // The display record's title size, fetched at every connection.
  channel().push(QStringLiteral(
      R"({"type":"command","action":"updateDisplaySettings","data":{"name":"Kitchen","show_title":1,"font_size_title":"1e4"}})"));
  advanceAndRender(milliseconds(1200));
  save(grab(), QStringLiteral("board-title-font-1e4"));
  channel().push(
      QStringLiteral(R"({"type":"command","action":"updateDisplaySettings","data":{"font_size_title":"1.0"}})"));
  advanceAndRender(milliseconds(1200));

  // Read once both sizes are back at 1.0, so it shows what was kept, not the peak.
  const double rss = residentMb();
  std::cout << "[ measured ] RSS after the font sizes: " << rss << " MB\n";
  // Fails if the memory could not be read.
  EXPECT_GT(rss, 0);
  EXPECT_LT(rss, 150);
}

TEST_F(BoardMemoryView, AThousandAndOneAddAndDeleteCyclesLeaveOnlyTheBoard) {
  // Taken with the fixture's two tiles already up, so start-up cost stays out of the difference.
  const double before = residentMb();
  for (int i = 0; i < 1001; ++i) {
    // Ids run from 100 to 1100, so none repeats or meets the fixture's 13 and 14.
    pushChanges(QStringLiteral(R"({"add":[%1]})").arg(tile(100 + i, "jokes", 8, 4, 1.0)));
    advanceInFrames(milliseconds(1000), 2);  // drawn, fading in
    pushChanges(QStringLiteral(R"({"delete":[{"id":%1}]})").arg(100 + i));
    advanceInFrames(milliseconds(1600), 2);  // collapsed, released
  }
  // Processing events by hand, outside a running event loop, can leave deleteLater() objects
  // waiting; this destroys them before anything is measured.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const double after = residentMb();
  std::cout << "[ measured ] RSS before 1,001 add/delete cycles: " << before << " MB, after: " << after << " MB\n";
  EXPECT_EQ(stackList().size(), 2);
  EXPECT_EQ(tileViews(), 2);
  // Spread over 1,001 cycles, 20 MB is about 20 KB each, so even a small leak per tile shows.
  EXPECT_LT(after - before, 20) << "a removed tile's view and content are released";
  save(grab(), QStringLiteral("board-after-1001-cycles"));
}

}  // namespace
}  // namespace nestbay
