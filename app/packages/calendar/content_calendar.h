#pragma once

#include "packages/common/day_list/day_list_content.h"
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// The household's events of today, tomorrow and the day after, for the lists the widget names.
// It takes only commands whose top-level "action" is "event"; each one fetches the days again.
class ContentCalendar : public nestbay::DayListContent {
  Q_OBJECT
  QML_NAMED_ELEMENT(ContentCalendarModel)
  QML_UNCREATABLE("made by the app")

 public:
  using DayListContent::DayListContent;

  QUrl viewSource() const override { return viewUrl(QStringLiteral("packages/calendar/ContentCalendar.qml")); }

  // "get_events_for_board" for the three days from the current date-time.
  void getEventsFromServer();

  // A change to a series fades the content and fetches once; any other event command goes to the
  // three day lists, each of which fetches (three fetches, no fade).
  void applyCommand(const Json& message) override;

 protected:
  void fetch() override { getEventsFromServer(); }
  DayListWidget* createDayList(DayListWidget::Setup setup) override;
  // A calendar day runs from the date's first moment: local midnight, or the first valid time on a
  // day whose midnight the clocks skip.
  QDateTime listDay(const QDateTime& dateTime) const override { return dateTime.date().startOfDay(); }
};

}  // namespace nestbay
