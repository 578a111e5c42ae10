/*
 * Decides whether the link or the store answers a content request, and tracks whether the board is
 * living on kept answers. requestKept looks up the process-wide board, hands out kept text when
 * the link is down or a request times out, and stores a fresh answer once its handler has accepted
 * it. The calls to wentOffline, answered and linkChanged meet in setSince, the one place that
 * changes since_ and tells the title bar and listeners. A valid since_ is itself the offline
 * state; there is no separate flag.
 */
#include "common/offline_board.h"

#include "common/globals.h"
#include "common/log.h"
#include "common/main_page.h"
#include "common/main_widget/board_widget/content_view.h"
#include "common/main_widget/board_widget/widget_container.h"
#include "common/main_widget/main_widget.h"
#include "common/server/web_socket.h"
#include "common/settings.h"
#include "title_bar/title_bar.h"

#include <QPointer>

namespace nestbay {
namespace {

std::unique_ptr<OfflineBoard>& currentBoard() {
  static std::unique_ptr<OfflineBoard> board;
  return board;
}

bool boardShown() {
  const QPointer<MainPage>& page = navigatorKey();
  if (!page) {
    return false;
  }
  const Screen* screen = page->mainWidget()->screen();
  return screen != nullptr && screen->kind() == QLatin1String("board");
}

}  // namespace

OfflineBoard::OfflineBoard(std::unique_ptr<AnswerStore> answers, std::unique_ptr<AnswerStore> pictures, QObject* parent)
    : QObject(parent), answers_(std::move(answers)), pictures_(std::move(pictures)) {}

OfflineBoard::~OfflineBoard() = default;

void OfflineBoard::open(const QString& dataDir) {
  if (!settings().offlineBoard) {
    // Drops a board opened earlier, so that requestKept goes straight to the link.
    setOfflineBoard(nullptr);
    return;
  }
  setOfflineBoard(
      std::make_unique<OfflineBoard>(AnswerStore::openAnswers(dataDir), AnswerStore::openPictures(dataDir)));
}

OfflineBoard* offlineBoard() { return currentBoard().get(); }

void setOfflineBoard(std::unique_ptr<OfflineBoard> board) { currentBoard() = std::move(board); }

void OfflineBoard::setSince(const QDateTime& since) {
  // Two invalid times count as no change, so the log line, title bar and signal follow real
  // changes only.
  if (since == since_ || (!since.isValid() && !since_.isValid())) {
    return;
  }
  since_ = since;
  if (since_.isValid()) {
    log(QStringLiteral("The board shows what was kept: the service is out of reach"));
  } else {
    log(QStringLiteral("The service is back: the board fetches anew"));
  }
  if (const QPointer<MainPage>& page = navigatorKey(); page && page->titleBar()) {
    page->titleBar()->setOfflineSince(since_);
  }
  Q_EMIT offlineChanged();
}

void OfflineBoard::wentOffline() {
  // Keeps the first instant: further kept answers do not move the time shown.
  if (!isOffline()) {
    setSince(utcNow());
  }
}

void OfflineBoard::answered() {
  // The link is checked as well, since an answer handled after it went down does not mean the
  // service is back.
  if (isOffline() && ws().status() == NestbayWebSocket::Connected) {
    setSince(QDateTime());
  }
}

void OfflineBoard::linkChanged(int status) {
  if (status == NestbayWebSocket::Connected) {
    if (isOffline()) {
      setSince(QDateTime());
      refetchAll();
    }
    return;
  }
  // Under another screen there is nothing old to warn of.
  if (boardShown()) {
    wentOffline();
  }
}

void OfflineBoard::refetchAll() {
  // Evenly over the spread, in board order: the first at once, none at its end.
  QList<ContentView*> views;
  for (WidgetContainer* container : stackList()) {
    if (container == nullptr || container->isCollapsed() || container->content() == nullptr) {
      continue;
    }
    if (ContentView* view = container->content()->view(); view != nullptr && view->started()) {
      views.append(view);
    }
  }
  const auto count = static_cast<long>(views.size());
  for (long k = 0; k < count; ++k) {
    ContentView* view = views[k];
    // With 4 views the delays are 0, 2500, 5000 and 7500 ms. With none the loop does not run, so
    // there is no division by zero.
    after(milliseconds(kRefetchSpread.count() * k / count), view, [view] { view->fetchAgain(); });
  }
}

Json OfflineBoard::displayRecordRequest(const QString& guid) {
  Json data = Json::object();
  data["guid"] = guid.toStdString();
  data["object"] = "display";

  Json inner = Json::object();
  inner["action"] = "getByGuid";
  inner["object"] = "display";
  // Passed as dumped text, not as a nested object. displayRecordKey is taken from this same
  // request, so its form must match what the link sends.
  inner["data"] = data.dump();
  inner["type"] = "request";
  inner["returnPath"] = "displayWS";
  return inner;
}

QString OfflineBoard::displayRecordKey(const QString& guid) {
  return AnswerStore::requestKey(QStringLiteral("display"), displayRecordRequest(guid));
}

void requestKept(const QString& object, const Json& inner, KeptAnswerHandler handler, int timeoutSeconds,
                 std::initializer_list<std::string_view> ignoring) {
  OfflineBoard* board = offlineBoard();
  if (board == nullptr || !board->answers().enabled()) {
    ws().request(
        object, inner, [handler = std::move(handler)](const QString& answer) { handler(answer, AnswerFrom::Service); },
        timeoutSeconds);
    return;
  }
  const QString key = AnswerStore::requestKey(object, inner, ignoring);
  if (ws().status() != NestbayWebSocket::Connected) {
    if (const auto kept = board->answers().get(key)) {
      // Nothing to send it on: the tiles fetch anew when the link is back. Handed over as an
      // answer would be, later.
      const QString text = QString::fromUtf8(*kept);
      // Delayed even by 0 ms, so that the handler does not run inside the caller's own call to
      // requestKept.
      after(milliseconds(0), board, [handler = std::move(handler), text] {
        if (OfflineBoard* live = offlineBoard()) {
          live->wentOffline();
        }
        handler(text, AnswerFrom::Store);
      });
      return;
    }
  }
  // A time-out calls back twice ("TIMEOUT", then ""); a kept answer stands in for both.
  auto tookKept = std::make_shared<bool>(false);
  ws().request(
      object, inner,
      [handler = std::move(handler), key, tookKept](const QString& answer) {
        // Looked up again when the answer comes, as the board may have been replaced or removed
        // since the request.
        OfflineBoard* live = offlineBoard();
        if (*tookKept) {
          return;
        }
        // Without a kept answer, "TIMEOUT" goes on to the handler like any other text.
        if (answer == QLatin1String("TIMEOUT") && live != nullptr) {
          if (const auto kept = live->answers().get(key)) {
            *tookKept = true;
            log(QStringLiteral("No answer in time: drawn from the kept answer"));
            live->wentOffline();
            handler(QString::fromUtf8(*kept), AnswerFrom::Store);
            return;
          }
        }
        // The handler judges first; a text it cannot use neither overwrites the kept answer nor
        // ends the offline state.
        if (handler(answer, AnswerFrom::Service) && live != nullptr) {
          live->answers().put(key, answer.toUtf8());
          live->answered();
        }
      },
      timeoutSeconds);
}

}  // namespace nestbay
