/*
 * Picks the view for a tile's body from a table keyed by the record's type, then passes later
 * records and commands to it. The constructor fills the holder, and setUp builds the view from it;
 * until then both records and commands are dropped. A record the view fails to take is passed over
 * silently, while a standard exception from a command is logged.
 */
#include "common/main_widget/board_widget/widget_content.h"

#include "common/log.h"
#include "packages/bills/content_bills.h"
#include "packages/calendar/content_calendar.h"
#include "packages/jokes/content_jokes.h"
#include "packages/meals/content_meals.h"
#include "packages/weather/content_weather.h"
#include "packages/whiteboards/content_whiteboard.h"

#include <utility>
#include <vector>

namespace nestbay {

WidgetContent::WidgetContent(std::shared_ptr<DataWidget> record, QObject* parent)
    : QObject(parent), record_(std::move(record)) {
  holder_.setRecord(record_);
}

void WidgetContent::setUp() {
  if (view_) {
    return;
  }
  // The type is read only at this point: a later record with another type keeps the view made
  // here.
  view_ = getWidget(&holder_, this);
  Q_EMIT viewChanged();
}

namespace {

using MakeView = ContentView* (*)(RecordHolder*, QObject*);

// Gives the differing constructors one common function type, so the table can hold them side by
// side.
template <class View>
[[maybe_unused]] ContentView* make(RecordHolder* holder, QObject* parent) {
  return new View(holder, parent);
}

// Widget type -> its content view; one row per kind of content. Any other type, in any other
// case, shows the placeholder.
const std::vector<std::pair<const char*, MakeView>> kViews = {
    {"bill", make<ContentBills>},  {"calendar", make<ContentCalendar>}, {"jokes", make<ContentJokes>},
    {"meals", make<ContentMeals>}, {"weather", make<ContentWeather>},   {"whiteboard", make<ContentWhiteboard>},
};

MakeView viewFor(const QString& type) {
  for (const auto& [name, makeView] : kViews) {
    // Case matters: "weather" finds its row, while "Weather" matches none, returns null and ends
    // as the placeholder.
    if (type == QLatin1String(name)) {
      return makeView;
    }
  }
  return nullptr;
}

}  // namespace

ContentView* WidgetContent::getWidget(RecordHolder* holder, QObject* parent) {
  const MakeView makeView = viewFor(holder->record()->type);
  return makeView ? makeView(holder, parent) : new PlaceholderContent(holder, parent);
}

QStringList WidgetContent::types() {
  QStringList names;
  for (const auto& row : kViews) {
    names << QLatin1String(row.first);
  }
  return names;
}

void WidgetContent::updateContentData(const DataWidget& record) {
  try {
    if (view_) {
      view_->updateData(record);
    }
  } catch (...) {
    // A view that cannot take the record loads its data itself when it is drawn.
  }
}

void WidgetContent::commandReceived(const Json& command) {
  if (!view_) {
    return;
  }
  // The error PlaceholderContent raises for each command ends here as a log line.
  try {
    view_->processCommand(command);
  } catch (const std::exception& e) {
    log(QString::fromUtf8(e.what()));
  }
}

}  // namespace nestbay
