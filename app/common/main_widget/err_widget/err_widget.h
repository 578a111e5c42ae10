#pragma once

#include "common/main_widget/screen.h"

namespace nestbay {

// Shown when the first connection failed; it stays until another screen is switched in.
class ErrWidget : public Screen {
  Q_OBJECT

 public:
  using Screen::Screen;
  QString kind() const override { return QStringLiteral("error"); }
};

}  // namespace nestbay
