#pragma once

#include "common/data_classes/data_widget.h"
#include "common/json.h"
#include "packages/common/day_list/list_item.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QString>

#include <functional>
#include <memory>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// One day of a day-list content: a header with the day's date, then that day's items, or
// "<None>". It shares the content's day data and changes it in place when commands arrive, so the
// three day lists of a content see each other's changes in day order.
//
// A kind (bills, calendar) says which records are its own, how they sort and what its commands do;
// this class owns the life of the list: the delayed first load, the reload at every redraw of the
// content (an item of an identity already shown keeps its on-screen state), closing items away.
class DayListWidget : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(DayListModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(QString header READ header CONSTANT)
  Q_PROPERTY(QQmlListProperty<nestbay::ListItem> items READ itemProperty NOTIFY itemsChanged)
  Q_PROPERTY(QColor textColor READ textColor NOTIFY styleChanged)
  Q_PROPERTY(QColor headerColor READ headerColor NOTIFY styleChanged)
  Q_PROPERTY(int fadeDuration READ fadeDuration CONSTANT)

 public:
  static constexpr int kStartDelayMs = 750;
  static constexpr int kFadeMs = 750;

  struct Setup {
    std::shared_ptr<DataWidget> record;  // the holder's record when the list was made, shared
    QDateTime day;
    std::shared_ptr<Json> dayData;  // the content's, shared
    std::function<void()> reload;   // the content's fetch
  };

  DayListWidget(Setup setup, QObject* parent = nullptr);

  // Prepares the day data (the kind's onStart) and loads the items 750 ms later, or at once for a
  // kind without a start delay. From here on the list is on screen and takes commands and reloads.
  void start();
  bool isStarted() const { return started_; }

  // The kind's commands and the shared user and share commands. An error means the command is
  // dropped for this list and the later ones of the same content.
  void processCommand(const Json& message);
  // The content redraws: the items are read again from the day data. The record is not used.
  void updateWidgetData(const DataWidget& record);
  // Rebuilds the items from the day data. An element that cannot be read ends the load with an
  // error; the items before it stay.
  void loadWidgets();
  void sortWidgets();

  QString header() const;
  const QDateTime& day() const { return day_; }
  // The day as the service writes dates, "YYYY-MM-DD".
  QString dayText() const;
  QColor textColor() const { return textColor_; }
  QColor headerColor() const { return headerColor_; }
  int fadeDuration() const { return kFadeMs; }
  const QList<ListItem*>& items() const { return items_; }
  // The items for QML, read-only.
  QQmlListProperty<ListItem> itemProperty();
  const Json& dayData() const { return *dayData_; }

 Q_SIGNALS:
  void itemsChanged();
  void styleChanged();

 protected:
  // What a kind may change in the list's life; the defaults are bills' and the calendar's.
  //
  // At start, before the first load: sorts the day data's records.
  virtual void onStart();
  // The first load comes this long after start; 0 loads at once.
  virtual int startDelayMs() const { return kStartDelayMs; }
  // Whether there is day data to load from (an object with members).
  virtual bool canLoad() const;
  // Reads the day data's items in their order, handing each to `add`; raises an error where an
  // element cannot be read (the items handed before it stay).
  virtual void readItems(const std::function<void(std::unique_ptr<ListItem>)>& add);
  // The on-screen item a freshly read one takes the place of, keeping its state: by identity;
  // `position` is the fresh item's place in the new list.
  virtual ListItem* counterpart(const ListItem& fresh, qsizetype position, const QList<ListItem*>& unclaimed) const;
  // "user" commands: every item hears of a changed name or picture and checks the user itself.
  virtual void processUserCommand(const Json& data);

  // The day data's member holding the records ("bills", "events").
  virtual const char* recordsKey() const = 0;
  // Puts the records in the kind's order (in place).
  virtual void sortRecords(Json& records) const = 0;
  // An item for a record element, or nullptr when the record is not of this day. Raises an error
  // for an element that cannot be read.
  virtual std::unique_ptr<ListItem> itemFor(const Json& element) = 0;
  virtual bool itemLess(const ListItem& a, const ListItem& b) const = 0;
  // A loaded record whose item identity is already in the list takes that item's place instead of
  // being added after it (the calendar); bills show every record.
  virtual bool replacesSameIdentity() const { return false; }
  // The list id of a record element ("delete_share"); raises an error when it cannot be read.
  virtual qint64 listIdOf(const Json& element) const = 0;
  // A command whose "object" is the kind's; `data` is the message's "data".
  virtual void processKindCommand(const Json& data) = 0;
  virtual const char* kindObject() const = 0;

  // For the kinds' commands.
  Json& records();
  bool hasRecords() const;
  const std::shared_ptr<Json>& sharedDayData() const { return dayData_; }
  const DataWidget& widgetRecord() const { return *record_; }
  void callReload() const;
  // Adds an item that was not on screen; it opens.
  void addItem(std::unique_ptr<ListItem> item);
  // Puts a newer item in the place of one on screen, which keeps its state.
  void replaceItem(ListItem* onScreen, std::unique_ptr<ListItem> newer);
  // Closes the items; they leave the list together one animation later.
  void removeItems(const QList<ListItem*>& items);

 private:
  void refreshStyle();
  void setItems(QList<ListItem*> items);
  void deleteShare(const Json& data);

  std::shared_ptr<DataWidget> record_;
  QDateTime day_;
  std::shared_ptr<Json> dayData_;
  std::function<void()> reload_;
  QList<ListItem*> items_;
  QColor textColor_;
  QColor headerColor_;
  bool started_ = false;
};

}  // namespace nestbay
