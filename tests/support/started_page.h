#pragma once

#include "common/main_page.h"
#include "common/main_widget/main_widget.h"

#include <QString>

#include <memory>

namespace nestbay::testing {

// The main page started as its view would show it, for tests of what the display does from its
// start. A fixture takes it beside AppTest (after it, so the page goes before the globals reset).
class StartedPage {
 protected:
  MainPage& startPage() {
    page = std::make_unique<MainPage>();
    page->draw();
    page->mainWidget()->setAttached(true);
    return *page;
  }
  // What the main widget shows: "board", "register", "error", ...
  QString screenKind() const {
    Screen* screen = page->mainWidget()->screen();
    return screen != nullptr ? screen->kind() : QStringLiteral("<none>");
  }

  std::unique_ptr<MainPage> page;
};

}  // namespace nestbay::testing
