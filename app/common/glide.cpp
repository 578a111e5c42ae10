/*
 * Moves a value to its target in steps on a shared beat. A subclass's setTo notes the start and
 * calls retarget, which jumps or joins the beat; step then calls place with the eased progress
 * until the last beat lands on the target and leaves. beat_ holds the joined beat's id and doubles
 * as the running flag, 0 meaning idle.
 */
#include "common/glide.h"

#include <algorithm>
#include <utility>

namespace nestbay {

GlideCourse::GlideCourse(QObject* parent) : QObject(parent) {}

// The joined callback captures this, so the beat has to be left before the object is gone.
GlideCourse::~GlideCourse() { Beat::leave(beat_); }

void GlideCourse::setDuration(int duration) {
  if (duration_ != duration) {
    duration_ = duration;
    Q_EMIT durationChanged();
  }
}

void GlideCourse::setEasing(const QEasingCurve& easing) {
  if (easing_ != easing) {
    easing_ = easing;
    Q_EMIT easingChanged();
  }
}

int GlideCourse::beatsFor(milliseconds duration) {
  // The division drops the remainder: were the interval 100 ms, 250 ms would give 2 beats, and 40
  // ms would be raised from 0 to 1.
  return duration.count() <= 0 ? 0 : std::max(1, static_cast<int>(duration / Beat::kInterval));
}

void GlideCourse::componentComplete() { complete_ = true; }

void GlideCourse::retarget(bool atTarget) {
  done_ = 0;
  if (!complete_ || duration_ <= 0 || atTarget) {
    stop();
    place(1);
    return;
  }
  place(0);
  // A course already running keeps its beat; only its count starts over, and runningChanged is not
  // sent again.
  if (beat_ == 0) {
    beat_ = Beat::join(this, [this] { step(); });
    Q_EMIT runningChanged();
  }
}

void GlideCourse::step() {
  // Worked out again on each beat, so a duration changed mid-course moves the end of that course.
  const int beats = beatsFor(milliseconds(duration_));
  if (++done_ >= beats) {
    // Exactly 1, not the easing's result, because place tests for it. It comes before stop, so a
    // runningChanged handler already sees the final value.
    place(1);
    stop();
    return;
  }
  place(easing_.valueForProgress(qreal(done_) / beats));
}

void GlideCourse::stop() {
  if (beat_ != 0) {
    // beat_ is zero before the signal goes out, so a handler that sets a new target can join
    // again.
    Beat::leave(std::exchange(beat_, 0));
    Q_EMIT runningChanged();
  }
}

void Glide::setTo(qreal to) {
  if (to_ == to) {
    return;
  }
  to_ = to;
  from_ = value_;
  Q_EMIT toChanged();
  retarget(value_ == to_);
}

// Progress 1 yields the target itself, as the sum could miss it by a rounding error. An overshoot
// passes through: from 0 to 10 at 1.1 gives 11.
void Glide::place(qreal progress) { setValue(progress == 1 ? to_ : from_ + (to_ - from_) * progress); }

void Glide::setValue(qreal value) {
  if (value_ != value) {
    value_ = value;
    Q_EMIT valueChanged();
  }
}

void ColorGlide::setTo(const QColor& to) {
  if (to_ == to) {
    return;
  }
  to_ = to;
  from_ = value_;
  Q_EMIT toChanged();
  // A colour that never stood anywhere has no course to run.
  retarget(value_ == to_ || !value_.isValid() || !to_.isValid());
}

void ColorGlide::place(qreal progress) {
  if (progress == 1) {
    setValue(to_);
    return;
  }
  // An overshooting easing can leave the channel range: from 0.5 to 1 at 1.1 gives 1.05, held to
  // 1.
  const auto mix = [progress](float from, float to) {
    return std::clamp<float>(from + (to - from) * float(progress), 0, 1);
  };
  const QColor from = from_.toRgb();
  const QColor to = to_.toRgb();
  setValue(QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                            mix(from.alphaF(), to.alphaF())));
}

void ColorGlide::setValue(const QColor& value) {
  if (value_ != value) {
    value_ = value;
    Q_EMIT valueChanged();
  }
}

}  // namespace nestbay
