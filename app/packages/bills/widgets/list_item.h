#pragma once

#include "packages/bills/data_bill.h"
#include "packages/common/day_list/list_item.h"
#include "packages/common/text_updater.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// A bill on screen: its list owner's picture and name, the payment dot, the bill's name cut to
// ten characters and the balance carried forward.
class BillListItem : public nestbay::ListItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(BillListItemModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(QColor boxColor READ boxColor NOTIFY colorsChanged)
  Q_PROPERTY(QColor dotColor READ dotColor NOTIFY dotColorChanged)
  Q_PROPERTY(nestbay::TextUpdater* billName READ billName CONSTANT)
  Q_PROPERTY(nestbay::TextUpdater* amount READ amount CONSTANT)

 public:
  static inline const QString kIdentityPrefix = QStringLiteral("vkBillsDayListBillId");
  static constexpr int kNameLength = 10;

  BillListItem(DataBill bill, std::shared_ptr<Json> dayData, QColor backgroundColor, QColor textColor,
               QObject* parent = nullptr);

  const DataBill& bill() const { return bill_; }
  QColor boxColor() const;
  QColor dotColor() const { return dotColor_; }
  TextUpdater* billName() const { return billName_; }
  TextUpdater* amount() const { return amount_; }

  void takeOver(const ListItem& newer) override;
  qint64 recordUserId() const override { return bill_.userId; }
  qint64 recordListId() const override { return bill_.listId; }

  // Green when paid; otherwise by the due date against today: yellow today, brown later, red past.
  // An unreadable due date is an error.
  static QColor paidStatusColor(const DataBill& bill, const QDate& today);
  // "$" and the amount with two decimals, "-" in front when negative.
  static QString amountText(double amount);

 Q_SIGNALS:
  void dotColorChanged();

 protected:
  void drawRecord() override;

 private:
  DataBill bill_;
  TextUpdater* billName_;
  TextUpdater* amount_;
  QColor dotColor_;
};

}  // namespace nestbay
