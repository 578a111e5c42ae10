#include "title_bar/clock.h"

#include <QLocale>

namespace nestbay {

Clock::Clock(QObject* parent) : ViewedModel(parent) {
  // Made for the bar that is being put on the page: its first text does not wait for the view.
  setText(format(now()));
  tick().detach();
}

QString Clock::format(const QDateTime& localTime) {
  // The machine's default locale is C; the family reads US English.
  static const QLocale english(QLocale::English, QLocale::UnitedStates);
  return english.toString(localTime, QStringLiteral("dddd, MMMM,d,yyyy h:mm:ss AP"));
}

QDateTime Clock::nextWholeSecond(const QDateTime& after) {
  const QTime time = after.time();
  return QDateTime(after.date(), QTime(time.hour(), time.minute(), time.second()), after.timeSpec()).addSecs(1);
}

Task<void> Clock::tick() {
  // Each tick aims at the next whole second of the wall clock, so a late timer or a busy moment
  // never carries over into the following ticks.
  QDateTime shown = now();
  for (;;) {
    const QDateTime target = nextWholeSecond(shown);
    const milliseconds delay(std::max<qint64>(1, now().msecsTo(target)));
    co_await wait(delay);
    QDateTime at = now();
    if (at < target && at.msecsTo(target) <= kEarlyMs) {
      at = target;  // woken a moment early: this is the second the tick was for
    }
    shown = at;
    if (isAttached()) {
      setText(format(at));
    }
  }
}

void Clock::setText(const QString& text) {
  if (text_ != text) {
    text_ = text;
    Q_EMIT textChanged();
  }
}

}  // namespace nestbay
