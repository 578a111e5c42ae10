/*
 * Builds the calendar's sample events and the rules for checking and selecting them, then ties
 * both to display requests and operator orders. eventKind returns everything as one RecordKind,
 * whose closures work on whichever RecordStore is passed to them. A request is answered straight
 * from the store; an order changes the store first and builds the command to push from what the
 * store gives back. Times are kept as local texts with a UTC copy beside each, so every comparison
 * parses them again, and normalise must have accepted a text before that is meaningful.
 */
#include "events.h"

#include "commands.h"
#include "json_fields.h"
#include "order_arguments.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace nestbay::service {

using nlohmann::ordered_json;

namespace {

// Days are offsets so that the sample stays around today whenever the service runs. Times carry
// their seconds because each is joined to a date and read back with kDateTime.
struct SampleEvent {
  std::int64_t id;
  const char* title;
  int startDay;  // from the service's today
  const char* startTime;
  int stopDay;
  const char* stopTime;
  const char* location;
  const char* description;
  int multiDay;
  int holiday;
  int birthday;
  std::int64_t year;  // a birthday's year of birth
  std::int64_t listId;
  std::int64_t userId;
};

// List 5's event is for the bills widget's household member only: the calendar does not name it.
constexpr SampleEvent sampleEvents[] = {
    {301, "Dentist", 0, "09:00:00", 0, "10:30:00", "Harbour Clinic", "Check-up", 0, 0, 0, 0, 4, 7},
    {302, "Ski weekend", -1, "18:00:00", 1, "10:00:00", "Pine Ridge", "", 1, 0, 0, 0, 4, 7},
    {303, "Harbour Day", 1, "00:00:00", 1, "23:59:59", "", "", 0, 1, 0, 0, 4, 7},
    {304, "Alexandra", 0, "00:00:00", 0, "23:59:59", "", "", 0, 0, 1, 1990, 4, 7},
    {305, "Piano lesson", 2, "16:00:00", 2, "17:00:00", "Music school", "Bring the scales book", 0, 0, 0, 0, 4, 8},
    {306, "Team lunch", 0, "12:00:00", 0, "13:00:00", "Office", "", 0, 0, 0, 0, 5, 8},
};

struct SampleEventList {
  std::int64_t id;
  std::int64_t owner;
  const char* name;
  const char* picture;
};

// The ids have to cover every listId in sampleEvents: events and lists are filtered separately, so
// an event on an id missing here would be answered without its list entry.
constexpr SampleEventList sampleEventLists[] = {
    {4, 7, "Morgan", "morgan.webp"},
    {5, 8, "Alex", "alex.png"},
};

const QString kDateTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Takes the text as local time. A text that does not fit gives an invalid QDateTime rather than an
// exception, so callers handling operator input must test isValid().
QDateTime readDateTime(const std::string& text) {
  return QDateTime::fromString(QString::fromStdString(text), kDateTime);
}

ordered_json eventCommand(const char* action, ordered_json data) {
  return itemCommand("event", "event", action, std::move(data));
}

}  // namespace

