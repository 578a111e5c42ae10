// The step-sequence machinery: waits on virtual time, owners, cancellation and errors.

#include "common/callback_slot.h"
#include "common/task.h"
#include "log_capture.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::LogCapture;
using testing::VirtualTime;

// Runs coroutine sequences on a clock the tests move by hand, and checks when their steps run and
// when their frames die. A timed test makes its VirtualTime first, starts a sequence with
// detach(), which runs it up to its first suspension, and then lets advance() fire the timers that
// resume it. Callback waits need no clock: calling or dropping the stored function decides the
// outcome. The last tests check the time source itself, for timer order and wall time, and the
// slots that hold an owner's callback.
class Stepper : public QObject {
 public:
  QStringList steps;
  bool finished = false;

  Task<void> run() {
    steps << QStringLiteral("start");
    co_await wait(milliseconds(500));
    steps << QStringLiteral("after 500");
    // The inner task has a 100 ms wait of its own, so 42 is added at 500 + 100 = 600 ms.
    const int doubled = co_await twice(21);
    steps << QString::number(doubled);
    finished = true;
  }

  Task<int> twice(int value) {
    co_await wait(milliseconds(100));
    co_return value * 2;
  }
};

// As a local of a coroutine this lives in the frame, so the flag turns true when the frame is
// destroyed. The flag must outlive the frame.
struct Probe {
  bool* destroyed;
  ~Probe() { *destroyed = true; }
};

Task<void> waitHolding(bool* destroyed, bool* resumed) {
  Probe probe{destroyed};
  co_await wait(milliseconds(1000));
  *resumed = true;
}

TEST(Task, StepsRunOnVirtualTimeOnly) {
  VirtualTime time;
  Stepper stepper;
  stepper.run().detach();
  // No time has passed: detach() itself ran the first step and returned at the first wait.
  EXPECT_EQ(stepper.steps, QStringList{"start"});
  time.advance(milliseconds(499));
  EXPECT_EQ(stepper.steps, QStringList{"start"});
  time.advance(milliseconds(1));
  EXPECT_EQ(stepper.steps, (QStringList{"start", "after 500"}));
  time.advance(milliseconds(100));
  EXPECT_EQ(stepper.steps, (QStringList{"start", "after 500", "42"}));
  EXPECT_TRUE(stepper.finished);
  EXPECT_EQ(time.pendingTimers(), 0);
}

TEST(Task, OwnerGoneDestroysTheWaitingSequence) {
  VirtualTime time;
  auto* stepper = new Stepper;
  // The frame now waits with a pointer to the stepper, because run() is a member coroutine.
  stepper->run().detach();
  delete stepper;  // would be a use after free if the step resumed
  time.advance(milliseconds(5000));
  EXPECT_EQ(time.pendingTimers(), 0);
}

TEST(Task, DroppedWaitDestroysTheFrameAndItsLocals) {
  bool destroyed = false;
  bool resumed = false;
  {
    // The inner block ends the time source before the checks. The flags stay outside it because
    // the probe's destructor writes to one of them on the way out.
    VirtualTime time;
    waitHolding(&destroyed, &resumed).detach();
    EXPECT_FALSE(destroyed);
  }  // the time source goes with its timer
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(resumed);
}

TEST(Task, CallbackResumesWithItsValueOnce) {
  std::function<void(int)> keep;
  QList<int> got;
  // Captures live in the lambda object and not in the coroutine frame, so the lambda has to stay
  // alive while its sequence waits.
  auto waiter = [&]() -> Task<void> {
    // Copying the resume function out lets the test choose when, and how often, it is called.
    untilCalled<int> called([&](auto done) { keep = done; });
    const int value = co_await called;
    got << value;
  };
  waiter().detach();
  EXPECT_TRUE(got.isEmpty());
  keep(7);
  // The waiter has already taken 7 and run to its end, so this call must find nothing to resume.
  keep(8);
  EXPECT_EQ(got, QList<int>{7});
}

TEST(Task, CallbackDroppedUncalledDestroysTheWaiter) {
  bool destroyed = false;
  bool resumed = false;
  std::function<void(int)> keep;
  auto waiter = [&]() -> Task<void> {
    Probe probe{&destroyed};
    untilCalled<int> called([&](auto done) { keep = done; });
    co_await called;
    resumed = true;
  };
  waiter().detach();
  EXPECT_FALSE(destroyed);
  // This lets go of the stored resume function. With nobody left to call it, the suspended frame
  // is destroyed, not left hanging.
  keep = nullptr;
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(resumed);
}

