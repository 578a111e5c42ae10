#pragma once

#include "common/view_link.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// One of the screens the main area shows; its view is chosen by kind.
class Screen : public nestbay::ViewedModel {
  Q_OBJECT
  QML_NAMED_ELEMENT(ScreenModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(QString kind READ kind CONSTANT)

 public:
  using ViewedModel::ViewedModel;
  virtual QString kind() const = 0;
};

}  // namespace nestbay
