// The page's slow wander against burn-in, over a day on virtual time.

#include "common/pixel_shift.h"
#include "virtual_time.h"

#include <cmath>
#include <set>

#include <gtest/gtest.h>

namespace nestbay {
namespace {

using testing::VirtualTime;

TEST(PixelShift, OnePixelEveryTenMinutesAlongASmallSquareNeverFarFromItsPlace) {
  VirtualTime time;
  PixelShift shift;
  int moves = 0;
  QObject::connect(&shift, &PixelShift::offsetChanged, [&moves] { ++moves; });
  EXPECT_EQ(shift.offset(), QPoint(0, 0)) << "it starts in its place";

  std::set<std::pair<int, int>> visited;
  QPoint previous = shift.offset();
  const int steps = 24 * 6;
  for (int step = 1; step <= steps; ++step) {
    SCOPED_TRACE(step);
    time.advance(PixelShift::kInterval - milliseconds(1));
    ASSERT_EQ(moves, step - 1) << "not before its ten minutes";
    ASSERT_EQ(shift.offset(), previous);
    time.advance(milliseconds(1));
    ASSERT_EQ(moves, step) << "one move at each ten minutes";
    const QPoint offset(shift.x(), shift.y());
    EXPECT_EQ((offset - previous).manhattanLength(), 1) << "one pixel, along a side";
    EXPECT_LE(std::hypot(offset.x(), offset.y()), 4.0);
    EXPECT_GE(offset.x(), 0);
    EXPECT_GE(offset.y(), 0);
    visited.insert({offset.x(), offset.y()});
    previous = offset;
  }
  // A 3 x 3 square walked round: every pixel of its border, back in place each 80 minutes.
  EXPECT_EQ(visited.size(), 8u);
  EXPECT_EQ(visited.count({1, 1}), 0u) << "the middle is not on the path";
  EXPECT_EQ(previous, QPoint(0, 0)) << "a day is a whole number of rounds";
}

}  // namespace
}  // namespace nestbay
