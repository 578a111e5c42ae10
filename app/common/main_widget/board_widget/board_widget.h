#pragma once

#include "common/main_widget/screen.h"

namespace nestbay {

// The household's board of tiles.
class BoardWidget : public Screen {
  Q_OBJECT

 public:
  using Screen::Screen;
  QString kind() const override { return QStringLiteral("board"); }
};

}  // namespace nestbay
