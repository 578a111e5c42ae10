#include "common/glide.h"

#include <algorithm>
#include <utility>

namespace nestbay {

Glide::Glide(QObject* parent) : QObject(parent) {}

Glide::~Glide() { Beat::leave(beat_); }

void Glide::setTo(qreal to) {
  if (to_ == to) {
    return;
  }
  to_ = to;
  Q_EMIT toChanged();
  if (!complete_ || duration_ <= 0) {
    stop();
    setValue(to_);
    return;
  }
  from_ = value_;
  elapsed_ = 0;
  if (value_ == to_) {
    stop();
  } else if (beat_ == 0) {
    beat_ = Beat::join(this, [this] { step(); });
    Q_EMIT runningChanged();
  }
}

void Glide::setDuration(int duration) {
  if (duration_ != duration) {
    duration_ = duration;
    Q_EMIT durationChanged();
  }
}

void Glide::setEasing(const QEasingCurve& easing) {
  if (easing_ != easing) {
    easing_ = easing;
    Q_EMIT easingChanged();
  }
}

void Glide::componentComplete() { complete_ = true; }

void Glide::step() {
  elapsed_ += static_cast<int>(Beat::kInterval.count());
  if (duration_ <= 0 || elapsed_ >= duration_) {
    setValue(to_);
    stop();
    return;
  }
  const qreal progress = easing_.valueForProgress(qreal(elapsed_) / duration_);
  setValue(from_ + (to_ - from_) * progress);
}

void Glide::setValue(qreal value) {
  if (value_ != value) {
    value_ = value;
    Q_EMIT valueChanged();
  }
}

void Glide::stop() {
  if (beat_ != 0) {
    Beat::leave(std::exchange(beat_, 0));
    Q_EMIT runningChanged();
  }
}

}  // namespace nestbay
