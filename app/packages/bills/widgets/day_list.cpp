#include "packages/bills/widgets/day_list.h"

#include "common/error.h"
#include "common/log.h"
#include "common/nestbay_colors.h"
#include "packages/common/day_list/day_list_support.h"

#include <algorithm>

namespace nestbay {

void BillsDayListWidget::sortBillsList(Json& bills) {
  for (const Json& bill : bills) {
    json::requireText(bill.is_object() ? bill.value("name", Json()) : Json(), "name");
  }
  std::stable_sort(bills.begin(), bills.end(), [](const Json& a, const Json& b) {
    return day_list::utf16Less(json::toQString(a["name"]), json::toQString(b["name"]));
  });
}

std::unique_ptr<ListItem> BillsDayListWidget::itemFor(const Json& element) {
  DataBill bill(element);
  if (!isOfThisDay(bill)) {
    return nullptr;
  }
  return makeItem(std::move(bill));
}

std::unique_ptr<BillListItem> BillsDayListWidget::makeItem(DataBill bill) {
  const QString color = widgetRecord().color;
  return std::make_unique<BillListItem>(std::move(bill), sharedDayData(), NestbayColors::getBackgroundColor(color),
                                        NestbayColors::getTextColorFromBackgroundColor(color));
}

bool BillsDayListWidget::itemLess(const ListItem& a, const ListItem& b) const {
  return day_list::utf16Less(static_cast<const BillListItem&>(a).bill().name,
                             static_cast<const BillListItem&>(b).bill().name);
}

BillListItem* BillsDayListWidget::findItem(qint64 id) const {
  for (ListItem* item : items()) {
    auto* bill = static_cast<BillListItem*>(item);
    if (bill->bill().id == id) {
      return bill;
    }
  }
  return nullptr;
}

void BillsDayListWidget::processKindCommand(const Json& data) {
  const Json& action = data["action"];
  if (action == "add") {
    // A bill of a series may bring others with it: fetch the days again instead.
    const auto recur = data.find("recur_id");
    if (recur == data.end() || !recur->is_number()) {
      fail(QStringLiteral("An added bill needs a number \"recur_id\""));
    }
    if (recur->get<double>() > 0) {
      callReload();
      return;
    }
  }
  // What goes wrong inside an action stays in this list: the next day's list still takes it.
  try {
    if (action == "add") {
      addBill(data);
    } else if (action == "update") {
      updateBill(data);
    } else if (action == "delete") {
      deleteBill(data);
    } else if (action == "delete_series") {
      deleteSeries(data);
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("A bill command failed in the list of %1: %2").arg(dayText(), QString::fromUtf8(e.what())));
  }
}

bool BillsDayListWidget::storeBill(const Json& data) {
  bool stored = false;
  for (Json& element : records()) {
    if (element.is_object() && element.value("id", Json()) == data.value("id", Json())) {
      element = data;
      stored = true;
    }
  }
  return stored;
}

void BillsDayListWidget::addBill(const Json& data) {
  DataBill bill(data);
  // A bill of a list this widget does not name (another member's) is not shown here.
  if (!isOfThisDay(bill) || !namesList(bill.listId)) {
    return;
  }
  if (!dayData().contains("lists")) {
    fail(QStringLiteral("No bills are loaded yet"));
  }
  if (findItem(bill.id)) {
    updateBill(data);
    return;
  }
  // Once in the day data, whichever day list takes it first.
  if (!storeBill(data)) {
    records().push_back(data);
  }
  addItem(makeItem(std::move(bill)));
}

void BillsDayListWidget::updateBill(const Json& data) {
  if (!hasRecords()) {
    return;
  }
  // Read before anything changes, so a bill that cannot be read leaves the day as it was.
  DataBill bill(data);
  const bool shownHere = isOfThisDay(bill) && namesList(bill.listId);
  storeBill(data);
  if (BillListItem* item = findItem(bill.id)) {
    if (shownHere) {
      replaceItem(item, makeItem(std::move(bill)));
    } else {
      // Moved to another day: only the item leaves; the day data keeps the bill for that day.
      removeItems({item});
    }
    return;
  }
  if (shownHere) {
    addBill(data);
  }
}

void BillsDayListWidget::deleteBill(const Json& data) {
  if (!hasRecords()) {
    return;
  }
  const Json id = data.value("id", Json());
  Json& bills = records();
  bills.erase(
      std::remove_if(bills.begin(), bills.end(),
                     [&id](const Json& element) { return element.is_object() && element.value("id", Json()) == id; }),
      bills.end());
  QList<ListItem*> leaving;
  for (ListItem* item : items()) {
    if (id.is_number_integer() && Json(static_cast<BillListItem*>(item)->bill().id) == id) {
      leaving.append(item);
    }
  }
  removeItems(leaving);
}

void BillsDayListWidget::deleteSeries(const Json& data) {
  if (!hasRecords()) {
    return;
  }
  const qint64 series = json::requireInteger(data.value("recur_id", Json()), "recur_id");
  // Only the JSON value true: 1, "1" and "true" keep the bills that have payments.
  const bool includePayments = data.value("include_payments", Json()) == Json(true);
  Json& bills = records();
  for (std::size_t i = bills.size(); i-- > 0;) {
    const Json& element = bills[i];
    if (element.is_object() && element.value("recur_id", Json()) == Json(series) &&
        (includePayments || element.value("payments", Json()) == "[]")) {
      bills.erase(bills.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  QList<ListItem*> leaving;
  for (ListItem* item : items()) {
    const DataBill& bill = static_cast<BillListItem*>(item)->bill();
    if (bill.recurId == series && (includePayments || bill.payments == QStringLiteral("[]"))) {
      leaving.append(item);
    }
  }
  removeItems(leaving);
}

}  // namespace nestbay
