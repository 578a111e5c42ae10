/*
 * Advances a wrapping pixel offset on a shared beat, joined only while running with a span above
 * zero.
 */
#include "packages/weather/scroll_ticker.h"

#include <algorithm>
#include <utility>

namespace nestbay {

ScrollTicker::ScrollTicker(QObject* parent) : QObject(parent) {}

void ScrollTicker::setRunning(bool running) {
  if (running_ != running) {
    running_ = running;
    restart();
    Q_EMIT runningChanged();
  }
}

void ScrollTicker::setSpan(int span) {
  span = std::max(0, span);
  if (span_ != span) {
    span_ = span;
    setOffset(0);
    restart();
    Q_EMIT spanChanged();
  }
}

void ScrollTicker::setSpeed(int speed) {
  speed = std::max(0, speed);
  if (speed_ != speed) {
    speed_ = speed;
    Q_EMIT speedChanged();
  }
}

void ScrollTicker::restart() {
  // Leaving first keeps a restart from stepping twice a beat.
  Beat::leave(std::exchange(beat_, 0));
  if (running_ && span_ > 0) {
    beat_ = Beat::join(this, [this] { step(); });
  }
}

void ScrollTicker::step() {
  // Adding 500 rounds to nearest: at 100 ms a beat, speed 40 gives 4 pixels.
  const int pixels = std::max(1, static_cast<int>((static_cast<qint64>(speed_) * kInterval.count() + 500) / 1000));
  // The remainder carries over: 98 plus 4 in a span of 100 gives 2.
  setOffset(static_cast<int>((static_cast<qint64>(offset_) + pixels) % span_));
}

void ScrollTicker::setOffset(int offset) {
  if (offset_ != offset) {
    offset_ = offset;
    Q_EMIT offsetChanged();
  }
}

}  // namespace nestbay
