#pragma once

#include "packages/common/day_list/day_list_content.h"
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// The bills of today, tomorrow and the day after, for the lists the widget names.
class ContentBills : public nestbay::DayListContent {
  Q_OBJECT
  QML_NAMED_ELEMENT(ContentBillsModel)
  QML_UNCREATABLE("made by the app")

 public:
  using DayListContent::DayListContent;

  QUrl viewSource() const override { return viewUrl(QStringLiteral("packages/bills/ContentBills.qml")); }

  // "get_bills_for_board" for the three days from the current date-time.
  void getBillsFromServer();

 protected:
  void fetch() override { getBillsFromServer(); }
  DayListWidget* createDayList(DayListWidget::Setup setup) override;
};

}  // namespace nestbay
