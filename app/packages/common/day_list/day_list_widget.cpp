/*
 * Keeps one day's items as the sorted rows of a Qt list model, read from day data it shares with
 * its owner. A load has the kind read fresh items, matches them with those on screen, and hands
 * the wanted order to applyItems, which turns the difference into single row changes. Nothing
 * loads before start(). Pushed commands enter through processCommand, which passes them on by
 * object and action. RecordDayListWidget does the reading for kinds whose day data holds an array
 * of records beside "lists".
 */
#include "packages/common/day_list/day_list_widget.h"

#include "common/date_time.h"
#include "common/error.h"
#include "common/log.h"
#include "common/nestbay_colors.h"
#include "packages/common/day_list/day_list_support.h"

#include <QPointer>

#include <algorithm>

namespace nestbay {

DayListWidget::DayListWidget(Setup setup, QObject* parent)
    : QAbstractListModel(parent),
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
  // Set first, because takeDayData returns at once while the list has not started.
  started_ = true;
  takeDayData(record_);
}

void DayListWidget::takeDayData(std::shared_ptr<DataWidget> record) {
  if (!started_) {
    return;
  }
  record_ = std::move(record);
  refreshStyle();
  // Runs before the load, so what it prepares in the day data, such as the order of the records,
  // is what the load reads.
  onStart();
  if (startDelayMs() > 0) {
    loadAfterDelay();
    return;
  }
  try {
    loadWidgets();
  } catch (const std::exception& e) {
    // A load that stops at a bad element keeps the items before it; the list is started all the same.
    logError(e);
  }
}

void DayListWidget::loadAfterDelay() {
  // Calls that come during the delay end in one load, timed from the last of them.
  cancelTimer(pendingLoad_);
  pendingLoad_ = after(milliseconds(startDelayMs()), this, [this] {
    pendingLoad_ = 0;
    loadWidgets();
  });
}

void DayListWidget::setDay(const QDateTime& day) {
  if (day == day_) {
    return;
  }
  // Stored before the signal, so a view that reads the header on dayChanged gets the new day.
  // Before start only the day is kept; the first load uses it.
  day_ = day;
  Q_EMIT dayChanged();
  if (started_) {
    try {
      loadWidgets();
    } catch (const std::exception& e) {
      logError(e);
    }
  }
}

// Unlike setDay, lets an error of the load through to the caller; DayListContent::redraw catches
// it for each list, so the others still load.
void DayListWidget::updateWidgetData(const DataWidget&) {
  if (!started_) {
    return;
  }
  refreshStyle();
  loadWidgets();
}

void DayListWidget::loadWidgets() {
  if (!started_ || !canLoad()) {
    return;
  }
  // Built aside and put on screen at once; an item that has a counterpart on screen (the same
  // identity) takes its place and keeps its open state and its delegate instead of opening again.
  QList<ListItem*> built;
  // Items on screen that no fresh item has claimed yet. Whatever is left here at the end has no
  // counterpart in the new data and is deleted.
  QList<ListItem*> unclaimed = items_;
  QList<ListItem*> kept;
  // The order matters: items are redrawn before their rows appear, dataChanged waits until the
  // rows have their final numbers, and old items are given up only once no row holds them.
  // deleteLater leaves them alive until control is back in the event loop.
  auto commit = [&] {
    for (ListItem* item : built) {
      item->redraw();
    }
    applyItems(built);
    for (ListItem* item : kept) {
      const auto row = items_.indexOf(item);
      if (row >= 0) {
        Q_EMIT dataChanged(index(static_cast<int>(row)), index(static_cast<int>(row)));
      }
    }
    for (ListItem* old : unclaimed) {
      old->discard();
      old->deleteLater();
    }
  };
  auto sortBuilt = [&] {
    std::stable_sort(built.begin(), built.end(),
                     [this](const ListItem* a, const ListItem* b) { return itemLess(*a, *b); });
  };
  try {
    readItems([&](std::unique_ptr<ListItem> item) {
      if (replacesSameIdentity()) {
        // For such kinds a second record with the same identity in one load updates the item
        // already built instead of adding a row. It may change what the order depends on, hence
        // the new sort.
        const auto loaded = std::find_if(built.begin(), built.end(),
                                         [&item](const ListItem* b) { return b->identity() == item->identity(); });
        if (loaded != built.end()) {
          (*loaded)->takeOver(*item);
          sortBuilt();
          return;
        }
      }
      ListItem* same = counterpart(*item, built.size(), unclaimed);
      if (same) {
        same->takeOver(*item);
        built.append(same);
        kept.append(same);
        // An item on screen can be claimed once only: a second fresh item with the same identity
        // takes another unclaimed one or gets a row of its own.
        unclaimed.removeOne(same);
      } else {
        // From here the list owns the item as its QObject parent. In the branch above, the fresh
        // item is destroyed when the callback returns, its content having been taken over.
        ListItem* fresh = item.release();
        fresh->setParent(this);
        watch(fresh);
        fresh->appear();
        built.append(fresh);
      }
      // Sorted after each item rather than once at the end, so that the commit after an error also
      // finds the items in order.
      sortBuilt();
    });
  } catch (...) {
    // Shows what was read before the error. Items on screen whose records come after the bad one
    // are still unclaimed, so they leave.
    commit();
    throw;
  }
  commit();
}