TEST(Task, ErrorEscapingADroppedTaskIsLoggedAsTwoLines) {
  VirtualTime time;
  LogCapture logs;
  auto failing = []() -> Task<void> {
    co_await wait(milliseconds(10));
    throw std::runtime_error("boom");
  };
  failing().detach();
  time.advance(milliseconds(10));
  // An assertion that stops the test, since the next lines index into the list.
  ASSERT_EQ(logs.lines().size(), 2);
  EXPECT_EQ(logs.lines()[0], "boom");
  EXPECT_TRUE(logs.lines()[1].startsWith("#0 "));
}

TEST(Task, AwaitedErrorReachesTheAwaiter) {
  VirtualTime time;
  LogCapture logs;
  QString caught;
  auto inner = []() -> Task<int> {
    co_await wait(milliseconds(10));
    throw std::runtime_error("inner failed");
  };
  auto outer = [&]() -> Task<void> {
    try {
      // The exception is rethrown here when the inner task fails. The catch handles it, so it
      // never escapes the detached outer task and nothing is logged.
      co_await inner();
    } catch (const std::exception& e) {
      caught = QString::fromUtf8(e.what());
    }
  };
  outer().detach();
  time.advance(milliseconds(10));
  EXPECT_EQ(caught, "inner failed");
  EXPECT_TRUE(logs.lines().isEmpty());
}

// Completes without suspending, so its awaiter goes on in the same call with no time passed.
Task<bool> answerNow(bool value) { co_return value; }

// The form every sequence uses for a decision: await into a local, then branch.
Task<void> decide(QStringList* steps) {
  const bool first = co_await answerNow(true);
  if (first) {
    co_await wait(milliseconds(10));
    *steps << QStringLiteral("first");
  }
  const bool second = co_await answerNow(false);
  if (!second) {
    *steps << QStringLiteral("second");
  }
}

TEST(Task, SynchronousAnswersAndWaitsMix) {
  VirtualTime time;
  QStringList steps;
  decide(&steps).detach();
  // The first answer came at once, and the sequence now stands in its 10 ms wait, before the first
  // append.
  EXPECT_TRUE(steps.isEmpty());
  time.advance(milliseconds(10));
  EXPECT_EQ(steps, (QStringList{"first", "second"}));
}

TEST(VirtualTimeSource, FiresInDueOrderIncludingTimersAddedWhileAdvancing) {
  VirtualTime time;
  QStringList fired;
  after(milliseconds(300), nullptr, [&] { fired << "300"; });
  after(milliseconds(100), nullptr, [&] {
    fired << "100";
    // Due at 100 + 50 = 150, inside the advance that is still running, so it must fire before the
    // older timer at 300.
    after(milliseconds(50), nullptr, [&] { fired << "150"; });
  });
  // Fires at 120 and 240; the next turn, at 360, lies beyond the 300 ms advanced.
  const auto repeating = every(milliseconds(120), nullptr, [&] { fired << QString::number(time.elapsedMs()); });
  time.advance(milliseconds(300));
  EXPECT_EQ(fired, (QStringList{"100", "120", "150", "240", "300"}));
  // Left running, it would fire again from 360 on and push the count past five.
  cancelTimer(repeating);
  time.advance(milliseconds(1000));
  EXPECT_EQ(fired.size(), 5);
}

TEST(VirtualTimeSource, WallTimeFollowsVirtualTime) {
  VirtualTime time;
  time.setNow(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)));
  time.advance(milliseconds(1000));
  EXPECT_EQ(now(), QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0)));
}

TEST(CallbackSlot, UnfilledOrOrphanedDoesNothingAndNewestOwnerWins) {
  CallbackSlot<int> slot;
  int calls = 0;
  slot(1);  // unfilled
  auto* first = new QObject;
  auto* second = new QObject;
  slot.fill(first, [&](int v) { calls += v; });
  slot(2);
  // Replaces the first callback, so the call with 3 adds 30 and not 3.
  slot.fill(second, [&](int v) { calls += 10 * v; });
  slot(3);
  // The first owner still lives, but its callback was replaced and does not come back.
  delete second;
  slot(4);  // its owner is gone
  delete first;
  EXPECT_EQ(calls, 2 + 30);
}

}  // namespace
}  // namespace nestbay
