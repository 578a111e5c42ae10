/*
 * Passes source on to text, joining the beat for a single call when the change must wait.
 */
#include "common/beat_text.h"

#include <utility>

namespace nestbay {

BeatText::~BeatText() { Beat::leave(beat_); }

void BeatText::setSource(const QString& source) {
  if (source_ == source) {
    return;
  }
  source_ = source;
  Q_EMIT sourceChanged();
  if (beat_ != 0) {
    return;  // the beat that is awaited takes the newest text
  }
  if (!complete_ || Beat::followers() == 0) {
    pass();
    return;
  }
  beat_ = Beat::join(this, [this] {
    // Cleared before passing, so a new source set from textChanged can wait for a beat of its own.
    Beat::leave(std::exchange(beat_, 0));
    pass();
  });
}

void BeatText::pass() {
  if (text_ != source_) {
    text_ = source_;
    Q_EMIT textChanged();
  }
}

}  // namespace nestbay
