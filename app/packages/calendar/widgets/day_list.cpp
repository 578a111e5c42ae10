#include "packages/calendar/widgets/day_list.h"

#include "common/error.h"
#include "common/nestbay_colors.h"
#include "packages/common/day_list/day_list_support.h"

#include <algorithm>

namespace nestbay {

namespace {

// Holidays, then birthdays, then everything else.
int group(const DataEvent& event) {
  if (event.isHoliday) {
    return 0;
  }
  return event.isBirthday ? 1 : 2;
}

}  // namespace

void CalendarsDayListWidget::sortEventsList(Json& events) {
  for (const Json& event : events) {
    json::requireText(event.is_object() ? event.value("title", Json()) : Json(), "title");
  }
  std::stable_sort(events.begin(), events.end(), [](const Json& a, const Json& b) {
    return day_list::utf16Less(json::toQString(a["title"]), json::toQString(b["title"]));
  });
}

bool CalendarsDayListWidget::belongsToDay(const DataEvent& event, const QDateTime& day) {
  const QDateTime end = day.addSecs(24 * 3600);
  const QDateTime& s = event.start;
  const QDateTime& t = event.stop;
  if (!event.isMultiDay) {
    return s >= day && t < end;
  }
  const bool spansTheDay = s < day && t > end;
  const bool endsDuringIt = s < day && t > day && t < end;
  const bool startsDuringIt = s > day && s < end && t > end;
  return spansTheDay || endsDuringIt || startsDuringIt;
}

std::unique_ptr<ListItem> CalendarsDayListWidget::itemFor(const Json& element) {
  DataEvent event(element);
  if (!belongsToDay(event, day())) {
    return nullptr;
  }
  const QString color = widgetRecord().color;
  return std::make_unique<EventListItem>(std::move(event), sharedDayData(), NestbayColors::getBackgroundColor(color),
                                         NestbayColors::getTextColorFromBackgroundColor(color));
}

int CalendarsDayListWidget::formOf(const ListItem& item) const {
  return static_cast<int>(static_cast<const EventListItem&>(item).form());
}

bool CalendarsDayListWidget::itemLess(const ListItem& a, const ListItem& b) const {
  return group(static_cast<const EventListItem&>(a).event()) < group(static_cast<const EventListItem&>(b).event());
}

void CalendarsDayListWidget::processKindCommand(const Json& data) {
  const Json& action = data["action"];
  if (action == "add" && !json::isOne(data.value("is_birthday", Json()))) {
    // Only a series is told apart here, and a non-birthday "add" must say whether it is one.
    const auto recur = data.find("recur_id");
    if (recur == data.end() || !recur->is_number()) {
      fail(QStringLiteral("An added event needs a number \"recur_id\""));
    }
  }
  // An event of a list this widget does not show (another member's) is not fetched for.
  const auto listId = data.find("list_id");
  if (listId != data.end() && listId->is_number_integer() && !namesList(listId->get<qint64>())) {
    return;
  }
  // Every event change, whatever its kind, brings the days anew from the service.
  if (action == "add" || action == "update" || action == "update_series" || action == "delete" ||
      action == "delete_series" || action == "delete_birthday") {
    callReload();
  }
}

}  // namespace nestbay
