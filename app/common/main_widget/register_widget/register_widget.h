#pragma once

#include "common/main_widget/screen.h"

namespace nestbay {

// Pairs an unregistered display with a household.
class RegisterWidget : public Screen {
  Q_OBJECT

 public:
  using Screen::Screen;
  QString kind() const override { return QStringLiteral("register"); }
};

}  // namespace nestbay
