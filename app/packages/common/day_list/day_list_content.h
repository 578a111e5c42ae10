#pragma once

#include "common/beat.h"
#include "common/json.h"
#include "common/main_widget/board_widget/widget_content.h"
#include "common/task.h"
#include "common/time_source.h"
#include "packages/common/day_list/day_list_widget.h"

#include <QDateTime>
#include <QList>
#include <QQmlListProperty>
#include <QString>

#include <array>
#include <memory>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// A content that shows three day lists, today, tomorrow and the day after, one under the other.
// It fetches their items when it starts, when the local date changes and when its widget record
// changes, and hands pushed commands to the lists in day order. Every redraw (a fade, new dates, an
// answer, a new record in the holder) reloads the items of all three lists from the day data, in
// place: the lists live as long as the content, so an answer never empties the tile in between.
// A fetch that fails or times out is asked again, 30 s later and then at doubling waits up to
// 15 minutes, until one is answered. While the service is away the lists draw from the last good
// answer kept for the tile, and it is still asked at those waits.
//
// A column of day lists taller than the tile pages by itself, as nobody scrolls a wall panel: the
// top stays 10 s, then every 10 s the view fades out, steps down by the tile's height less a
// quarter (the last page ends at the column's end) and fades in, and after the last page it goes
// back to the top. All paging columns step together on one 10 s clock: one that starts paging
// while others do keeps its top until their next step but one, 10 to 20 s. The view reports both
// heights; nothing moves between the steps.
//
// A kind supplies its fetch, its day list and, when its answer is not an object, how to read it.
class DayListContent : public nestbay::ContentView {
  Q_OBJECT
  QML_NAMED_ELEMENT(DayListContentModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
  Q_PROPERTY(int fadeDuration READ fadeDuration CONSTANT)
  Q_PROPERTY(QQmlListProperty<nestbay::DayListWidget> dayLists READ dayListProperty NOTIFY dayListsChanged)
  Q_PROPERTY(qreal pageHeight READ pageHeight WRITE setPageHeight NOTIFY pageHeightChanged)
  Q_PROPERTY(qreal columnHeight READ columnHeight WRITE setColumnHeight NOTIFY columnHeightChanged)
  Q_PROPERTY(qreal pageOffset READ pageOffset NOTIFY pageOffsetChanged)
  Q_PROPERTY(bool pageShown READ isPageShown NOTIFY pageShownChanged)
  Q_PROPERTY(int pageFadeDuration READ pageFadeDuration CONSTANT)

 public:
  static constexpr int kFadeMs = 750;
  static constexpr int kDateCheckMs = 3000;
  static constexpr int kDays = 3;
  static constexpr milliseconds kPageHold{10'000};
  // Out over the first half, in over the second.
  static constexpr milliseconds kPageFade{750};
  static constexpr qreal kPageOverlap = 0.25;
  static constexpr milliseconds kFirstRetry{30'000};
  static constexpr milliseconds kLongestRetry{15 * 60'000};

  // The day data is `emptyDayData` until the first answer: bills and calendar take an object.
  explicit DayListContent(RecordHolder* holder, QObject* parent = nullptr, Json emptyDayData = Json::object());

  // Commands that come while an answer waits to be taken in are applied after it, in order.
  void processCommand(const Json& message) final;
  void fetchAgain() override;

  bool isVisible() const { return visible_; }
  int fadeDuration() const { return kFadeMs; }
  // The three lists for QML, none before start.
  QQmlListProperty<DayListWidget> dayListProperty();
  DayListWidget* dayList(int k) const { return dayLists_[static_cast<std::size_t>(k)]; }
  const Json& dayData() const { return *dayData_; }
  const QDateTime& currentDateTime() const { return currentDateTime_; }

  // Paging: the view's height for the column, and the column's own height.
  qreal pageHeight() const { return pageHeight_; }
  void setPageHeight(qreal height);
  qreal columnHeight() const { return columnHeight_; }
  void setColumnHeight(qreal height);
  // How far down the column the view shows it.
  qreal pageOffset() const { return pageOffset_; }
  bool isPageShown() const { return pageShown_; }
  int pageFadeDuration() const { return static_cast<int>(kPageFade.count() / 2); }

 Q_SIGNALS:
  void visibleChanged();
  void dayListsChanged();
  void pageHeightChanged();
  void columnHeightChanged();
  void pageOffsetChanged();
  void pageShownChanged();

 protected:
  // Once, when the view first shows the content: new day lists, the date check every 3 s and at
  // once, which always finds a new date and so fades out and fetches.
  void start() override;
  void takeRecord(const DataWidget& record) override;

  // Sends the kind's request for the three days from currentDateTime(); returns once it is sent.
  virtual void fetch() = 0;
  virtual DayListWidget* createDayList(DayListWidget::Setup setup) = 0;
  // Where the day list of a day that starts at this date-time begins (the calendar: the date's
  // first moment).
  virtual QDateTime listDay(const QDateTime& dateTime) const { return dateTime; }
  // Hands a command to the lists in day order.
  virtual void applyCommand(const Json& message);
  // The answer's "data" as day data; bills and calendar take an object.
  virtual Json decodeAnswer(const QString& text) const;
  // Raises an error when the widget record cannot have day lists built from an answer; the answer
  // is then handled as failed.
  virtual void checkRecordForAnswer(const DataWidget& /*record*/) const {}

  // Appends "year", "month" and "day" of the current date-time, as integers.
  void addDate(Json& data) const;
  // Sends a request whose answer, while this content lives, rebuilds the day lists.
  void request(const QString& object, const Json& data);
  // Fades out, takes the record, fetches 750 ms later and fades in again.
  Task<void> updateWidgetData(DataWidget record);
  void fadeIn();
  void fadeOut();

 private:
  void checkDate();
  void dateChanged(const QString& date);
  void updateDayListDates();
  void initDayLists();
  // Whether an answer's text gives day lists for the record now held.
  bool canUse(const QString& text) const;
  Task<void> answered(QString text, quint64 serial, bool kept);
  void answerFailed(quint64 serial);
  void redraw();
  void repage();
  void turnPage();
  void setPageOffset(qreal offset);
  void setPageShown(bool shown);

  bool visible_ = true;
  QString lastDate_;
  QDateTime currentDateTime_;
  std::shared_ptr<Json> dayData_;
  std::array<DayListWidget*, kDays> dayLists_{};
  // Fetches sent so far; an answer's failure asks again only for the latest one.
  quint64 requests_ = 0;
  TimeSource::TimerId retry_ = 0;
  quint64 retryFor_ = 0;
  milliseconds nextRetry_ = kFirstRetry;
  // Answers between their arrival and their use, and the commands held back meanwhile.
  int answersWaiting_ = 0;
  QList<Json> heldCommands_;
  qreal pageHeight_ = 0;
  qreal columnHeight_ = 0;
  qreal pageOffset_ = 0;
  bool pageShown_ = true;
  SharedClock::Id pageTimer_ = 0;  // on the clock all paging columns share
  bool skipTick_ = false;
  Beat::Id pageTurn_ = 0;  // from the fade out to the step, on the beat
};

}  // namespace nestbay
