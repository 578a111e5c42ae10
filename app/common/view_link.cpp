/*
 * Counts the views showing a model and reports only the first arrival and the last departure; a
 * ViewLink adds its one view through follow().
 */
#include "common/view_link.h"

namespace nestbay {

QUrl viewUrl(const QString& path) { return QUrl(QStringLiteral("qrc:/qt/qml/Nestbay/") + path); }

void ViewedModel::setAttached(bool attached) {
  // The owner counts as at most one view, so repeating a value leaves the count alone.
  if (shownByOwner_ == attached) {
    return;
  }
  shownByOwner_ = attached;
  attached ? viewShown() : viewGone();
}

void ViewedModel::viewShown() {
  if (++views_ == 1) {
    attachedChange(true);
    Q_EMIT attachedChanged();
  }
}

void ViewedModel::viewGone() {
  if (views_ > 0 && --views_ == 0) {
    attachedChange(false);
    Q_EMIT attachedChanged();
  }
}

ViewLink::~ViewLink() {
  if (linked_) {
    linked_->viewGone();
  }
}

void ViewLink::setModel(ViewedModel* model) {
  if (model_ == model) {
    return;
  }
  model_ = model;
  follow();
  Q_EMIT modelChanged();
}

void ViewLink::componentComplete() {
  complete_ = true;
  follow();
}

void ViewLink::follow() {
  // Before completion a model is only remembered; linked_ is the one counted.
  if (!complete_ || linked_ == model_) {
    return;
  }
  if (linked_) {
    linked_->viewGone();
  }
  linked_ = model_;
  if (linked_) {
    linked_->viewShown();
  }
}

}  // namespace nestbay
