/*
 * Runs a one-line count-down on a repeating one-second timer: each tick rebuilds the line, and the
 * tick at zero stops the timer, runs the callback and hides the line.
 */
#include "packages/jokes/answer_timer.h"

#include <memory>

namespace nestbay {

AnswerTimer::AnswerTimer(QObject* parent) : QObject(parent) {}

void AnswerTimer::start(int n) {
  count_ = n;
  // The id is known once every() returns, after the lambda is built, so the two share it.
  auto id = std::make_shared<TimeSource::TimerId>(0);
  *id = every(seconds(1), this, [this, id] { timerLoop(*id); });
}

void AnswerTimer::timerLoop(TimeSource::TimerId tick) {
  current_ = tick;
  const QString line = QStringLiteral("%1 %2 second(s).").arg(prefix_).arg(count_);
  if (line != text_) {
    text_ = line;
    Q_EMIT textChanged();
  }
  if (count_ == 0) {
    stop();
    // The hide and the decrement come after the callback, so a callback must put off its start():
    // a direct start(7) would leave 6 and a hidden line.
    callback_();
    setVisible(false);
  }
  --count_;
}

void AnswerTimer::stop() { cancelTimer(current_); }

void AnswerTimer::setTextColor(const QColor& color) {
  if (textColor_ != color) {
    textColor_ = color;
    Q_EMIT textColorChanged();
  }
}

void AnswerTimer::setVisible(bool visible) {
  if (visible_ != visible) {
    visible_ = visible;
    Q_EMIT visibleChanged();
  }
}

}  // namespace nestbay
