// The update's progress over the page: the overlay draws the update's own view instead of its
// grey backdrop and spinner.

#include "common/appearance.h"
#include "common/main_page.h"
#include "common/updater.h"
#include "view_harness.h"

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::ViewTest;

// Puts an update's progress on the page's overlay and checks, from grabbed frames and from the
// item tree, what can be seen. Both tests fill the fixture's one progress model, whose address the
// overlay is given, and then move virtual time so the views follow before anything is read. The
// first test goes through waiting, lines, error and hiding; the second checks that a long list
// keeps its end within a small window.
class UpdateView : public ViewTest {
 protected:
  void showProgress() {
    app->page()->overlay()->showContent(&progress);
    advanceAndRender(milliseconds(100));
  }

  UpdateProgress progress;
};

TEST_F(UpdateView, IndicatorThenLinesOrErrorOverADarkenedPage) {
  advanceAndRender(milliseconds(3000));
  progress.append(QStringLiteral("STARTING UPDATE"));
  showProgress();
  QImage waiting = grab();
  save(waiting, QStringLiteral("update-indicator"));
  // Black at 54 % over the black page stays black: no grey backdrop, no "Loading" text.
  EXPECT_LT(qGray(waiting.pixel(200, 600)), 8);
  QQuickItem* first = findText(QStringLiteral("STARTING UPDATE"));
  // The null test has to come first, since isShown answers true for a null item.
  EXPECT_TRUE(first == nullptr || !isShown(first)) << "lines wait for the first file";
  // The turning arc is drawn in the primary colour somewhere around the centre.
  EXPECT_GT(testing::countWhere(waiting, QRect(560, 280, 160, 160), [](QRgb c) { return qGray(c) > 100; }), 0);

  progress.appendOnce(QStringLiteral("data\\app.so"));
  progress.setState(UpdateProgress::State::Entries);
  progress.append(QStringLiteral("UPDATE COMPLETE"));
  progress.append(QStringLiteral("The Nestbay board will restart in 5 seconds"));
  advanceAndRender(milliseconds(100));
  save(grab(), QStringLiteral("update-lines"));
  for (const char* line :
       {"STARTING UPDATE", "data\\app.so", "UPDATE COMPLETE", "The Nestbay board will restart in 5 seconds"}) {
    QQuickItem* text = findText(QString::fromUtf8(line));
    ASSERT_NE(text, nullptr) << line;
    EXPECT_TRUE(isShown(text)) << line;
  }

  progress.setState(UpdateProgress::State::Error);
  advanceAndRender(milliseconds(100));
  save(grab(), QStringLiteral("update-error"));
  ASSERT_NE(findText(QStringLiteral("Error!")), nullptr);
  EXPECT_TRUE(isShown(findText(QStringLiteral("Error!"))));
  // The line must still be in the tree but hidden: if it were gone, findText would give null,
  // isShown would say true and this would fail.
  EXPECT_FALSE(isShown(findText(QStringLiteral("UPDATE COMPLETE"))));

  app->page()->overlay()->hide();
  advanceAndRender(milliseconds(100));
  EXPECT_FALSE(isShown(findText(QStringLiteral("Error!"))));
}

TEST_F(UpdateView, ManyFilesOnASmallScreenKeepTheNewestLinesInSight) {
  window->resize(1024, 600);
  advanceAndRender(milliseconds(3000));
  progress.append(QStringLiteral("STARTING UPDATE"));
  // With the three other lines this makes 83, about 7 pixels each in a height of 600, too many to
  // fit at a readable size.
  for (int i = 0; i < 80; ++i) {
    progress.appendOnce(QStringLiteral("data\\assets\\packages\\a_rather_long_folder_name\\file_%1.bin").arg(i));
  }
  progress.setState(UpdateProgress::State::Entries);
  progress.append(QStringLiteral("UPDATE COMPLETE"));
  progress.append(QStringLiteral("The Nestbay board will restart in 5 seconds"));
  showProgress();
  const QImage shot = grab();
  save(shot, QStringLiteral("update-many-1024x600"));
  QQuickItem* last = findText(QStringLiteral("The Nestbay board will restart in 5 seconds"));
  ASSERT_NE(last, nullptr);
  // isShown knows nothing of position, so a line beyond the window's edge would pass it; the scene
  // rectangle is compared with the window's height instead.
  const QRectF onPage = last->mapRectToScene(QRectF(0, 0, last->width(), last->height()));
  EXPECT_GE(onPage.top(), 0);
  EXPECT_LE(onPage.bottom(), 600);
}

}  // namespace
}  // namespace nestbay
