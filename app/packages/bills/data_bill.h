#pragma once

#include "common/json.h"

#include <QString>

namespace nestbay {

// One bill as the service sends it. The service's other members (amounts due and paid, memo,
// dates, categories, flags) are checked for their type and not kept.
struct DataBill {
  qint64 id = 0;
  QString name;
  QString dateDue;  // "YYYY-MM-DD"; today when the record is made
  double balanceForward = 0;
  qint64 paidStatus = 0;  // 3: paid
  QString payments = QStringLiteral("[]");  // "[]": the bill has no payments
  qint64 listId = 0;
  qint64 recurId = 0;  // its series
  qint64 userId = 0;

  static constexpr qint64 kPaid = 3;

  DataBill();
  explicit DataBill(const Json& object);

  // Visits the object's keys in their order; the first value of the wrong type (null included)
  // raises an error, the keys before it staying applied. Keys outside the record are ignored.
  void loadData(const Json& object);
};

}  // namespace nestbay
