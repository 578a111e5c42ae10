#pragma once

#include <QObject>
#include <QString>

namespace nestbay {

// One of the screens the main area shows; its view is chosen by kind.
class Screen : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString kind READ kind CONSTANT)

 public:
  using QObject::QObject;
  virtual QString kind() const = 0;
};

}  // namespace nestbay
