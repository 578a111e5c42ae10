/*
 * Turns a bill's JSON object into a record: the defaults come first, then one pass over the keys
 * overwrites the fields present, so an absent key keeps the earlier value.
 */
#include "packages/bills/data_bill.h"

#include "common/date_time.h"
#include "common/error.h"
#include "common/time_source.h"

#include <cmath>
#include <string_view>

namespace nestbay {

DataBill::DataBill() : dateDue(DTime::getDateString(now(), QStringLiteral("YYYY-MM-DD"))) {}

// The defaults must be in place before loading: a bill without "date_due" counts as due today.
DataBill::DataBill(const Json& object) : DataBill() { loadData(object); }

void DataBill::loadData(const Json& object) {
  if (!object.is_object()) {
    fail(QStringLiteral("A bill must be a JSON object, not %1").arg(QString::fromLatin1(object.type_name())));
  }
  for (const auto& [key, value] : object.items()) {
    const std::string_view k = key;
    if (k == "id") {
      id = json::requireInteger(value, k);
    } else if (k == "paid_status") {
      paidStatus = json::requireInteger(value, k);
    } else if (k == "list_id") {
      listId = json::requireInteger(value, k);
    } else if (k == "recur_id") {
      recurId = json::requireInteger(value, k);
    } else if (k == "user_id") {
      userId = json::requireInteger(value, k);
    } else if (k == "category_id" || k == "payee_id" || k == "last_updated_user_id") {
      // The value is dropped, but a wrong type here still raises an error.
      json::requireInteger(value, k);
    } else if (k == "name") {
      name = json::requireText(value, k);
    } else if (k == "date_due") {
      dateDue = json::requireText(value, k);
    } else if (k == "payments") {
      payments = json::requireText(value, k);
    } else if (k == "memo" || k == "last_updated" || k == "recur_message" || k == "range_message" ||
               k == "created_on" || k == "amount_due" || k == "amount_paid") {
      json::requireText(value, k);
    } else if (k == "balance_forward") {
      // Reset first, so loading again with an unreadable amount gives 0 rather than the earlier
      // balance: " 12.50 " becomes 12.5, while "12,50" fails to parse and "inf" parses but is not
      // finite.
      balanceForward = 0;
      bool ok = false;
      const double number = json::requireText(value, k).trimmed().toDouble(&ok);
      // Only a finite decimal number is an amount; anything else shows as none.
      if (ok && std::isfinite(number)) {
        balanceForward = number;
      }
    }
  }
}

}  // namespace nestbay
