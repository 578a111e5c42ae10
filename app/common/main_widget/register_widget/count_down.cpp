/*
 * Shows the time left until an instant as two padded texts, worked out afresh from the clock at
 * each tick so that late ticks add no drift.
 */
#include "common/main_widget/register_widget/count_down.h"

namespace nestbay {
namespace {

QString twoDigits(qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

}  // namespace

CountDown::CountDown(const QDateTime& end, std::function<void()> onEnd, QObject* parent)
    : QObject(parent), end_(end), onEnd_(std::move(onEnd)) {
  if (recompute()) {
    onEnd_();
    return;
  }
  ticker_ = every(milliseconds(1000), this, [this] { tick(); });
}

bool CountDown::recompute() {
  // Whole seconds, rounded down: 125900 ms gives 125, shown as 02 and 05.
  const qint64 left = std::max<qint64>(0, utcNow().msecsTo(end_) / 1000);
  minutes_ = twoDigits(left / 60);
  seconds_ = twoDigits(left % 60);
  Q_EMIT changed();
  return utcNow() >= end_;
}

void CountDown::tick() {
  if (recompute()) {
    cancelTimer(ticker_);
    onEnd_();
  }
}

}  // namespace nestbay
