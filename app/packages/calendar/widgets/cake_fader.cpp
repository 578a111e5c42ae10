#include "packages/calendar/widgets/cake_fader.h"

#include <utility>

namespace nestbay {

CakeFader::CakeFader(QColor color, QObject* parent) : ViewedModel(parent), color_(color) {}

void CakeFader::setColor(const QColor& color) {
  if (color_ != color) {
    color_ = color;
    Q_EMIT colorChanged();
  }
}

void CakeFader::attachedChange(bool attached) {
  stop();
  if (attached) {
    toggle();
    sinceToggle_ = milliseconds(0);
    beats_ = 0;
    beat_ = Beat::join(this, [this] {
      if (++beats_ % kBeatsPerStep == 0) {
        step();
      }
    });
  }
}

void CakeFader::step() {
  // The flag switches at the first step of each second and the time past the second carries over,
  // so the period stays 2 s and the opacity is where a fade begun on the second stands now.
  sinceToggle_ += kStep;
  if (sinceToggle_ >= kFade) {
    sinceToggle_ -= kFade;
    toggle();
  }
  const int progress = static_cast<int>(sinceToggle_.count());
  const int shown = hidden_ ? static_cast<int>(kFade.count()) - progress : progress;
  if (shown != shown_) {
    shown_ = shown;
    Q_EMIT opacityChanged();
  }
}

void CakeFader::toggle() {
  hidden_ = !hidden_;
  Q_EMIT hiddenChanged();
}

void CakeFader::stop() { Beat::leave(std::exchange(beat_, 0)); }

}  // namespace nestbay
