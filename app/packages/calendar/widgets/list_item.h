#pragma once

#include "packages/calendar/data_event.h"
#include "packages/calendar/widgets/cake_fader.h"
#include "packages/common/day_list/list_item.h"
#include "packages/common/text_updater.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// An event on screen, in the first form that fits it: a birthday (name, age and two pulsing
// cakes), a holiday (its title on brown), an event over several days (title and the two ends), an
// event within one day (title, place, times, description); otherwise an empty box. Times are
// written in the display's local time.
class EventListItem : public nestbay::ListItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(EventListItemModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(Form form READ form NOTIFY formChanged)
  Q_PROPERTY(QColor boxColor READ boxColor NOTIFY boxColorChanged)
  Q_PROPERTY(nestbay::TextUpdater* title READ title CONSTANT)
  Q_PROPERTY(nestbay::TextUpdater* location READ location CONSTANT)
  Q_PROPERTY(nestbay::TextUpdater* times READ times CONSTANT)
  Q_PROPERTY(nestbay::TextUpdater* description READ description CONSTANT)
  Q_PROPERTY(nestbay::TextUpdater* age READ age CONSTANT)
  Q_PROPERTY(QString holidayTitle READ holidayTitle NOTIFY holidayTitleChanged)
  Q_PROPERTY(nestbay::CakeFader* leftCake READ leftCake NOTIFY cakesChanged)
  Q_PROPERTY(nestbay::CakeFader* rightCake READ rightCake NOTIFY cakesChanged)

 public:
  enum class Form { Empty, SameDay, MultiDay, Holiday, Birthday };
  Q_ENUM(Form)

  static inline const QString kIdentityPrefix = QStringLiteral("vkEventsDayListEventId");
  static constexpr int kOwnerLength = 7;
  static constexpr int kMultiDayTitleLength = 10;
  static constexpr int kHolidayTitleLength = 17;
  static constexpr int kBirthdayNameLength = 12;
  // The texts shown whole (a same-day event's title, place and description) are still bounded:
  // a line scaled down to fit is unreadable long before this, and a huge text costs memory.
  static constexpr int kLongestText = 200;

  EventListItem(DataEvent event, std::shared_ptr<Json> dayData, QColor backgroundColor, QColor textColor,
                QObject* parent = nullptr);

  const DataEvent& event() const { return event_; }
  static Form formOf(const DataEvent& event);
  Form form() const { return form_; }
  QColor boxColor() const;
  TextUpdater* title() const { return title_; }
  TextUpdater* location() const { return location_; }
  TextUpdater* times() const { return times_; }
  TextUpdater* description() const { return description_; }
  TextUpdater* age() const { return age_; }
  QString holidayTitle() const { return holidayTitle_; }
  // The cakes exist only while the item is a birthday.
  CakeFader* leftCake() const { return leftCake_; }
  CakeFader* rightCake() const { return rightCake_; }

  void takeOver(const ListItem& newer) override;
  qint64 recordUserId() const override { return event_.userId; }
  qint64 recordListId() const override { return event_.listId; }

 Q_SIGNALS:
  void boxColorChanged();
  void holidayTitleChanged();
  void cakesChanged();

 protected:
  void drawRecord() override;
  QString ownerNameText(const QString& name) const override;

 private:
  void setForm(Form form);
  void setCakes(bool shown);

  DataEvent event_;
  Form form_ = Form::Empty;
  TextUpdater* title_;
  TextUpdater* location_;
  TextUpdater* times_;
  TextUpdater* description_;
  TextUpdater* age_;
  QString holidayTitle_;
  CakeFader* leftCake_ = nullptr;
  CakeFader* rightCake_ = nullptr;
};

}  // namespace nestbay
