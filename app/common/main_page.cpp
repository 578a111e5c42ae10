#include "common/main_page.h"

#include "common/globals.h"
#include "common/server/guid.h"
#include "common/server/web_socket.h"
#include "common/updater.h"

namespace nestbay {

MainPage::MainPage(QObject* parent)
    : QObject(parent), overlay_(new LoadingOverlay(this)), mainWidget_(new MainWidget(this)) {
  navigatorKey() = this;
  callbacks().redrawMainPage.fill(this, [this](const std::function<void()>& operation) {
    operation();
    Q_EMIT redrawRequested();
  });
  callbacks().restartBoardApp.fill(this, [this] { restartApp().detach(); });
  init().detach();
}

void MainPage::draw() {
  initSpacing();
  const auto record = displayDataObject();
  if (!titleBar_ || titleBar_->record() != record) {
    if (titleBar_) {
      titleBar_->deleteLater();
    }
    titleBar_ = new TitleBar(record, this);
    Q_EMIT titleBarChanged();
  }
}

Task<void> MainPage::init() {
  co_await wait(milliseconds(50));
  showOverlayWithProgress(QStringLiteral("Loading"));
  GUID::getGuid();
  co_await wait(milliseconds(500));
  showOverlayWithProgress(QStringLiteral("Connecting To Nestbay"));
  const bool connected = co_await ws().connect();
  if (!connected) {
    callbacks().changeMainWidget(QStringLiteral("error"));
  }
  co_await wait(milliseconds(500));
  showOverlayWithProgress(QStringLiteral("Authenticating"));
  co_await wait(milliseconds(500));
  hideOverlay();
}

Task<void> MainPage::restartApp() {
  showOverlayWithProgress(QStringLiteral("Restarting Nestbay Board"));
  co_await wait(milliseconds(1000));
  if (Updater* driver = updater()) {
    co_await driver->restart();
  }
}

}  // namespace nestbay
