#include "packages/common/day_list/day_list_content.h"

#include "common/date_time.h"
#include "common/error.h"
#include "common/globals.h"
#include "common/log.h"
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
  redraw();
}

void DayListContent::initDayLists() {
  std::array<DayListWidget*, kDays> old = dayLists_;
  for (int k = 0; k < kDays; ++k) {
    // Exact hours, not calendar days: around a clock change the window can skip or repeat a date.
    dayLists_[static_cast<std::size_t>(k)] = createDayList(
        {holder()->record(), currentDateTime_.addSecs(qint64(k) * 24 * 3600), dayData_, [this] { fetch(); }});
  }
  for (DayListWidget* list : old) {
    if (list) {
      list->deleteLater();
    }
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

Json DayListContent::decodeAnswer(const QString& text) const { return json::parseObject(text); }

void DayListContent::addDate(Json& data) const {
  const QDate date = currentDateTime_.date();
  data["year"] = date.year();
  data["month"] = date.month();
  data["day"] = date.day();
}

void DayListContent::request(const QString& object, const Json& data) {
  QPointer<DayListContent> self(this);
  ws().request(object, data, [self](const QString& text) {
    if (self) {
      self->answered(text).detach();
    }
  });
}

Task<void> DayListContent::answered(QString text) {
  if (text.isEmpty()) {
    log(QStringLiteral("NO DATA"));
  }
  co_await wait(milliseconds(kFadeMs));
  try {
    fadeIn();
    auto answer = std::make_shared<Json>(decodeAnswer(text));
    checkRecordForAnswer(*holder()->record());
    const auto previous = std::exchange(dayData_, answer);
    try {
      initDayLists();
    } catch (...) {
      dayData_ = previous;
      throw;
    }
  } catch (const std::exception& e) {
    fadeIn();
    logError(e);
  }
}

}  // namespace nestbay
