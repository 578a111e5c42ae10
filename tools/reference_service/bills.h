#pragma once

#include "control_orders.h"
#include "display_service.h"
#include "record_store.h"

#include <QDate>
#include <QString>

#include <functional>

namespace nestbay::service {

// The sample household's bills, dated around the service's today, and the people whose lists
// they are on. Displays fetch them with "get_bills_for_board", answered with {"bills": [the bills
// due on that date and the two days after, on the lists asked for], "lists": [one entry per list
// asked for that the household has]}. A "date_due" of "+N" is today plus N days.
RecordKind billKind(const QDate& today);

// "get_bills_for_board" on "bill".
void addBillRequests(DisplayService& displays, RecordStore& bills);

// bill-add, bill-update, bill-delete, bill-delete-series, user-name, user-picture, bill-share-end.
// `sendToAll` pushes a frame to every display and says how many got it.
void addBillOrders(ControlOrders& orders, RecordStore& bills, std::function<int(const QString&)> sendToAll);

}  // namespace nestbay::service
