#pragma once

#include "packages/bills/data_bill.h"
#include "packages/bills/widgets/list_item.h"
#include "packages/common/day_list/day_list_widget.h"
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// One day of bills: the bills due that day, by name. Pushed "add", "update", "delete" and
// "delete_series" change the shared day data and this day's items; the three lists of a content
// take each command in day order, so a bill moved to another day leaves one list and joins the next.
class BillsDayListWidget : public nestbay::RecordDayListWidget {
  Q_OBJECT
  QML_NAMED_ELEMENT(BillsDayListModel)
  QML_UNCREATABLE("made by the app")

 public:
  using RecordDayListWidget::RecordDayListWidget;

  // Sorts the bills by name (UTF-16 units); every bill's "name" must be a text.
  static void sortBillsList(Json& bills);

 protected:
  const char* recordsKey() const override { return "bills"; }
  const char* kindObject() const override { return "bill"; }
  void sortRecords(Json& records) const override { sortBillsList(records); }
  std::unique_ptr<ListItem> itemFor(const Json& element) override;
  bool itemLess(const ListItem& a, const ListItem& b) const override;
  qint64 listIdOf(const Json& element) const override { return DataBill(element).listId; }
  void processKindCommand(const Json& data) override;

 private:
  bool isOfThisDay(const DataBill& bill) const { return bill.dateDue == dayText(); }
  std::unique_ptr<BillListItem> makeItem(DataBill bill);
  BillListItem* findItem(qint64 id) const;
  // Replaces the stored bills of its id by it; false when none is stored.
  bool storeBill(const Json& data);
  void addBill(const Json& data);
  void updateBill(const Json& data);
  void deleteBill(const Json& data);
  void deleteSeries(const Json& data);
};

}  // namespace nestbay
