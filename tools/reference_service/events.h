#pragma once

#include "control_orders.h"
#include "display_service.h"

#include <QDate>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace nestbay::service {

// The sample household's calendar, dated around the service's today: an ordinary event, one that
// runs from yesterday evening to tomorrow morning, a holiday and a birthday. Displays fetch it with
// "get_events_for_board"; the operator changes it with orders that push event commands.
class Events {
public:
  explicit Events(const QDate& today);

  // {"events": [the events on the lists asked for that touch that date or the two days after],
  //  "lists": [one entry per list asked for that the household has]}. Throws FieldError for a
  // request of the wrong shape.
  nlohmann::ordered_json answer(const nlohmann::ordered_json& request) const;

  // Each change returns the event as the pushed command carries it; throws FieldError, changing
  // nothing, for an event it cannot take. "start" and "stop" may be "+N HH:MM[:SS]": today plus N
  // days at that time.
  nlohmann::ordered_json add(nlohmann::ordered_json event);
  nlohmann::ordered_json update(const nlohmann::ordered_json& changes);
  // Returns the removed event.
  nlohmann::ordered_json remove(std::int64_t id);

  const nlohmann::ordered_json& all() const { return m_events; }

private:
  std::string dateText(int daysFromToday) const;
  void normalise(nlohmann::ordered_json& event) const;
  nlohmann::ordered_json* find(std::int64_t id);

  QDate m_today;
  nlohmann::ordered_json m_events = nlohmann::ordered_json::array();
  nlohmann::ordered_json m_lists = nlohmann::ordered_json::array();
};

// "get_events_for_board" on "calendar".
void addEventRequests(DisplayService& displays, Events& events);

// event-add, event-update, event-delete. `sendToAll` pushes a frame to every display and says how
// many got it.
void addEventOrders(ControlOrders& orders, Events& events, std::function<int(const QString&)> sendToAll);

}  // namespace nestbay::service