ListItem* DayListWidget::counterpart(const ListItem& fresh, qsizetype, const QList<ListItem*>& unclaimed) const {
  const auto same = std::find_if(unclaimed.begin(), unclaimed.end(),
                                 [&fresh](const ListItem* old) { return old->identity() == fresh.identity(); });
  return same == unclaimed.end() ? nullptr : *same;
}

void DayListWidget::sortWidgets() {
  // Sorts a copy: applyItems needs the old order in items_ to work out the moves.
  QList<ListItem*> sorted = items_;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [this](const ListItem* a, const ListItem* b) { return itemLess(*a, *b); });
  applyItems(sorted);
}

// Brings items_ to the target order through single removals, moves and insertions, each between
// its begin and end call, so the view can follow every step and keep its delegates. A reset would
// make them all anew.
void DayListWidget::applyItems(const QList<ListItem*>& target) {
  const qsizetype before = items_.size();
  // Backwards, so a removal does not shift the rows still to be visited.
  for (qsizetype i = items_.size(); i-- > 0;) {
    if (!target.contains(items_[i])) {
      beginRemoveRows(QModelIndex(), static_cast<int>(i), static_cast<int>(i));
      items_.removeAt(i);
      endRemoveRows();
    }
  }
  // The items that keep their relative order stay put (the longest run in order); the others move.
  QList<qsizetype> wanted;
  for (ListItem* item : items_) {
    wanted.append(target.indexOf(item));
  }
  QList<qsizetype> runLength(wanted.size(), 1);
  QList<qsizetype> previous(wanted.size(), -1);
  qsizetype runEnd = -1;
  // Finds the longest increasing run of target positions; previous links each item to the one
  // before it in its run. Rows A B C D with target B C D A give wanted 3 0 1 2 and run lengths 1 1
  // 2 3, so B, C and D stay and only A moves. With no rows runEnd stays -1 and nothing is
  // collected.
  for (qsizetype i = 0; i < wanted.size(); ++i) {
    for (qsizetype j = 0; j < i; ++j) {
      if (wanted[j] < wanted[i] && runLength[j] + 1 > runLength[i]) {
        runLength[i] = runLength[j] + 1;
        previous[i] = j;
      }
    }
    if (runEnd < 0 || runLength[i] > runLength[runEnd]) {
      runEnd = i;
    }
  }
  QList<ListItem*> staying;
  for (qsizetype i = runEnd; i >= 0; i = previous[i]) {
    staying.append(items_[i]);
  }
  for (qsizetype i = 0; i < target.size();) {
    if (i < items_.size() && items_[i] == target[i]) {
      ++i;
      continue;
    }
    // An item out of the run goes down to just after the item it follows in the new order.
    if (i < items_.size() && !staying.contains(items_[i])) {
      qsizetype after = -1;
      // Looks back through the target for the nearest predecessor that now stands below row i; one
      // not inserted yet is passed over. In the example A finds D at row 3 and goes there in one
      // move. If none is found, the steps below bring the wanted item up instead.
      for (qsizetype k = target.indexOf(items_[i]) - 1; k >= i && after < 0; --k) {
        const qsizetype at = items_.indexOf(target[k]);
        after = at > i ? at : -1;
      }
      if (after > i) {
        // Qt counts the destination before the row is taken out, hence after + 1, while
        // QList::move takes the final index. Moving row 0 behind row 3 is destination 4 for the
        // view and index 3 for the list.
        beginMoveRows(QModelIndex(), static_cast<int>(i), static_cast<int>(i), QModelIndex(),
                      static_cast<int>(after + 1));
        items_.move(i, after);
        endMoveRows();
        // Row i now holds another item, so it is looked at again without advancing.
        continue;
      }
    }
    // Rows before i are already right, so the search starts at i.
    const qsizetype from = items_.indexOf(target[i], i);
    if (from >= 0) {
      beginMoveRows(QModelIndex(), static_cast<int>(from), static_cast<int>(from), QModelIndex(), static_cast<int>(i));
      items_.move(from, i);
      endMoveRows();
    } else {
      beginInsertRows(QModelIndex(), static_cast<int>(i), static_cast<int>(i));
      items_.insert(i, target[i]);
      endInsertRows();
    }
    ++i;
  }
  bool same = items_.size() == target.size();
  for (qsizetype i = 0; same && i < target.size(); ++i) {
    same = items_[i] == target[i];
  }
  if (!same) {
    // Not reached by the steps above; should it be, the view is told to start over rather than
    // show a wrong order.
    log(QStringLiteral("A day list's rows were rebuilt whole"));
    beginResetModel();
    items_ = target;
    endResetModel();
  }
  if (items_.size() != before) {
    Q_EMIT countChanged();
  }
}

