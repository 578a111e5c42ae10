#pragma once

#include "control_orders.h"
#include "display_service.h"
#include "record_store.h"

#include <QDate>
#include <QString>

#include <functional>

namespace nestbay::service {

// The sample household's calendar, dated around the service's today: an ordinary event, one that
// runs from yesterday evening to tomorrow morning, a holiday and a birthday. Displays fetch it with
// "get_events_for_board", answered with {"events": [the events on the lists asked for that touch
// that date or the two days after], "lists": [one entry per list asked for that the household
// has]}. "start" and "stop" may be "+N HH:MM[:SS]": today plus N days at that time.
RecordKind eventKind(const QDate& today);

// "get_events_for_board" on "calendar".
void addEventRequests(DisplayService& displays, RecordStore& events);

// event-add, event-update, event-delete. `sendToAll` pushes a frame to every display and says how
// many got it.
void addEventOrders(ControlOrders& orders, RecordStore& events, std::function<int(const QString&)> sendToAll);

}  // namespace nestbay::service
