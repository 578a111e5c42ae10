#include "common/main_widget/get_initial_data.h"

#include "common/globals.h"
#include "common/log.h"
#include "common/offline_board.h"
#include "common/server/web_socket.h"
#include "common/updater.h"

#include <QPointer>

#include <algorithm>
#include <utility>

namespace nestbay {
namespace {

// Whether the start-up sequence still waits for its record, and when to ask again. It belongs to
// the link it asks through: a new link (a test's) starts afresh.
struct RecordRetry {
  QPointer<NestbayWebSocket> link;
  bool waiting = false;
  int asked = 0;  // requests sent; only the latest one's failure counts
  milliseconds delay = kFirstRecordRetry;
  TimeSource::TimerId timer = 0;
};

RecordRetry& retry() {
  static RecordRetry state;
  NestbayWebSocket* current = &ws();
  if (state.link != current) {
    state = RecordRetry{};
    state.link = current;
  }
  return state;
}

// "TIMEOUT" and then "" come for one request: the first failure schedules, the second finds it
// scheduled. A link that is down asks again itself once it is back.
void askAgainLater() {
  RecordRetry& r = retry();
  if (!r.waiting || r.timer != 0 || ws().status() != NestbayWebSocket::Connected) {
    return;
  }
  log(QStringLiteral("Asking for the display record again in %1 s").arg(r.delay.count() / 1000));
  r.timer = after(r.delay, &ws(), [] {
    RecordRetry& due = retry();
    due.timer = 0;
    if (due.waiting && ws().status() == NestbayWebSocket::Connected) {
      getInitialData(deviceGuid());
    }
  });
  r.delay = std::min(r.delay * 2, kLastRecordRetry);
}

}  // namespace

void startupBegan() {
  RecordRetry& r = retry();
  r.waiting = true;
  r.delay = kFirstRecordRetry;
}

void getInitialData(const QString& guid) {
  // This request takes the place of one scheduled, and of any still under way.
  cancelTimer(std::exchange(retry().timer, 0));
  const int request = ++retry().asked;

  const Json inner = OfflineBoard::displayRecordRequest(guid);
  ws().request(QStringLiteral("display"), inner, [request, guid](const QString& answer) {
    try {
      callbacks().redrawMainPage([&answer] { displayData().loadData(json::parseObject(answer)); });
      // The record a display starts from when its first connection fails; read here too, as the
      // page's slot may be unfilled.
      if (OfflineBoard* board = offlineBoard(); board != nullptr && json::tryParse(answer.toStdString()).is_object()) {
        board->answers().put(OfflineBoard::displayRecordKey(guid), answer.toUtf8());
      }
      callbacks().loadTitleBarData(displayData());
      callbacks().changeMainWidget(displayData().userId < 1 ? QStringLiteral("register") : QStringLiteral("board"));
      // Connected and showing its first screen: a build on trial has shown that it works.
      if (Updater* driver = updater()) {
        driver->confirmStart();
      }
      RecordRetry& r = retry();
      r.waiting = false;
      r.delay = kFirstRecordRetry;
      cancelTimer(std::exchange(r.timer, 0));
    } catch (const std::exception& e) {
      logError(e);
      if (request == retry().asked) {
        askAgainLater();
      }
    }
  });
}

}  // namespace nestbay
