#include "title_bar/clock.h"

#include <QLocale>

namespace nestbay {

Clock::Clock(QObject* parent) : QObject(parent) {
  // Made for the bar that is being put on the page: its first text does not wait for the view.
  setText(format(now()));
  tick().detach();
}

QString Clock::format(const QDateTime& localTime) {
  // The machine's default locale is C; the family reads US English.
  static const QLocale english(QLocale::English, QLocale::UnitedStates);
  return english.toString(localTime, QStringLiteral("dddd, MMMM,d,yyyy h:mm:ss AP"));
}

Task<void> Clock::tick() {
  for (;;) {
    co_await wait(kTick);
    if (attached_) {
      setText(format(now()));
    }
  }
}

void Clock::setText(const QString& text) {
  if (text_ != text) {
    text_ = text;
    Q_EMIT textChanged();
  }
}

void Clock::setAttached(bool attached) {
  if (attached_ != attached) {
    attached_ = attached;
    Q_EMIT attachedChanged();
  }
}

}  // namespace nestbay
