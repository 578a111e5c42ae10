#include "common/main_page.h"

#include "common/globals.h"
#include "common/log.h"
#include "common/main_widget/get_initial_data.h"
#include "common/offline_board.h"
#include "common/server/guid.h"
#include "common/server/web_socket.h"
#include "common/updater.h"

namespace nestbay {

MainPage::MainPage(QObject* parent)
    : QObject(parent),
      overlay_(new LoadingOverlay(this)),
      mainWidget_(new MainWidget(this)),
      // The page's view always has a bar to show; a drawing with a new record replaces it.
      titleBar_(new TitleBar(displayDataObject(), this)) {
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
    if (OfflineBoard* board = offlineBoard()) {
      titleBar_->setOfflineSince(board->since());
    }
    Q_EMIT titleBarChanged();
  }
}

Task<void> MainPage::init() {
  startupBegan();
  co_await wait(milliseconds(50));
  showOverlayWithProgress(QStringLiteral("Loading"));
  GUID::getGuid();
  co_await wait(milliseconds(500));
  showOverlayWithProgress(QStringLiteral("Connecting To Nestbay"));
  const bool connected = co_await ws().connect();
  if (!connected) {
    if (!showKeptBoard()) {
      callbacks().changeMainWidget(QStringLiteral("error"));
    }
    if (!retrying_) {
      retryFailedStart().detach();
    }
  }
  co_await finishStart();
}

Task<void> MainPage::finishStart() {
  co_await wait(milliseconds(500));
  showOverlayWithProgress(QStringLiteral("Authenticating"));
  co_await wait(milliseconds(500));
  hideOverlay();
}

bool MainPage::showsErrorScreen() const {
  const Screen* screen = mainWidget_->screen();
  return screen != nullptr && screen->kind() == QLatin1String("error");
}

bool MainPage::showKeptBoard() {
  OfflineBoard* board = offlineBoard();
  if (board == nullptr) {
    return false;
  }
  const auto kept = board->answers().get(OfflineBoard::displayRecordKey(deviceGuid()));
  if (!kept) {
    return false;
  }
  try {
    const QString answer = QString::fromUtf8(*kept);
    // Only a display that was paired has a board to show.
    const Json record = json::parseObject(answer);
    const auto user = record.find("user_id");
    if (user == record.end() || !user->is_number_integer() || user->get<qint64>() < 1) {
      return false;
    }
    callbacks().redrawMainPage([&record] { displayData().loadData(record); });
    callbacks().loadTitleBarData(displayData());
    log(QStringLiteral("No connection at start: showing the kept board"));
    board->wentOffline();
    callbacks().changeMainWidget(QStringLiteral("board"));
    showsKeptBoard_ = true;
    return true;
  } catch (const std::exception& e) {
    logError(e);
    return false;
  }
}

// The link reconnects only after an established connection closed; a display that started while
// the service was out of reach (the router came up after the panel) would otherwise stay on the
// error screen, or on the kept board, for good.
Task<void> MainPage::retryFailedStart() {
  retrying_ = true;
  while (true) {
    co_await wait(kStartRetryInterval);
    if ((!showsErrorScreen() && !showsKeptBoard_) || ws().status() == NestbayWebSocket::Connected) {
      break;
    }
    log(QStringLiteral("No connection since start-up; trying again"));
    const bool connected = co_await ws().connect();
    if (connected) {
      // The link asks for the display record, whose answer chooses the screen.
      co_await finishStart();
      break;
    }
  }
  retrying_ = false;
  showsKeptBoard_ = false;
}

Task<void> MainPage::restartApp() {
  showOverlayWithProgress(QStringLiteral("Restarting Nestbay Board"));
  co_await wait(milliseconds(1000));
  if (Updater* driver = updater()) {
    co_await driver->restart();
  }
}

}  // namespace nestbay