void DayListWidget::watch(ListItem* item) {
  connect(item, &ListItem::formChanged, this, [this, item] { formChanged(item); });
}

void DayListWidget::formChanged(ListItem* item) {
  // A view choosing its delegate by form needs the row made anew; the item keeps its state, so the
  // new delegate draws it as it stood.
  const qsizetype row = items_.indexOf(item);
  // An item still being built, or already taken out and waiting for deletion, has no row to make
  // anew.
  if (row < 0) {
    return;
  }
  beginRemoveRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row));
  items_.removeAt(row);
  endRemoveRows();
  beginInsertRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row));
  items_.insert(row, item);
  endInsertRows();
}

int DayListWidget::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant DayListWidget::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= items_.size()) {
    return {};
  }
  ListItem* item = items_[index.row()];
  switch (role) {
    case ItemRole:
      return QVariant::fromValue<QObject*>(item);
    case FormRole:
      return formOf(*item);
    default:
      return {};
  }
}

QHash<int, QByteArray> DayListWidget::roleNames() const {
  return {{ItemRole, QByteArrayLiteral("item")}, {FormRole, QByteArrayLiteral("form")}};
}

QString DayListWidget::header() const { return DTime::getDateString(day_, QStringLiteral("mM-DD-YYYY")); }

QString DayListWidget::dayText() const { return DTime::getDateString(day_, QStringLiteral("YYYY-MM-DD")); }

void DayListWidget::refreshStyle() {
  const QColor text = NestbayColors::getTextColorFromBackgroundColor(record_->color);
  const QColor header = day_list::darkerShade(NestbayColors::getBackgroundColor(record_->color));
  // Both colours are stored before the one signal, which is sent only when either differs.
  if (text != textColor_ || header != headerColor_) {
    textColor_ = text;
    headerColor_ = header;
    Q_EMIT styleChanged();
  }
}

// Whether the widget's settings choose this list. Settings that cannot be read, or have no "lists"
// array, choose every list, while an empty array chooses none. Ids compare as JSON values, so the
// text "7" does not match the number 7.
bool DayListWidget::namesList(qint64 listId) const {
  Json settings;
  try {
    settings = json::parseObject(record_->data);
  } catch (const std::exception&) {
    return true;
  }
  const auto lists = settings.find("lists");
  if (lists == settings.end() || !lists->is_array()) {
    return true;
  }
  return std::any_of(lists->begin(), lists->end(), [listId](const Json& id) { return id == Json(listId); });
}

void DayListWidget::callReload() const {
  if (reload_) {
    reload_();
  }
}

// Takes ownership and draws the item before its row is inserted. Appended last, it lands after
// items that compare equal, since the sort is stable.
void DayListWidget::addItem(std::unique_ptr<ListItem> item) {
  ListItem* added = item.release();
  added->setParent(this);
  watch(added);
  added->appear();
  added->redraw();
  QList<ListItem*> items = items_;
  items.append(added);
  std::stable_sort(items.begin(), items.end(),
                   [this](const ListItem* a, const ListItem* b) { return itemLess(*a, *b); });
  applyItems(items);
}

// The item on screen takes over the newer content, so its row and delegate survive; the newer
// object is destroyed on return. dataChanged goes out before the sort, while the row number still
// holds.
void DayListWidget::replaceItem(ListItem* onScreen, std::unique_ptr<ListItem> newer) {
  onScreen->takeOver(*newer);
  onScreen->redraw();
  const auto row = items_.indexOf(onScreen);
  if (row >= 0) {
    Q_EMIT dataChanged(index(static_cast<int>(row)), index(static_cast<int>(row)));
  }
  sortWidgets();
}

