#pragma once

#include "common/main_widget/screen.h"

#include <QtQml/qqmlregistration.h>

namespace nestbay {

// Shown when the first connection failed; it stays until another screen is switched in.
class ErrWidget : public nestbay::Screen {
  Q_OBJECT
  QML_NAMED_ELEMENT(ErrWidgetModel)
  QML_UNCREATABLE("made by the app")

 public:
  using Screen::Screen;
  QString kind() const override { return QStringLiteral("error"); }
  QUrl viewSource() const override { return viewUrl(QStringLiteral("common/main_widget/err_widget/ErrWidget.qml")); }
};

}  // namespace nestbay
