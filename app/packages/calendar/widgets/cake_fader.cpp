#include "packages/calendar/widgets/cake_fader.h"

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
    timer_ = every(milliseconds(kFadeMs), this, [this] { toggle(); });
  }
}

void CakeFader::toggle() {
  hidden_ = !hidden_;
  Q_EMIT hiddenChanged();
}

void CakeFader::stop() {
  if (timer_ != 0) {
    cancelTimer(timer_);
    timer_ = 0;
  }
}

}  // namespace nestbay
