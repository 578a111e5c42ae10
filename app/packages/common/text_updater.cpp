#include "packages/common/text_updater.h"

namespace nestbay {

TextUpdater::TextUpdater(QObject* parent) : ViewedModel(parent) {}

TextUpdater::TextUpdater(const QString& text, QObject* parent) : ViewedModel(parent) { setText(text); }

void TextUpdater::setText(const QString& text) {
  if (requested_ != text) {
    requested_ = text;
    Q_EMIT textChanged();
  }
  // One change at a time: a text asked for during the wait is taken at its switch.
  if (!changing_ && requested_ != shown_) {
    change().detach();
  }
}

Task<void> TextUpdater::change() {
  changing_ = true;
  setVisible(false);
  co_await wait(milliseconds(kFadeMs));
  changing_ = false;
  if (shown_ != requested_) {
    shown_ = requested_;
    Q_EMIT shownTextChanged();
  }
  if (isAttached()) {
    setVisible(true);
  }
}

void TextUpdater::attachedChange(bool attached) {
  // A switch made while no view was there left the text hidden; a new view shows it.
  if (attached && !changing_) {
    setVisible(true);
  }
}

void TextUpdater::setVisible(bool visible) {
  if (visible_ != visible) {
    visible_ = visible;
    Q_EMIT visibleChanged();
  }
}

}  // namespace nestbay
