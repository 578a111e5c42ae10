#include "common/view_link.h"

namespace nestbay {

QUrl viewUrl(const QString& path) { return QUrl(QStringLiteral("qrc:/qt/qml/Nestbay/") + path); }

void ViewedModel::setAttached(bool attached) {
  if (attached_ != attached) {
    attached_ = attached;
    attachedChange(attached);
    Q_EMIT attachedChanged();
  }
}

ViewLink::~ViewLink() {
  if (linked_) {
    linked_->setAttached(false);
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
  if (!complete_ || linked_ == model_) {
    return;
  }
  if (linked_) {
    linked_->setAttached(false);
  }
  linked_ = model_;
  if (linked_) {
    linked_->setAttached(true);
  }
}

}  // namespace nestbay
