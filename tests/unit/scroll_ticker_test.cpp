// The weather line's scroll position on virtual time: whole-pixel steps that wrap, and no timer
// left while there is nothing to move.

#include "packages/weather/scroll_ticker.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

namespace nestbay {
namespace {

TEST(ScrollTicker, StepsWrapsAndHoldsNoTimerWhileIdle) {
  testing::VirtualTime time;
  const auto beats = [](int n) { return n * ScrollTicker::kInterval; };
  ScrollTicker ticker;
  ticker.setSpeed(30);  // two whole pixels a beat
  ticker.setSpan(100);
  time.advance(milliseconds(1000));
  EXPECT_EQ(ticker.offset(), 0) << "not running yet";
  EXPECT_EQ(time.pendingTimers(), 0);

  ticker.setRunning(true);
  time.advance(beats(15));
  EXPECT_EQ(ticker.offset(), 30);
  time.advance(beats(35));
  EXPECT_EQ(ticker.offset(), 0) << "a round of 100 pixels";
  time.advance(beats(1));
  EXPECT_EQ(ticker.offset(), 2);

  ticker.setRunning(false);
  EXPECT_EQ(time.pendingTimers(), 0);
  time.advance(milliseconds(1000));
  EXPECT_EQ(ticker.offset(), 2) << "stopped where it was";

  ticker.setRunning(true);
  ticker.setSpan(0);  // the line fits: nothing to scroll
  EXPECT_EQ(ticker.offset(), 0);
  EXPECT_EQ(time.pendingTimers(), 0);

  ticker.setSpan(31);  // an odd round still wraps exactly
  time.advance(beats(16));
  EXPECT_EQ(ticker.offset(), 1);
}

}  // namespace
}  // namespace nestbay
