/*
 * Draws one bill as a name, an amount and a dot coloured by payment state. All three are worked
 * out from bill_ in drawRecord, and takeOver replaces that record with a newer item's. The colour
 * also depends on the current date, so the same record can draw differently on another day.
 */
#include "packages/bills/widgets/list_item.h"

#include "common/error.h"
#include "common/time_source.h"
#include "packages/common/day_list/day_list_support.h"
#include "packages/common/text.h"

namespace nestbay {

BillListItem::BillListItem(DataBill bill, std::shared_ptr<Json> dayData, QColor backgroundColor, QColor textColor,
                           QObject* parent)
    : ListItem(kIdentityPrefix + QString::number(bill.id), std::move(dayData), backgroundColor, textColor, parent),
      bill_(std::move(bill)),
      billName_(new TextUpdater(this)),
      amount_(new TextUpdater(this)) {}

QColor BillListItem::boxColor() const { return day_list::darkerShade(backgroundColor()); }

void BillListItem::takeOver(const ListItem& newer) {
  ListItem::takeOver(newer);
  bill_ = static_cast<const BillListItem&>(newer).bill_;
}

void BillListItem::drawRecord() {
  billName_->setText(NestbayText::truncateText(bill_.name, kNameLength, true));
  amount_->setText(amountText(bill_.balanceForward));
  const QColor dot = paidStatusColor(bill_, now().date());
  if (dot != dotColor_) {
    dotColor_ = dot;
    Q_EMIT dotColorChanged();
  }
}

QColor BillListItem::paidStatusColor(const DataBill& bill, const QDate& today) {
  // Paid is settled before the due date is parsed, so a paid bill with an unreadable date raises
  // no error.
  if (bill.paidStatus == DataBill::kPaid) {
    return QColor(0x4C, 0xAF, 0x50);
  }
  const QDate due = QDate::fromString(bill.dateDue, QStringLiteral("yyyy-MM-dd"));
  if (!due.isValid()) {
    fail(QStringLiteral("A bill's due date must be YYYY-MM-DD, not \"%1\"").arg(bill.dateDue));
  }
  if (due == today) {
    return QColor(0xFF, 0xEB, 0x3B);
  }
  return due > today ? QColor(0x79, 0x55, 0x48) : QColor(0xF4, 0x43, 0x36);
}

// The sign comes from the number, after the dollar: -3.5 gives "$-3.50".
QString BillListItem::amountText(double amount) { return QStringLiteral("$") + QString::number(amount, 'f', 2); }

}  // namespace nestbay
