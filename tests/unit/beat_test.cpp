// The shared step clock on virtual time: movers that join at different moments step in the same
// instants, one timer serves them all and none is left when nobody follows; the stepped value that
// views use for their fades and reveals, and its colour twin; and the text that waits for the beat.

#include "common/beat.h"
#include "common/beat_text.h"
#include "common/glide.h"
#include "log_capture.h"
#include "virtual_time.h"

#include <QObject>

#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace nestbay {
namespace {

constexpr qint64 kBeat = Beat::kInterval.count();

TEST(Beat, FollowersJoiningAtDifferentMomentsStepTogetherOnOneTimer) {
  testing::VirtualTime time;
  QObject a, b;
  std::vector<qint64> atA, atB;
  const Beat::Id idA = Beat::join(&a, [&] { atA.push_back(time.elapsedMs()); });
  time.advance(milliseconds(kBeat + 20));
  EXPECT_EQ(atA, (std::vector<qint64>{kBeat}));
  Beat::join(&b, [&] { atB.push_back(time.elapsedMs()); });
  EXPECT_EQ(time.pendingTimers(), 1) << "one timer for every follower";
  time.advance(milliseconds(2 * kBeat - 20));
  EXPECT_EQ(atA, (std::vector<qint64>{kBeat, 2 * kBeat, 3 * kBeat}));
  EXPECT_EQ(atB, (std::vector<qint64>{2 * kBeat, 3 * kBeat}))
      << "the second one's first step comes at the next beat, sooner than a whole interval after it joined";

  Beat::leave(idA);
  Beat::leave(idA);  // twice does nothing
  time.advance(Beat::kInterval);
  EXPECT_EQ(atA.size(), 3u);
  EXPECT_EQ(atB.size(), 3u);
  EXPECT_EQ(Beat::followers(), 1);
}

TEST(Beat, StopsWithItsLastFollowerAndStartsAfreshWithTheNext) {
  testing::VirtualTime time;
  std::vector<qint64> at;
  {
    QObject owner;
    Beat::join(&owner, [&] { at.push_back(time.elapsedMs()); });
    time.advance(milliseconds(2 * kBeat + 20));
  }  // the owner goes: it leaves
  EXPECT_EQ(Beat::followers(), 0);
  EXPECT_EQ(time.pendingTimers(), 0);
  time.advance(milliseconds(1000));
  EXPECT_EQ(at, (std::vector<qint64>{kBeat, 2 * kBeat}));

  QObject next;
  Beat::join(&next, [&] { at.push_back(time.elapsedMs()); });
  time.advance(Beat::kInterval);
  EXPECT_EQ(at.back(), 3 * kBeat + 1020) << "a whole interval after the join, not at the old phase";
  Beat::leave(0);  // no follower: nothing happens
  EXPECT_EQ(Beat::followers(), 1);
}

TEST(Beat, FollowersMayJoinAndLeaveWhileCalledAndOneThatFailsStopsNoOther) {
  testing::VirtualTime time;
  testing::LogCapture log;
  QObject owner;
  int first = 0, joined = 0, third = 0;
  Beat::Id idThird = 0;
  Beat::Id idFirst = 0;
  idFirst = Beat::join(&owner, [&] {
    ++first;
    Beat::leave(idFirst);                                  // leaves itself
    Beat::leave(idThird);                                  // and one still to come in this beat
    Beat::join(&owner, [&] { ++joined; });                 // waits for the next beat
  });
  Beat::join(&owner, [] { throw std::runtime_error("a broken mover"); });
  idThird = Beat::join(&owner, [&] { ++third; });
  time.advance(Beat::kInterval);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(joined, 0);
  EXPECT_EQ(third, 0);
  EXPECT_TRUE(log.has(QStringLiteral("a broken mover")));
  time.advance(Beat::kInterval);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(joined, 1) << "called despite the follower that fails before it";
}

// A new time source (as each test brings) drops the beat's timer with the old one: the beat must
// not take itself for running.
TEST(Beat, RunsOnANewTimeSourceAfterTheOldOneWentWithFollowersLeft) {
  QObject leftOver;
  int calls = 0;
  {
    testing::VirtualTime old;
    Beat::join(&leftOver, [&] { ++calls; });
  }
  testing::VirtualTime time;
  QObject owner;
  Beat::join(&owner, [&] { ++calls; });
  time.advance(2 * Beat::kInterval);
  EXPECT_EQ(calls, 4) << "both followers, twice";
}

struct GlideCase {
  const char* name;
  QEasingCurve::Type curve;
  qint64 duration;
  qreal to;
  std::vector<qreal> values;  // after each beat until it rests
};

TEST(Glide, MovesToItsTargetInBeatStepsAndRestsThere) {
  const GlideCase cases[] = {
      {"linear over four beats", QEasingCurve::Linear, 4 * kBeat, 1, {0.25, 0.5, 0.75, 1.0}},
      {"linear down over four beats", QEasingCurve::Linear, 4 * kBeat, -1, {-0.25, -0.5, -0.75, -1.0}},
      {"eased out: fast first", QEasingCurve::OutQuad, 4 * kBeat, 1, {0.4375, 0.75, 0.9375, 1.0}},
      {"a duration between beats ends on the last beat within it, in even steps",
       QEasingCurve::Linear,
       3 * kBeat - 10,
       1,
       {0.5, 1.0}},
      {"a duration shorter than a beat takes one", QEasingCurve::Linear, kBeat / 2, 1, {1.0}},
  };
  for (const GlideCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::VirtualTime time;
    Glide glide;
    glide.setDuration(static_cast<int>(c.duration));
    glide.setEasing(QEasingCurve(c.curve));
    glide.componentComplete();
    glide.setTo(c.to);
    EXPECT_EQ(glide.value(), 0) << "moves from where it stood";
    EXPECT_TRUE(glide.isRunning());
    std::vector<qreal> seen;
    for (int beat = 0; beat < 10 && glide.isRunning(); ++beat) {
      time.advance(Beat::kInterval);
      seen.push_back(glide.value());
    }
    ASSERT_EQ(seen.size(), c.values.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_NEAR(seen[i], c.values[i], 1e-9) << "beat " << i;
    }
    EXPECT_EQ(glide.value(), c.to);
    EXPECT_EQ(time.pendingTimers(), 0) << "nothing left running once it rests";
  }
}

TEST(Glide, FirstTargetAtOnceAndANewTargetMidWayRunsItsWholeDurationFromThere) {
  testing::VirtualTime time;
  Glide glide;
  glide.setDuration(static_cast<int>(4 * kBeat));
  glide.setTo(1);  // as a view's bindings set it while it is built
  glide.componentComplete();
  EXPECT_EQ(glide.value(), 1);
  EXPECT_FALSE(glide.isRunning());
  EXPECT_EQ(time.pendingTimers(), 0);

  glide.setTo(0);
  time.advance(2 * Beat::kInterval);
  EXPECT_DOUBLE_EQ(glide.value(), 0.5);
  glide.setTo(1);  // turns back at 0.5
  time.advance(2 * Beat::kInterval);
  EXPECT_DOUBLE_EQ(glide.value(), 0.75);
  time.advance(2 * Beat::kInterval);
  EXPECT_DOUBLE_EQ(glide.value(), 1.0);
  EXPECT_FALSE(glide.isRunning());

  glide.setTo(0);
  glide.setTo(1);  // back where it stands before a beat: nothing to move
  EXPECT_FALSE(glide.isRunning());
  EXPECT_EQ(time.pendingTimers(), 0);

  glide.setDuration(0);
  glide.setTo(0.25);
  EXPECT_EQ(glide.value(), 0.25) << "no duration: a jump";
  EXPECT_EQ(time.pendingTimers(), 0);

  glide.setDuration(200);
  glide.setTo(1);
  EXPECT_TRUE(glide.isRunning());
}

TEST(Glide, GoingWhileItRunsLeavesTheBeat) {
  testing::VirtualTime time;
  auto glide = std::make_unique<Glide>();
  glide->componentComplete();
  glide->setTo(1);
  EXPECT_EQ(Beat::followers(), 1);
  glide.reset();
  EXPECT_EQ(Beat::followers(), 0);
  EXPECT_EQ(time.pendingTimers(), 0);
  time.advance(milliseconds(500));
}

// The board's background and the tiles' colours: every channel, alpha too, moves by the same
// share on each beat and the last step lands on the target exactly.
TEST(ColorGlide, MovesEveryChannelInBeatStepsToTheTarget) {
  testing::VirtualTime time;
  ColorGlide glide;
  glide.setDuration(static_cast<int>(4 * kBeat));
  glide.setTo(QColor(0, 0, 0, 255));  // as the view is built: taken at once
  glide.componentComplete();
  EXPECT_EQ(glide.value(), QColor(0, 0, 0, 255));
  EXPECT_EQ(time.pendingTimers(), 0);

  glide.setTo(QColor(200, 100, 40, 55));
  EXPECT_EQ(glide.value(), QColor(0, 0, 0, 255)) << "nothing moves before the next beat";
  const QColor expected[] = {QColor(50, 25, 10, 205), QColor(100, 50, 20, 155), QColor(150, 75, 30, 105),
                             QColor(200, 100, 40, 55)};
  for (const QColor& step : expected) {
    time.advance(Beat::kInterval / 2);
    const QColor between = glide.value();
    time.advance(Beat::kInterval / 2);
    EXPECT_NE(glide.value(), between) << "a step on the beat";
    EXPECT_EQ(glide.value().rgba(), step.rgba());
  }
  EXPECT_FALSE(glide.isRunning());
  EXPECT_EQ(Beat::followers(), 0);

  // Turning back mid-way runs from where it stands.
  glide.setTo(QColor(0, 0, 0, 255));
  time.advance(2 * Beat::kInterval);
  glide.setTo(QColor(200, 100, 40, 55));
  time.advance(2 * Beat::kInterval);
  EXPECT_EQ(glide.value().rgba(), QColor(150, 75, 30, 105).rgba());

  // No colour yet (a model that has none): the first real one comes at once, with no course.
  ColorGlide unset;
  unset.setDuration(1000);
  unset.componentComplete();
  unset.setTo(QColor(Qt::red));
  EXPECT_EQ(unset.value(), QColor(Qt::red));
  EXPECT_FALSE(unset.isRunning());
}

// A model that waits a fade's duration counts on the fade being over by then, also when the fade
// joins a running beat just after one of its steps.
TEST(Glide, ACourseIsOverWithinItsDurationWhenTheBeatRunsAlready) {
  EXPECT_EQ(GlideCourse::beatsFor(milliseconds(0)), 0);
  EXPECT_EQ(GlideCourse::beatsFor(milliseconds(kBeat / 2)), 1);
  EXPECT_EQ(GlideCourse::beatsFor(milliseconds(2 * kBeat - 1)), 1);
  EXPECT_EQ(GlideCourse::beatsFor(milliseconds(375)), 4);
  for (const qint64 joinAfterBeat : {qint64(1), kBeat / 2, kBeat - 1}) {
    SCOPED_TRACE(joinAfterBeat);
    testing::VirtualTime time;
    QObject mover;
    Beat::join(&mover, [] {});
    time.advance(milliseconds(kBeat + joinAfterBeat));
    Glide glide;
    glide.setDuration(375);
    glide.componentComplete();
    glide.setTo(1);
    time.advance(milliseconds(375 - 1));
    EXPECT_EQ(glide.value(), 1);
    EXPECT_FALSE(glide.isRunning());
  }
}

TEST(BeatText, PassesAtOnceWithTheBeatAtRestAndOnTheNextBeatWhileItRuns) {
  testing::VirtualTime time;
  BeatText text;
  text.setSource(QStringLiteral("9:41:06 AM"));  // while the view is built
  text.componentComplete();
  EXPECT_EQ(text.text(), QStringLiteral("9:41:06 AM"));

  text.setSource(QStringLiteral("9:41:07 AM"));
  EXPECT_EQ(text.text(), QStringLiteral("9:41:07 AM")) << "nothing moves: no reason to wait";
  EXPECT_EQ(time.pendingTimers(), 0);

  // Something moves on the beat from 0 ms: its beats fall at one interval, two, ...
  QObject mover;
  std::vector<qint64> moved, changed;
  Beat::join(&mover, [&] { moved.push_back(time.elapsedMs()); });
  QObject::connect(&text, &BeatText::textChanged, [&] { changed.push_back(time.elapsedMs()); });
  time.advance(milliseconds(2 * kBeat + 20));
  text.setSource(QStringLiteral("9:41:08 AM"));
  EXPECT_EQ(text.text(), QStringLiteral("9:41:07 AM"));
  time.advance(milliseconds(10));
  text.setSource(QStringLiteral("9:41:09 AM"));  // two changes before the beat: the newest counts
  time.advance(milliseconds(kBeat - 30));
  EXPECT_EQ(text.text(), QStringLiteral("9:41:09 AM"));
  EXPECT_EQ(changed, (std::vector<qint64>{3 * kBeat}));
  EXPECT_EQ(moved.back(), 3 * kBeat) << "in the same instant as the mover";
  EXPECT_FALSE(text.isWaiting());
  EXPECT_EQ(Beat::followers(), 1);

  text.setSource(QStringLiteral("9:41:10 AM"));
  {
    BeatText gone;
    gone.componentComplete();
    gone.setSource(QStringLiteral("waiting"));
    EXPECT_TRUE(gone.isWaiting());
  }  // it goes while it waits: it leaves the beat
  time.advance(Beat::kInterval);
  EXPECT_EQ(text.text(), QStringLiteral("9:41:10 AM"));
  EXPECT_EQ(Beat::followers(), 1);
}

}  // namespace
}  // namespace nestbay
