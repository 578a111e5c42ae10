/*
 * Asks the service for the calendar's events and passes pushed event commands on. A command either
 * refreshes the whole widget through updateWidgetData or is offered to the day lists in order, and
 * the first list that is missing or throws ends the round.
 */
#include "packages/calendar/content_calendar.h"

#include "common/log.h"
#include "packages/calendar/widgets/day_list.h"

namespace nestbay {

void ContentCalendar::getEventsFromServer() {
  Json data = Json::object();
  data["action"] = "get_events_for_board";
  data["object"] = "calendar";
  addDate(data);
  data["lists"] = holder()->record()->data.toStdString();  // the widget's settings, as their text
  request(QStringLiteral("calendar"), data);
}

DayListWidget* ContentCalendar::createDayList(DayListWidget::Setup setup) {
  return new CalendarsDayListWidget(std::move(setup), this);
}

void ContentCalendar::applyCommand(const Json& message) {
  if (!message.is_object() || message.value("action", Json()) != "event") {
    return;
  }
  const auto data = message.find("data");
  if (data != message.end() && data->is_object()) {
    const Json recur = data->value("is_recur", Json());
    // Only a JSON number equal to 1 counts here, 1 or 1.0; a true or the text "1" goes on to the
    // day lists.
    if (recur.is_number() && recur.get<double>() == 1.0) {
      updateWidgetData(*holder()->record()).detach();
      return;
    }
  }
  for (int k = 0; k < kDays; ++k) {
    if (!dayList(k)) {
      log(QStringLiteral("The day list has not started"));
      return;
    }
    try {
      dayList(k)->processCommand(message);
    } catch (const std::exception& e) {
      // The later lists do not see a command an earlier one could not take.
      log(QString::fromUtf8(e.what()));
      return;
    }
  }
}

}  // namespace nestbay
