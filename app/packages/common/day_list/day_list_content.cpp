#include "packages/common/day_list/day_list_content.h"

#include "common/beat.h"
#include "common/date_time.h"
#include "common/error.h"
#include "common/glide.h"
#include "common/globals.h"
#include "common/log.h"
#include "common/offline_board.h"
#include "common/server/web_socket.h"
#include "common/time_source.h"

#include <QPointer>

namespace nestbay {

DayListContent::DayListContent(RecordHolder* holder, QObject* parent, Json emptyDayData)
    : ContentView(holder, parent), currentDateTime_(now()), dayData_(std::make_shared<Json>(std::move(emptyDayData))) {
  connect(holder, &RecordHolder::recordChanged, this, [this] {
    if (started()) {
      redraw();
    }
  });
}

void DayListContent::start() {
  initDayLists();
  updateDayListDates();
  every(milliseconds(kDateCheckMs), [this] { checkDate(); });
  checkDate();
}

void DayListContent::checkDate() {
  const QString today = DTime::getDateString(now(), QStringLiteral("YYYY-MM-DD"));
  if (today != lastDate_) {
    dateChanged(today);
  }
}

void DayListContent::dateChanged(const QString& date) {
  lastDate_ = date;
  fadeOut();
  updateDayListDates();
  fetch();
}

void DayListContent::fadeIn() {
  visible_ = true;
  Q_EMIT visibleChanged();
  redraw();
}

void DayListContent::fadeOut() {
  visible_ = false;
  Q_EMIT visibleChanged();
  redraw();
}

void DayListContent::updateDayListDates() {
  currentDateTime_ = now();
  // The headers move at once; the items are read for the new days from the day data at hand until
  // the answer for them comes.
  for (int k = 0; k < kDays; ++k) {
    if (DayListWidget* list = dayLists_[static_cast<std::size_t>(k)]) {
      list->setDay(listDay(currentDateTime_.addSecs(qint64(k) * 24 * 3600)));
    }
  }
  redraw();
}

void DayListContent::initDayLists() {
  if (dayLists_.front()) {
    for (DayListWidget* list : dayLists_) {
      list->takeDayData(holder()->record());
    }
    return;
  }
  for (int k = 0; k < kDays; ++k) {
    // Exact hours, not calendar days: around a clock change the window can skip or repeat a date.
    dayLists_[static_cast<std::size_t>(k)] = createDayList(
        {holder()->record(), listDay(currentDateTime_.addSecs(qint64(k) * 24 * 3600)), dayData_, [this] { fetch(); }});
  }
  Q_EMIT dayListsChanged();
  redraw();
  // New lists start once they are drawn, so this redraw does not load them yet.
  for (DayListWidget* list : dayLists_) {
    list->start();
  }
}

void DayListContent::redraw() {
  for (DayListWidget* list : dayLists_) {
    if (!list) {
      continue;
    }
    try {
      list->updateWidgetData(*holder()->record());
    } catch (const std::exception& e) {
      // A record that cannot be read stops its own list's load; the other lists still load.
      logError(e);
    }
  }
}

void DayListContent::takeRecord(const DataWidget& record) { updateWidgetData(record).detach(); }

Task<void> DayListContent::updateWidgetData(DataWidget record) {
  fadeOut();
  holder()->setRecord(std::make_shared<DataWidget>(std::move(record)));
  co_await wait(milliseconds(kFadeMs));
  fetch();
  fadeIn();
}

void DayListContent::processCommand(const Json& message) {
  if (answersWaiting_ > 0) {
    heldCommands_.append(message);
    return;
  }
  applyCommand(message);
}

void DayListContent::applyCommand(const Json& message) {
  for (DayListWidget* list : dayLists_) {
    if (!list) {
      return;
    }
    try {
      list->processCommand(message);
    } catch (const std::exception& e) {
      // The later lists do not see a command an earlier one could not take.
      log(QStringLiteral("A day list dropped a command: ") + QString::fromUtf8(e.what()));
      return;
    }
  }
}

QQmlListProperty<DayListWidget> DayListContent::dayListProperty() {
  // The lists are made together at start, so there are either none or all of them.
  return {this, &dayLists_,
          [](QQmlListProperty<DayListWidget>* list) -> qsizetype {
            const auto* lists = static_cast<std::array<DayListWidget*, kDays>*>(list->data);
            return lists->front() ? kDays : 0;
          },
          [](QQmlListProperty<DayListWidget>* list, qsizetype k) {
            return static_cast<std::array<DayListWidget*, kDays>*>(list->data)->at(static_cast<std::size_t>(k));
          }};
}

namespace {

// Every paging column turns on this one clock, so that the fades of several columns on the board
// step in the same beats rather than each in beats of its own. It lives as long as the process.
SharedClock& pageClock() {
  static SharedClock* const instance = new SharedClock(DayListContent::kPageHold);
  return *instance;
}

}  // namespace

void DayListContent::setPageHeight(qreal height) {
  if (!qFuzzyCompare(pageHeight_ + 1, height + 1)) {
    pageHeight_ = height;
    Q_EMIT pageHeightChanged();
    repage();
  }
}

void DayListContent::setColumnHeight(qreal height) {
  if (!qFuzzyCompare(columnHeight_ + 1, height + 1)) {
    columnHeight_ = height;
    Q_EMIT columnHeightChanged();
    repage();
  }
}

void DayListContent::repage() {
  const qreal last = std::max<qreal>(0, columnHeight_ - pageHeight_);
  // Half a pixel of rounding is not a page.
  if (pageHeight_ <= 0 || last < 0.5) {
    pageClock().leave(std::exchange(pageTimer_, 0));
    Beat::leave(std::exchange(pageTurn_, 0));
    setPageOffset(0);
    setPageShown(true);
    return;
  }
  if (pageOffset_ > last) {
    setPageOffset(last);
  }
  if (pageTimer_ == 0) {
    // Joining a clock that runs already, the first tick may come at once: the top is held to the
    // next, so it shows at least kPageHold.
    skipTick_ = pageClock().isRunning();
    pageTimer_ = pageClock().join(this, [this] {
      if (!std::exchange(skipTick_, false)) {
        turnPage();
      }
    });
  }
}

void DayListContent::turnPage() {
  // The view's fade joins the beat here, before the turn below, so on the fade's last beat the
  // column is already transparent when it steps: no frame shows the step.
  setPageShown(false);
  Beat::leave(pageTurn_);
  pageTurn_ = Beat::join(this, [this, beats = 0]() mutable {
    if (++beats < GlideCourse::beatsFor(kPageFade / 2)) {
      return;
    }
    Beat::leave(std::exchange(pageTurn_, 0));
    const qreal last = std::max<qreal>(0, columnHeight_ - pageHeight_);
    // A quarter of the page is shown again at the top of the next, so an item cut at one page's
    // bottom is seen whole on the next.
    const qreal step = pageHeight_ * (1 - kPageOverlap);
    setPageOffset(pageOffset_ >= last - 0.5 ? 0 : std::min(pageOffset_ + step, last));
    setPageShown(true);
  });
}

void DayListContent::setPageOffset(qreal offset) {
  if (!qFuzzyCompare(pageOffset_ + 1, offset + 1)) {
    pageOffset_ = offset;
    Q_EMIT pageOffsetChanged();
  }
}

void DayListContent::setPageShown(bool shown) {
  if (pageShown_ != shown) {
    pageShown_ = shown;
    Q_EMIT pageShownChanged();
  }
}

Json DayListContent::decodeAnswer(const QString& text) const { return json::parseObject(text); }

void DayListContent::addDate(Json& data) const {
  const QDate date = currentDateTime_.date();
  data["year"] = date.year();
  data["month"] = date.month();
  data["day"] = date.day();
}

void DayListContent::request(const QString& object, const Json& data) {
  const quint64 serial = ++requests_;
  // A fetch sent for another reason stands in for the one that was to be asked again.
  cancelTimer(retry_);
  retry_ = 0;
  QPointer<DayListContent> self(this);
  // Kept without its date: an answer holds the next days' items, so yesterday's answer still
  // draws today after midnight while the service is away.
  requestKept(object, data,
              [self, serial](const QString& text, AnswerFrom from) {
                if (!self) {
                  return false;
                }
                const bool usable = from == AnswerFrom::Service && self->canUse(text);
                ++self->answersWaiting_;
                self->answered(text, serial, from == AnswerFrom::Store).detach();
                return usable;
              },
              5, {"year", "month", "day"});
}

void DayListContent::fetchAgain() {
  if (started()) {
    fetch();
  }
}

bool DayListContent::canUse(const QString& text) const {
  try {
    decodeAnswer(text);
    checkRecordForAnswer(*holder()->record());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

Task<void> DayListContent::answered(QString text, quint64 serial, bool kept) {
  if (text.isEmpty()) {
    log(QStringLiteral("NO DATA"));
  }
  co_await wait(milliseconds(kFadeMs));
  try {
    fadeIn();
    Json answer = decodeAnswer(text);
    checkRecordForAnswer(*holder()->record());
    // In place: the lists and their items share the day data.
    *dayData_ = std::move(answer);
    initDayLists();
    if (kept) {
      // Drawn from what was kept: the service is still asked, as after a failed answer.
      answerFailed(serial);
    } else {
      nextRetry_ = kFirstRetry;
      if (serial == requests_) {
        cancelTimer(retry_);
        retry_ = 0;
      }
    }
  } catch (const std::exception& e) {
    fadeIn();
    logError(e);
    answerFailed(serial);
  }
  if (--answersWaiting_ == 0) {
    const QList<Json> held = std::exchange(heldCommands_, {});
    for (const Json& message : held) {
      applyCommand(message);
    }
  }
}

void DayListContent::answerFailed(quint64 serial) {
  // Only the latest fetch is asked again, once however many times its answer fails (a time-out
  // calls back twice).
  if (serial != requests_ || (retry_ != 0 && retryFor_ == serial)) {
    return;
  }
  retryFor_ = serial;
  const milliseconds wait = nextRetry_;
  nextRetry_ = std::min(nextRetry_ * 2, kLongestRetry);
  retry_ = nestbay::after(wait, this, [this] {
    retry_ = 0;
    fetch();
  });
}

}  // namespace nestbay
