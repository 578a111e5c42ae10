#pragma once

#include "packages/calendar/data_event.h"
#include "packages/calendar/widgets/list_item.h"
#include "packages/common/day_list/day_list_widget.h"
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// One day of the calendar: the events that touch that day, holidays first, then birthdays, then
// the rest, each group by title. Pushed event commands change nothing here directly: each one
// about a list the widget names asks the content to fetch the days again.
class CalendarsDayListWidget : public nestbay::RecordDayListWidget {
  Q_OBJECT
  QML_NAMED_ELEMENT(CalendarsDayListModel)
  QML_UNCREATABLE("made by the app")

 public:
  using RecordDayListWidget::RecordDayListWidget;

  // Sorts the events by title (UTF-16 units); every event's "title" must be a text.
  static void sortEventsList(Json& events);
  // Whether an event is shown on the day that starts at local midnight `day` and lasts exactly
  // 24 hours. An event without the multi-day flag must lie inside the day; a multi-day event must
  // reach over its start or its end (one that starts right at midnight, or stays inside, does not).
  static bool belongsToDay(const DataEvent& event, const QDateTime& day);

 protected:
  const char* recordsKey() const override { return "events"; }
  const char* kindObject() const override { return "event"; }
  void sortRecords(Json& records) const override { sortEventsList(records); }
  std::unique_ptr<ListItem> itemFor(const Json& element) override;
  bool itemLess(const ListItem& a, const ListItem& b) const override;
  bool replacesSameIdentity() const override { return true; }
  int formOf(const ListItem& item) const override;
  qint64 listIdOf(const Json& element) const override { return DataEvent(element).listId; }
  void processKindCommand(const Json& data) override;
};

}  // namespace nestbay