// Hides the items at once and removes their rows after the animation time. A load may remove or
// delete some of them in between: QPointer then reads null, and removeOne skips an item that no
// longer has a row.
void DayListWidget::removeItems(const QList<ListItem*>& items) {
  QList<QPointer<ListItem>> leaving;
  for (ListItem* item : items) {
    item->hide();
    leaving.append(item);
  }
  after(milliseconds(ListItem::kAnimationMs), this, [this, leaving] {
    QList<ListItem*> left = items_;
    QList<ListItem*> gone;
    for (const QPointer<ListItem>& item : leaving) {
      if (item && left.removeOne(item.data())) {
        gone.append(item.data());
      }
    }
    applyItems(left);
    for (ListItem* item : gone) {
      item->discard();
      item->deleteLater();
    }
  });
}

void DayListWidget::processCommand(const Json& message) {
  if (!started_) {
    // DayListContent::applyCommand catches this, and the lists after this one then do not get the
    // command.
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
  // Reached whatever the object is, also after a kind or user command, so a shared command is
  // recognised by its action alone.
  processSharedCommand(*data);
}

void DayListWidget::processUserCommand(const Json& data) {
  // Relies on processCommand having found "action": indexing a const JSON object with a missing
  // key is undefined.
  const Json& action = data["action"];
  if (action == "name_changed") {
    const qint64 userId = json::requireInteger(data.value("userId", Json()), "userId");
    const QString name = json::requireText(data.value("name", Json()), "name");
    // Loops over a copy, because an item that changes its form here makes formChanged take its row
    // out of items_ and put it back.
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

void RecordDayListWidget::onStart() {
  try {
    // records() may be called only after hasRecords(): its indexing would add a null entry for a
    // missing key to the shared day data. The sort is in place, so whoever shares that data sees
    // the new order too.
    if (hasRecords() && records().is_array()) {
      sortRecords(records());
    }
  } catch (const std::exception& e) {
    // The records load as they came; the one that cannot be sorted will not load either.
    logError(e);
  }
}

// Until the first answer the day data may be an empty object; the load is then skipped rather than
// failing on missing keys.
bool RecordDayListWidget::canLoad() const { return dayData().is_object() && !dayData().empty(); }

void RecordDayListWidget::readItems(const std::function<void(std::unique_ptr<ListItem>)>& add) {
  const Json& all = dayData();
  const auto found = all.find(recordsKey());
  const auto lists = all.find("lists");
  // Checked before the first item is added, so a failure here leaves the list without rows.
  if (found == all.end() || found->is_null() || lists == all.end() || lists->is_null()) {
    fail(QStringLiteral("The day data needs \"%1\" and \"lists\"").arg(QString::fromLatin1(recordsKey())));
  }
  if (!found->is_array()) {
    fail(QStringLiteral("\"%1\" must be an array").arg(QString::fromLatin1(recordsKey())));
  }
  for (const Json& element : *found) {
    // A null item means that the element gets no row in this list.
    if (std::unique_ptr<ListItem> item = itemFor(element)) {
      add(std::move(item));
    }
  }
}

Json& RecordDayListWidget::records() { return (*sharedDayData())[recordsKey()]; }

bool RecordDayListWidget::hasRecords() const { return dayData().is_object() && dayData().contains(recordsKey()); }

void RecordDayListWidget::processSharedCommand(const Json& data) {
  if (data.value("action", Json()) == "delete_share") {
    deleteShare(data);
  }
}

void RecordDayListWidget::deleteShare(const Json& data) {
  if (!hasRecords() || !records().is_array() || records().empty()) {
    return;
  }
  const auto listId = data.find("list_id");
  // A missing or non-integer "list_id" matches no record, but the records are still read and the
  // list still loads.
  const bool comparable = listId != data.end() && listId->is_number_integer();
  Json& all = records();
  // Read every element before removing any, so a bad one leaves the day data as it was.
  std::vector<bool> remove(all.size(), false);
  for (std::size_t i = all.size(); i-- > 0;) {
    const qint64 id = listIdOf(all[i]);
    remove[i] = comparable && Json(id) == *listId;
  }
  // From the end, so the marks keep matching: with 1 and 3 marked, erasing 3 first leaves 1 in its
  // place.
  for (std::size_t i = all.size(); i-- > 0;) {
    if (remove[i]) {
      all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  loadWidgets();
}

}  // namespace nestbay
