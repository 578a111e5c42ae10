// The weather line's scroll position on virtual time: whole-pixel steps that wrap, and no timer
// left while there is nothing to move.

#include "packages/weather/scroll_ticker.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

namespace nestbay {
namespace {

TEST(ScrollTicker, StepsWrapsAndHoldsNoTimerWhileIdle) {
  testing::VirtualTime time;
  ScrollTicker ticker;
  ticker.setSpeed(40);
  ticker.setSpan(100);
  time.advance(milliseconds(1000));
  EXPECT_EQ(ticker.offset(), 0) << "not running yet";
  EXPECT_EQ(time.pendingTimers(), 0);

  ticker.setRunning(true);
  time.advance(milliseconds(1000));
  EXPECT_EQ(ticker.offset(), 40);
  time.advance(milliseconds(1500));
  EXPECT_EQ(ticker.offset(), 0) << "a round of 100 pixels";
  time.advance(milliseconds(50));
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
  time.advance(milliseconds(800));
  EXPECT_EQ(ticker.offset(), 1);
}

}  // namespace
}  // namespace nestbay