// The dates are worked out once, from the `today` passed in. With 2026-03-10, the ski weekend (-1
// to 1) runs from "2026-03-09 18:00:00" to "2026-03-11 10:00:00".
RecordKind eventKind(const QDate& today) {
  RecordKind kind;
  kind.noun = "event";
  kind.aNoun = "an event";
  for (const SampleEvent& e : sampleEvents) {
    const std::string start = dateText(today, e.startDay) + " " + e.startTime;
    const std::string stop = dateText(today, e.stopDay) + " " + e.stopTime;
    // The UTC copies depend on the machine's time zone: at UTC+1 the dentist's "09:00:00" start
    // becomes "08:00:00". A holiday or a birthday counts as all day.
    ordered_json event{{"id", e.id},
                       {"title", e.title},
                       {"description", e.description},
                       {"location", e.location},
                       {"start", start},
                       {"stop", stop},
                       {"utc_start", readDateTime(start).toUTC().toString(kDateTime).toStdString()},
                       {"utc_stop", readDateTime(stop).toUTC().toString(kDateTime).toStdString()},
                       {"is_all_day", e.holiday || e.birthday ? 1 : 0},
                       {"is_multi_day", e.multiDay},
                       {"is_holiday", e.holiday},
                       {"is_birthday", e.birthday},
                       {"is_private", 0},
                       {"is_recur", 0},
                       {"recur_id", 0},
                       {"category", 0},
                       {"reminder", 0},
                       {"list_id", e.listId},
                       {"user_id", e.userId},
                       {"last_updated_user_id", e.userId},
                       {"is_deleted", 0}};
    // Only birthdays carry these keys. The year is the year of birth while month and day come from
    // the event's own date: on 2026-03-10, Alexandra gets 1990, 3, 10 and "1990-03-10".
    if (e.birthday) {
      const QDate day = today.addDays(e.startDay);
      event["year"] = e.year;
      event["month"] = day.month();
      event["day"] = day.day();
      event["birthday"] =
          QDate(int(e.year), day.month(), day.day()).toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    }
    kind.records.push_back(event);
  }
  for (const SampleEventList& l : sampleEventLists) {
    kind.lists.push_back(
        ordered_json{{"list", {{"id", l.id}, {"user_id", l.owner}, {"name", std::string(l.name) + "'s calendar"}}},
                     {"user", {{"id", l.owner}, {"name", l.name}, {"profile_image", l.picture}}}});
  }
  // Title, start and stop have no default, so an event lacking one of them is refused by
  // normalise.
  kind.defaults =
      ordered_json{{"description", ""}, {"location", ""}, {"is_multi_day", 0}, {"is_holiday", 0}, {"is_birthday", 0},
                   {"is_recur", 0},     {"recur_id", 0},  {"list_id", 4},      {"user_id", 7}};
  // Checks the event and rewrites it in place, throwing FieldError at the first problem. The event
  // may already be partly rewritten by then.
  kind.normalise = [](const RecordStore& store, ordered_json& event) {
    integerField(event, "id");
    textField(event, "title");
    // The sign is required, so today is "+0 09:00" and "2 09:00" is not taken as relative. The
    // pattern checks digits only, not whether the time exists.
    static const QRegularExpression relative(QStringLiteral("^([+-]\\d{1,3}) (\\d{2}:\\d{2}(?::\\d{2})?)$"));
    for (const char* key : {"start", "stop"}) {
      std::string text = textField(event, key);
      const QRegularExpressionMatch m = relative.match(QString::fromStdString(text));
      if (m.hasMatch()) {
        QString time = m.captured(2);
        if (time.size() == 5)
          time += QStringLiteral(":00");
        // Stores the absolute form, so no relative text stays in the record. With today at
        // 2026-03-10, "+2 16:00" becomes "2026-03-12 16:00:00".
        text = event[key] = store.dateText(m.captured(1).toInt()) + " " + time.toStdString();
      }
      // Catches malformed absolute texts as well as relative ones with an impossible time, such as
      // "+1 25:00".
      if (!readDateTime(text).isValid())
        throw FieldError(std::string("\"") + key + "\" must be YYYY-MM-DD HH:MM:SS or +N HH:MM, got \"" + text + "\"");
      // Recomputed on every pass, replacing any value supplied, so the UTC copy cannot drift from
      // a changed start or stop.
      event[std::string("utc_") + key] = readDateTime(text).toUTC().toString(kDateTime).toStdString();
    }
    // Reads from the event again because the loop may have replaced relative texts. An equal start
    // and stop is accepted.
    if (readDateTime(event.at("stop").get<std::string>()) < readDateTime(event.at("start").get<std::string>()))
      throw FieldError("\"stop\" comes before \"start\"");
    // These keys may be absent, but when present must be integers; the answer below reads list_id
    // as one without checking it again.
    for (const char* key : {"list_id", "user_id", "recur_id", "year"})
      if (event.contains(key))
        integerField(event, key);
  };
  kind.answer = [](const RecordStore& store, const ordered_json& request) {
    const QDate from = requestedDay(request);
    // The widget's settings travel as their JSON text.
    const ordered_json settings = nestedObject(request, "lists");
    // `asked` points into `settings`, which therefore has to stay a named local for as long as the
    // filters run.
    const ordered_json& asked = arrayField(settings, "lists");

    // Three days from midnight, with the end left out. For 2026-03-10 the window ends at
    // 2026-03-13 00:00: an event starting exactly then is left out, while one that began earlier
    // and stops on or after 2026-03-10 00:00 is kept.
    const QDateTime windowStart(from, QTime(0, 0));
    const QDateTime windowEnd(from.addDays(3), QTime(0, 0));
    ordered_json events = ordered_json::array();
    for (const auto& event : store.all()) {
      const QDateTime start = readDateTime(event.at("start").get<std::string>());
      const QDateTime stop = readDateTime(event.at("stop").get<std::string>());
      if (names(asked, event.at("list_id").get<std::int64_t>()) && start < windowEnd && stop >= windowStart)
        events.push_back(event);
    }
    // Starts as an array so that no match is sent as [] and not as null.
    ordered_json lists = ordered_json::array();
    for (const auto& entry : store.lists())
      if (names(asked, entry.at("list").at("id").get<std::int64_t>()))
        lists.push_back(entry);
    return ordered_json{{"events", events}, {"lists", lists}};
  };
  return kind;
}

