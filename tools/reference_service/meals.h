#pragma once

#include "control_orders.h"
#include "display_service.h"
#include "record_store.h"

#include <QDate>
#include <QString>

#include <functional>

namespace nestbay::service {

// The sample household's meal plan, dated around the service's today: two meal lists (type 2)
// and a list of another kind (type 1), each with its owner. Displays fetch it with
// "get_meals_for_board", answered with one entry per list asked for that the household has, in the
// order asked: {"list": {...}, "user": {...}, "meals": [its meals dated on that date and the two
// days after]}. A "date" of "+N" is today plus N days.
RecordKind mealKind(const QDate& today);

// "get_meals_for_board" on "meal".
void addMealRequests(DisplayService& displays, RecordStore& meals);

// meal-add, meal-update, meal-delete. `sendToAll` pushes a frame to every display and says how
// many got it.
void addMealOrders(ControlOrders& orders, RecordStore& meals, std::function<int(const QString&)> sendToAll);

}  // namespace nestbay::service
