#include "packages/common/day_list/day_list_widget.h"

#include "common/date_time.h"
#include "common/error.h"
#include "common/log.h"
#include "common/nestbay_colors.h"
#include "common/time_source.h"
#include "packages/common/day_list/day_list_support.h"

#include <QPointer>

#include <algorithm>

namespace nestbay {

DayListWidget::DayListWidget(Setup setup, QObject* parent)
    : QObject(parent),
      record_(std::move(setup.record)),
      day_(std::move(setup.day)),
      dayData_(std::move(setup.dayData)),
      reload_(std::move(setup.reload)) {
  refreshStyle();
}

void DayListWidget::start() {
  if (started_) {
    return;
  }
  started_ = true;
  onStart();
  if (startDelayMs() > 0) {
    after(milliseconds(startDelayMs()), this, [this] { loadWidgets(); });
    return;
  }
  try {
    loadWidgets();
  } catch (const std::exception& e) {
    // A load that stops at a bad element keeps the items before it; the list is started all the same.
    logError(e);
  }
}

void DayListWidget::onStart() {
  try {
    if (hasRecords() && records().is_array()) {
      sortRecords(records());
    }
  } catch (const std::exception& e) {
    // The records load as they came; the one that cannot be sorted will not load either.
    logError(e);
  }
}

void DayListWidget::updateWidgetData(const DataWidget&) {
  if (!started_) {
    return;
  }
  refreshStyle();
  loadWidgets();
}

bool DayListWidget::canLoad() const { return dayData_->is_object() && !dayData_->empty(); }

void DayListWidget::loadWidgets() {
  if (!started_ || !canLoad()) {
    return;
  }
  // Built aside and put on screen at once; an item that has a counterpart on screen (the same
  // identity) takes its place and keeps its open state instead of opening again.
  QList<ListItem*> built;
  QList<ListItem*> unclaimed = items_;
  auto commit = [&] {
    for (ListItem* item : built) {
      item->redraw();
    }
    setItems(built);
    for (ListItem* old : unclaimed) {
      old->discard();
      old->deleteLater();
    }
  };
  try {
    readItems([&](std::unique_ptr<ListItem> item) {
      if (replacesSameIdentity()) {
        const auto loaded = std::find_if(built.begin(), built.end(),
                                         [&item](const ListItem* b) { return b->identity() == item->identity(); });
        if (loaded != built.end()) {
          (*loaded)->takeOver(*item);
          std::stable_sort(built.begin(), built.end(), [this](const ListItem* a, const ListItem* b) { return itemLess(*a, *b); });
          return;
        }
      }
      ListItem* same = counterpart(*item, built.size(), unclaimed);
      if (same) {
        same->takeOver(*item);
        built.append(same);
        unclaimed.removeOne(same);
      } else {
        item->setParent(this);
        item->appear();
        built.append(item.release());
      }
      std::stable_sort(built.begin(), built.end(), [this](const ListItem* a, const ListItem* b) { return itemLess(*a, *b); });
    });
  } catch (...) {
    commit();
    throw;
  }
  commit();
}

void DayListWidget::readItems(const std::function<void(std::unique_ptr<ListItem>)>& add) {
  const auto found = dayData_->find(recordsKey());
  const auto lists = dayData_->find("lists");
  if (found == dayData_->end() || found->is_null() || lists == dayData_->end() || lists->is_null()) {
    fail(QStringLiteral("The day data needs \"%1\" and \"lists\"").arg(QString::fromLatin1(recordsKey())));
  }
  if (!found->is_array()) {
    fail(QStringLiteral("\"%1\" must be an array").arg(QString::fromLatin1(recordsKey())));
  }
  for (const Json& element : *found) {
    if (std::unique_ptr<ListItem> item = itemFor(element)) {
      add(std::move(item));
    }
  }
}

ListItem* DayListWidget::counterpart(const ListItem& fresh, qsizetype, const QList<ListItem*>& unclaimed) const {
  const auto same = std::find_if(unclaimed.begin(), unclaimed.end(),
                                 [&fresh](const ListItem* old) { return old->identity() == fresh.identity(); });
  return same == unclaimed.end() ? nullptr : *same;
}

void DayListWidget::sortWidgets() {
  QList<ListItem*> sorted = items_;
  std::stable_sort(sorted.begin(), sorted.end(), [this](const ListItem* a, const ListItem* b) { return itemLess(*a, *b); });
  setItems(sorted);
}

void DayListWidget::setItems(QList<ListItem*> items) {
  if (items != items_) {
    items_ = std::move(items);
    Q_EMIT itemsChanged();
  }
}

QQmlListProperty<ListItem> DayListWidget::itemProperty() {
  return {this, &items_,
          [](QQmlListProperty<ListItem>* list) { return static_cast<QList<ListItem*>*>(list->data)->size(); },
          [](QQmlListProperty<ListItem>* list, qsizetype k) { return static_cast<QList<ListItem*>*>(list->data)->at(k); }};
}

QString DayListWidget::header() const { return DTime::getDateString(day_, QStringLiteral("mM-DD-YYYY")); }

QString DayListWidget::dayText() const { return DTime::getDateString(day_, QStringLiteral("YYYY-MM-DD")); }

void DayListWidget::refreshStyle() {
  const QColor text = NestbayColors::getTextColorFromBackgroundColor(record_->color);
  const QColor header = day_list::darkerShade(NestbayColors::getBackgroundColor(record_->color));
  if (text != textColor_ || header != headerColor_) {
    textColor_ = text;
    headerColor_ = header;
    Q_EMIT styleChanged();
  }
}

Json& DayListWidget::records() { return (*dayData_)[recordsKey()]; }

bool DayListWidget::hasRecords() const { return dayData_->is_object() && dayData_->contains(recordsKey()); }

void DayListWidget::callReload() const {
  if (reload_) {
    reload_();
  }
}

void DayListWidget::addItem(std::unique_ptr<ListItem> item) {
  ListItem* added = item.release();
  added->setParent(this);
  added->appear();
  added->redraw();
  QList<ListItem*> items = items_;
  items.append(added);
  setItems(items);
  sortWidgets();
}

void DayListWidget::replaceItem(ListItem* onScreen, std::unique_ptr<ListItem> newer) {
  onScreen->takeOver(*newer);
  onScreen->redraw();
  sortWidgets();
}

void DayListWidget::removeItems(const QList<ListItem*>& items) {
  QList<QPointer<ListItem>> leaving;
  for (ListItem* item : items) {
    item->hide();
    leaving.append(item);
  }
  after(milliseconds(ListItem::kAnimationMs), this, [this, leaving] {
    QList<ListItem*> left = items_;
    for (const QPointer<ListItem>& item : leaving) {
      if (item && left.removeOne(item.data())) {
        item->discard();
        item->deleteLater();
      }
    }
    setItems(left);
  });
}

void DayListWidget::processCommand(const Json& message) {
  if (!started_) {
    fail(QStringLiteral("The day list has not started"));
  }
  const auto data = message.is_object() ? message.find("data") : message.end();
  if (!message.is_object() || data == message.end() || !data->is_object()) {
    return;
  }
  const auto object = data->find("object");
  const auto action = data->find("action");
  if (object == data->end() || object->is_null() || action == data->end() || action->is_null()) {
    return;
  }
  if (*object == kindObject()) {
    processKindCommand(*data);
  }
  if (*object == "user") {
    processUserCommand(*data);
  }
  if (*action == "delete_share") {
    deleteShare(*data);
  }
}

void DayListWidget::processUserCommand(const Json& data) {
  const Json& action = data["action"];
  if (action == "name_changed") {
    const qint64 userId = json::requireInteger(data.value("userId", Json()), "userId");
    const QString name = json::requireText(data.value("name", Json()), "name");
    for (ListItem* item : QList<ListItem*>(items_)) {
      item->userNameChanged(userId, name);
    }
  } else if (action == "profile_picture_updated") {
    const qint64 userId = json::requireInteger(data.value("userId", Json()), "userId");
    const QString picture = json::requireText(data.value("picture", Json()), "picture");
    for (ListItem* item : QList<ListItem*>(items_)) {
      item->userPictureChanged(userId, picture);
    }
  }
}

void DayListWidget::deleteShare(const Json& data) {
  if (!hasRecords() || !records().is_array() || records().empty()) {
    return;
  }
  const auto listId = data.find("list_id");
  const bool comparable = listId != data.end() && listId->is_number_integer();
  Json& all = records();
  // Read every element before removing any, so a bad one leaves the day data as it was.
  std::vector<bool> remove(all.size(), false);
  for (std::size_t i = all.size(); i-- > 0;) {
    const qint64 id = listIdOf(all[i]);
    remove[i] = comparable && Json(id) == *listId;
  }
  for (std::size_t i = all.size(); i-- > 0;) {
    if (remove[i]) {
      all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  loadWidgets();
}

}  // namespace nestbay
