#pragma once

#include "common/view_link.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// One of the screens the main area shows, by the name the switch uses ("error", "board", "register").
class Screen : public nestbay::ViewedModel {
  Q_OBJECT
  QML_NAMED_ELEMENT(ScreenModel)
  QML_UNCREATABLE("made by the app")

 public:
  using ViewedModel::ViewedModel;
  virtual QString kind() const = 0;
  // The main area loads every screen by this.
  QUrl viewSource() const override = 0;
};

}  // namespace nestbay
