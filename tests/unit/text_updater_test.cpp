// The fading text line's model on virtual time.

#include "packages/common/text_updater.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace nestbay {
namespace {

using testing::VirtualTime;

// What a view would show at this moment.
struct Seen {
  QString text;
  bool visible;
  bool operator==(const Seen&) const = default;
};

// GoogleTest finds this by argument lookup and uses it to print both values when a comparison
// fails.
void PrintTo(const Seen& s, std::ostream* os) {
  *os << '"' << s.text.toStdString() << "\" " << (s.visible ? "visible" : "hidden");
}

Seen seen(const TextUpdater& u) { return {u.shownText(), u.isVisible()}; }

class TextUpdaterTest : public ::testing::Test {
 protected:
  // An updater already showing a text, as a view has it.
  std::unique_ptr<TextUpdater> showing(const QString& text) {
    auto u = std::make_unique<TextUpdater>(text);
    u->setAttached(true);
    // A new updater hides its text for one fade, so that fade has to pass before the text can be
    // seen.
    time.advance(milliseconds(TextUpdater::kFadeMs));
    EXPECT_EQ(seen(*u), (Seen{text, true}));
    return u;
  }

  // A fixture member, so it exists before a test makes its updater and outlives the updaters,
  // which are locals of the test bodies.
  VirtualTime time;
};

TEST_F(TextUpdaterTest, ANewUpdaterShowsNothingForOneFadeThenItsText) {
  TextUpdater u(QStringLiteral("Lunch"));
  u.setAttached(true);
  EXPECT_EQ(u.fadeDuration(), 500);
  EXPECT_EQ(u.text(), "Lunch");
  // Attaching alone reveals nothing: the first text also goes through the hidden phase.
  EXPECT_EQ(seen(u), (Seen{"", false}));
  time.advance(milliseconds(499));
  EXPECT_EQ(seen(u), (Seen{"", false}));
  time.advance(milliseconds(1));
  EXPECT_EQ(seen(u), (Seen{"Lunch", true}));
  EXPECT_EQ(time.pendingTimers(), 0);
}

TEST_F(TextUpdaterTest, AChangeFadesOutTheOldTextThenSwitches) {
  auto u = showing(QStringLiteral("A"));
  int shownChanges = 0;
  // Connected after showing(), so the first appearance of A is not counted.
  QObject::connect(u.get(), &TextUpdater::shownTextChanged, [&] { ++shownChanges; });

  u->setText(QStringLiteral("B"));
  EXPECT_EQ(seen(*u), (Seen{"A", false})) << "A fades out";
  time.advance(milliseconds(499));
  EXPECT_EQ(seen(*u), (Seen{"A", false}));
  time.advance(milliseconds(1));
  EXPECT_EQ(seen(*u), (Seen{"B", true})) << "B fades in";
  // Visibility flips twice in a change, but the shown text is replaced just once, at the switch.
  EXPECT_EQ(shownChanges, 1);
}

TEST_F(TextUpdaterTest, ATextAskedForDuringTheWaitIsTakenAtTheSwitch) {
  auto u = showing(QStringLiteral("A"));
  u->setText(QStringLiteral("B"));
  time.advance(milliseconds(200));
  // Changes the wanted text and leaves the running wait alone. The switch reads the wanted text
  // when it happens, so B is never shown.
  u->setText(QStringLiteral("C"));
  EXPECT_EQ(time.pendingTimers(), 1) << "no second change while one is under way";
  // 200 + 300 = 500 ms since B was asked for. Had C restarted the wait, the switch would come only
  // at 700 ms.
  time.advance(milliseconds(300));
  EXPECT_EQ(seen(*u), (Seen{"C", true})) << "still one fade: 500 ms after the first request";
  time.advance(milliseconds(2000));
  EXPECT_EQ(seen(*u), (Seen{"C", true})) << "nothing left to run";
}

TEST_F(TextUpdaterTest, TheSameTextAgainChangesNothing) {
  auto u = showing(QStringLiteral("A"));
  int visibleChanges = 0;
  QObject::connect(u.get(), &TextUpdater::visibleChanged, [&] { ++visibleChanges; });
  // Equal to the text already wanted, so no fade starts.
  u->setText(QStringLiteral("A"));
  time.advance(milliseconds(1000));
  EXPECT_EQ(visibleChanges, 0);
  EXPECT_EQ(seen(*u), (Seen{"A", true}));
}

TEST_F(TextUpdaterTest, ChangingBackDuringTheWaitStillFadesOutAndIn) {
  auto u = showing(QStringLiteral("A"));
  u->setText(QStringLiteral("B"));
  // The fade begun for B is not called off. A stays hidden for the full 500 ms and then comes
  // back.
  u->setText(QStringLiteral("A"));
  EXPECT_EQ(seen(*u), (Seen{"A", false}));
  time.advance(milliseconds(500));
  EXPECT_EQ(seen(*u), (Seen{"A", true}));
}

TEST_F(TextUpdaterTest, ANewChangeAfterTheSwitchFadesAgain) {
  auto u = showing(QStringLiteral("A"));
  u->setText(QStringLiteral("B"));
  time.advance(milliseconds(500));
  u->setText(QStringLiteral("C"));
  // The text that fades out is the one now shown, B, and not the A from before.
  EXPECT_EQ(seen(*u), (Seen{"B", false}));
  time.advance(milliseconds(500));
  EXPECT_EQ(seen(*u), (Seen{"C", true}));
}

TEST_F(TextUpdaterTest, WithoutAViewTheTextSwitchesButStaysHiddenUntilAViewComes) {
  TextUpdater u(QStringLiteral("A"));
  // The switch needs no view, but visibility does: the text is in place and still hidden.
  time.advance(milliseconds(500));
  EXPECT_EQ(seen(u), (Seen{"A", false}));
  // The first wait is over, so attaching shows the text at once, without another fade.
  u.setAttached(true);
  EXPECT_EQ(seen(u), (Seen{"A", true}));
}

TEST_F(TextUpdaterTest, AViewLeavingDuringTheWaitLeavesTheTextHidden) {
  auto u = showing(QStringLiteral("A"));
  u->setText(QStringLiteral("B"));
  // The wait runs on without the view, and at the switch B is taken but not made visible.
  u->setAttached(false);
  time.advance(milliseconds(500));
  EXPECT_EQ(seen(*u), (Seen{"B", false}));
}

TEST_F(TextUpdaterTest, TheChangeEndsWithTheUpdater) {
  auto u = showing(QStringLiteral("A"));
  u->setText(QStringLiteral("B"));
  u.reset();  // would be a use after free if the change resumed
  // Checked before time moves: destroying the updater must itself remove the timer of the waiting
  // change.
  EXPECT_EQ(time.pendingTimers(), 0);
  time.advance(milliseconds(1000));
}

}  // namespace
}  // namespace nestbay
