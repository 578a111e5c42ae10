/*
 * Moves the page offset one step per tick, wrapping from step 7 to 0.
 */
#include "common/pixel_shift.h"

namespace nestbay {

PixelShift::PixelShift(QObject* parent) : QObject(parent) {
  every(kInterval, this, [this] {
    step_ = (step_ + 1) % kPath.size();
    Q_EMIT offsetChanged();
  });
}

}  // namespace nestbay