// The handler keeps a reference to `events`, so the store must outlive its use by `displays`.
void addEventRequests(DisplayService& displays, RecordStore& events) {
  displays.addRequestHandler("calendar", "get_events_for_board",
                             [&events](const Request& request) { return events.answer(request.inner); });
}

void addEventOrders(ControlOrders& orders, RecordStore& events, SendToAll sendToAll) {
  addChangeOrder(orders, QStringLiteral("event-add"), QStringLiteral("JSON"),
                 QStringLiteral("add an event (start/stop YYYY-MM-DD HH:MM:SS or +N HH:MM) and push \"add\""),
                 sendToAll,
                 [&events](OrderArguments& args) { return eventCommand("add", events.add(args.object("the event"))); });
  addChangeOrder(
      orders, QStringLiteral("event-update"), QStringLiteral("JSON"),
      QStringLiteral("change the keys given of the event named by \"id\" and push \"update\""), sendToAll,
      [&events](OrderArguments& args) { return eventCommand("update", events.update(args.object("the update"))); });
  addChangeOrder(orders, QStringLiteral("event-delete"), QStringLiteral("ID"),
                 QStringLiteral("delete an event and push \"delete\" (\"delete_birthday\" for a birthday)"), sendToAll,
                 [&events](OrderArguments& args) {
                   const std::int64_t id = args.number("an event id");
                   args.end();
                   // The removed record is kept because its flags decide which action is pushed,
                   // and the store can no longer be asked for them.
                   const ordered_json removed = events.remove(id);
                   // Comparing JSON values avoids a type error when the key holds something other
                   // than an integer; a boolean true does not count as 1 here.
                   const bool birthday = removed.value("is_birthday", ordered_json(0)) == ordered_json(1);
                   ordered_json data{{"id", id},
                                     {"is_birthday", birthday ? 1 : 0},
                                     {"is_recur", removed.value("is_recur", ordered_json(0))},
                                     {"recur_id", removed.value("recur_id", ordered_json(0))}};
                   // Deleting sample event 304 sends "delete_birthday" with is_birthday 1;
                   // deleting 301 sends "delete" with 0.
                   return eventCommand(birthday ? "delete_birthday" : "delete", data);
                 });
}

}  // namespace nestbay::service
