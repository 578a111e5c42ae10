#include "packages/calendar/widgets/cake_fader.h"

#include <algorithm>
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
    tick_ = 0;
    beats_ = 0;
    beat_ = Beat::join(this, [this] {
      if (++beats_ % kBeatsPerStep == 0) {
        step();
      }
    });
  }
}

void CakeFader::step() {
  const int level = std::clamp(level_ + (hidden_ ? -1 : 1), 0, kSteps);
  if (level != level_) {
    level_ = level;
    Q_EMIT opacityChanged();
  }
  if (++tick_ % kSteps == 0) {
    toggle();
  }
}

void CakeFader::toggle() {
  hidden_ = !hidden_;
  Q_EMIT hiddenChanged();
}

void CakeFader::stop() {
  Beat::leave(std::exchange(beat_, 0));
}

}  // namespace nestbay
