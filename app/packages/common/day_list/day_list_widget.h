#pragma once

#include "common/data_classes/data_widget.h"
#include "common/json.h"
#include "common/time_source.h"
#include "packages/common/day_list/list_item.h"

#include <QAbstractListModel>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// One day of a day-list content: a header with the day's date, then that day's items, or
// "<None>". It shares the content's day data and changes it in place when commands arrive, so the
// three day lists of a content see each other's changes in day order.
//
// The items are the rows of an item model (roles "item" and "form"). Every change, a reload at a
// redraw of the content included, is matched against the rows on screen and reaches the view as
// row inserts, removes, moves and data changes: an item that stays keeps its delegate.
//
// A kind says how its items are read from the day data and what its commands do; this class owns
// the life of the list: the delayed load after new day data, the reload at every redraw of the
// content (an item of an identity already shown keeps its on-screen state), closing items away.
class DayListWidget : public QAbstractListModel {
  Q_OBJECT
  QML_NAMED_ELEMENT(DayListModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(QString header READ header NOTIFY dayChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  Q_PROPERTY(QColor textColor READ textColor NOTIFY styleChanged)
  Q_PROPERTY(QColor headerColor READ headerColor NOTIFY styleChanged)
  Q_PROPERTY(int fadeDuration READ fadeDuration CONSTANT)

 public:
  static constexpr int kStartDelayMs = 750;
  static constexpr int kFadeMs = 750;

  enum Role { ItemRole = Qt::UserRole + 1, FormRole };

  struct Setup {
    std::shared_ptr<DataWidget> record;  // the holder's record when the list was made, shared
    QDateTime day;
    std::shared_ptr<Json> dayData;  // the content's, shared
    std::function<void()> reload;   // the content's fetch
  };

  DayListWidget(Setup setup, QObject* parent = nullptr);

  // Takes the day data as it is (the kind's onStart) and loads the items 750 ms later, or at once
  // for a kind without a start delay. From here on the list is on screen and takes commands and
  // reloads.
  void start();
  // The content took a new answer into the shared day data, with the record now in its holder: as
  // start, the items on screen staying until the load matches them against the new ones.
  void takeDayData(std::shared_ptr<DataWidget> record);
  // The list shows another day (a roll-over): the header moves at once and the items are read
  // again from the day data for that day.
  void setDay(const QDateTime& day);

  // The kind's commands and the shared user and share commands. An error means the command is
  // dropped for this list and the later ones of the same content.
  void processCommand(const Json& message);
  // The content redraws: the items are read again from the day data. The record is not used.
  void updateWidgetData(const DataWidget& record);
  // Reads the items from the day data and matches them against those on screen. An element that
  // cannot be read ends the load with an error; the items before it stay.
  void loadWidgets();
  void sortWidgets();

  QString header() const;
  const QDateTime& day() const { return day_; }
  // The day as the service writes dates, "YYYY-MM-DD".
  QString dayText() const;
  QColor textColor() const { return textColor_; }
  QColor headerColor() const { return headerColor_; }
  int fadeDuration() const { return kFadeMs; }
  int count() const { return static_cast<int>(items_.size()); }
  const QList<ListItem*>& items() const { return items_; }
  const Json& dayData() const { return *dayData_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 Q_SIGNALS:
  void dayChanged();
  void countChanged();
  void styleChanged();

 protected:
  // What a kind may change in the list's life.
  //
  // Before each load from new day data (start, a new answer).
  virtual void onStart() {}
  // The first load from new day data comes this long after it; 0 loads at once.
  virtual int startDelayMs() const { return kStartDelayMs; }
  // Whether there is day data to load from.
  virtual bool canLoad() const = 0;
  // Reads the day data's items of this day in their order, handing each to `add`; raises an error
  // where an element cannot be read (the items handed before it stay).
  virtual void readItems(const std::function<void(std::unique_ptr<ListItem>)>& add) = 0;
  // The on-screen item a freshly read one takes the place of, keeping its state: by identity;
  // `position` is the fresh item's place in the new list.
  virtual ListItem* counterpart(const ListItem& fresh, qsizetype position, const QList<ListItem*>& unclaimed) const;
  // The kind's order; none keeps the order they were read in.
  virtual bool itemLess(const ListItem& /*a*/, const ListItem& /*b*/) const { return false; }
  // A loaded record whose item identity is already in the list takes that item's place instead of
  // being added after it (the calendar); bills show every record.
  virtual bool replacesSameIdentity() const { return false; }
  // The item's form, for a view that draws several (the role "form").
  virtual int formOf(const ListItem& /*item*/) const { return 0; }
  // A command whose "object" is the kind's; `data` is the message's "data".
  virtual void processKindCommand(const Json& data) = 0;
  virtual const char* kindObject() const = 0;
  // "user" commands: every item hears of a changed name or picture and checks the user itself.
  virtual void processUserCommand(const Json& data);
  // A command for every kind of object ("delete_share"), after the others.
  virtual void processSharedCommand(const Json& /*data*/) {}

  const std::shared_ptr<Json>& sharedDayData() const { return dayData_; }
  const DataWidget& widgetRecord() const { return *record_; }
  // Whether the widget record names this list id among its "lists"; a record that names none
  // (no "lists" array) names every list.
  bool namesList(qint64 listId) const;
  void callReload() const;
  // Adds an item that was not on screen; it opens.
  void addItem(std::unique_ptr<ListItem> item);
  // Puts a newer item in the place of one on screen, which keeps its state.
  void replaceItem(ListItem* onScreen, std::unique_ptr<ListItem> newer);
  // Closes the items; they leave the list together one animation later.
  void removeItems(const QList<ListItem*>& items);

 private:
  void refreshStyle();
  // Turns the rows into `target` by removes, moves and inserts; items in both keep their rows'
  // delegates. Compares item by item, so an empty list on either side is no special case.
  void applyItems(const QList<ListItem*>& target);
  void formChanged(ListItem* item);
  void watch(ListItem* item);
  void loadAfterDelay();

  std::shared_ptr<DataWidget> record_;
  QDateTime day_;
  std::shared_ptr<Json> dayData_;
  std::function<void()> reload_;
  QList<ListItem*> items_;
  QColor textColor_;
  QColor headerColor_;
  bool started_ = false;
  // The delayed load after new day data; a newer one replaces it.
  TimeSource::TimerId pendingLoad_ = 0;
};

// A day list whose day data is an object holding a records array ("bills", "events") beside the
// shared "lists" array: bills and the calendar.
class RecordDayListWidget : public DayListWidget {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  using DayListWidget::DayListWidget;

 protected:
  // Sorts the day data's records.
  void onStart() override;
  // An object with members.
  bool canLoad() const override;
  void readItems(const std::function<void(std::unique_ptr<ListItem>)>& add) override;
  void processSharedCommand(const Json& data) override;

  // The day data's member holding the records ("bills", "events").
  virtual const char* recordsKey() const = 0;
  // Puts the records in the kind's order (in place).
  virtual void sortRecords(Json& records) const = 0;
  // An item for a record element, or nullptr when the record is not of this day. Raises an error
  // for an element that cannot be read.
  virtual std::unique_ptr<ListItem> itemFor(const Json& element) = 0;
  // The list id of a record element ("delete_share"); raises an error when it cannot be read.
  virtual qint64 listIdOf(const Json& element) const = 0;

  Json& records();
  bool hasRecords() const;

 private:
  void deleteShare(const Json& data);
};

}  // namespace nestbay
