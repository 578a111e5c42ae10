/*
 * Supplies what is particular to bills in the shared day-list content: fetch() leads to
 * getBillsFromServer(), and createDayList() gives the base a widget that understands bill records.
 */
#include "packages/bills/content_bills.h"

#include "common/globals.h"
#include "packages/bills/widgets/day_list.h"

namespace nestbay {

void ContentBills::getBillsFromServer() {
  Json data = Json::object();
  data["action"] = "get_bills_for_board";
  data["object"] = "bill";
  addDate(data);
  data["lists"] = holder()->record()->data.toStdString();  // the widget's settings, as their text
  data["user_id"] = displayData().userId;
  request(QStringLiteral("bill"), data);
}

DayListWidget* ContentBills::createDayList(DayListWidget::Setup setup) {
  return new BillsDayListWidget(std::move(setup), this);
}

}  // namespace nestbay
