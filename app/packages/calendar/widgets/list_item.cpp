/*
 * Chooses one of the forms for an event and fills the matching texts. drawRecord does the whole
 * job from event_: it picks the form, builds the strings, hands them to the text updaters and then
 * brings cakes and form in line. takeOver exchanges event_ for a newer item's record, so one item
 * can pass from one form to another.
 */
#include "packages/calendar/widgets/list_item.h"

#include "common/date_time.h"
#include "common/time_source.h"
#include "packages/common/day_list/day_list_support.h"
#include "packages/common/text.h"

namespace nestbay {

namespace {

const QColor kHolidayBrown(0x79, 0x55, 0x48);

// "12/15 9:00 AM": the multi-day form's ends.
QString dayAndTime(const QDateTime& time) {
  return DTime::getDateString(time, QStringLiteral("M/d")) + QLatin1Char(' ') +
         DTime::getTimeString(time, QStringLiteral("h:m a"));
}

}  // namespace

EventListItem::EventListItem(DataEvent event, std::shared_ptr<Json> dayData, QColor backgroundColor, QColor textColor,
                             QObject* parent)
    : ListItem(kIdentityPrefix + QString::number(event.id), std::move(dayData), backgroundColor, textColor, parent),
      event_(std::move(event)),
      title_(new TextUpdater(this)),
      location_(new TextUpdater(this)),
      times_(new TextUpdater(this)),
      description_(new TextUpdater(this)),
      age_(new TextUpdater(this)) {
  // boxColor is derived from the background colour unless the event is a holiday, so a change of
  // the base colours must be announced for it too.
  connect(this, &ListItem::colorsChanged, this, &EventListItem::boxColorChanged);
}

EventListItem::Form EventListItem::formOf(const DataEvent& event) {
  // The order decides when several flags are set: a multi-day holiday is drawn as a holiday, with
  // no times.
  if (event.isBirthday) {
    return Form::Birthday;
  }
  if (event.isHoliday) {
    return Form::Holiday;
  }
  if (event.isMultiDay) {
    return Form::MultiDay;
  }
  // A zoned time is shown, and compared by date, in the display's own time.
  if (DTime::getDateString(event.start.toLocalTime(), QStringLiteral("YYYY-MM-DD")) ==
      DTime::getDateString(event.stop.toLocalTime(), QStringLiteral("YYYY-MM-DD"))) {
    return Form::SameDay;
  }
  return Form::Empty;
}

QColor EventListItem::boxColor() const {
  return event_.isHoliday ? kHolidayBrown : day_list::darkerShade(backgroundColor());
}

void EventListItem::takeOver(const ListItem& newer) {
  // Read before event_ is overwritten; a changed flag can alter boxColor even when the base
  // colours stay the same.
  const bool wasHoliday = event_.isHoliday;
  ListItem::takeOver(newer);
  event_ = static_cast<const EventListItem&>(newer).event_;
  if (wasHoliday != event_.isHoliday) {
    Q_EMIT boxColorChanged();
  }
}

QString EventListItem::ownerNameText(const QString& name) const {
  return NestbayText::truncateText(name, kOwnerLength, false);
}

void EventListItem::drawRecord() {
  const Form form = formOf(event_);
  const QDateTime start = event_.start.toLocalTime();
  const QDateTime stop = event_.stop.toLocalTime();
  // All start empty and all are handed over after the switch, so texts of an earlier form are
  // cleared.
  QString title, location, times, description, age, holiday;
  switch (form) {
    case Form::Birthday:
      // Only the name is cut, so the suffix stays whole.
      title = NestbayText::truncateText(event_.title, kBirthdayNameLength, false) + QStringLiteral("'s Birthday");
      // From the present year, also in the lists of later days.
      age = QStringLiteral("[%1 year(s) old]").arg(qint64(now().date().year()) - event_.year);
      break;
    case Form::Holiday:
      holiday = NestbayText::truncateText(event_.title, kHolidayTitleLength, true);
      break;
    case Form::MultiDay:
      title = NestbayText::truncateText(event_.title, kMultiDayTitleLength, true);
      times = dayAndTime(start) + QLatin1Char('-') + dayAndTime(stop);
      break;
    case Form::SameDay:
      title = NestbayText::truncateText(event_.title, kLongestText, true);
      location = NestbayText::truncateText(event_.location, kLongestText, true);
      times = DTime::getTimeString(start, QStringLiteral("h:m a")) + QLatin1Char('-') +
              DTime::getTimeString(stop, QStringLiteral("h:m a"));
      description = NestbayText::truncateText(event_.description, kLongestText, true);
      break;
    case Form::Empty:
      break;
  }
  title_->setText(title);
  location_->setText(location);
  times_->setText(times);
  description_->setText(description);
  age_->setText(age);
  if (holidayTitle_ != holiday) {
    holidayTitle_ = holiday;
    Q_EMIT holidayTitleChanged();
  }
  // Cakes and form come last, so a view that answers formChanged finds the texts and cakes already
  // in place.
  setCakes(form == Form::Birthday);
  setForm(form);
}

void EventListItem::setForm(Form form) {
  if (form_ != form) {
    form_ = form;
    Q_EMIT formChanged();
  }
}

void EventListItem::setCakes(bool shown) {
  if (shown && !leftCake_) {
    leftCake_ = new CakeFader(textColor(), this);
    rightCake_ = new CakeFader(textColor(), this);
    Q_EMIT cakesChanged();
  } else if (!shown && leftCake_) {
    // The members are cleared and the change announced first, so views can let go of the cakes
    // while the objects still exist; deleteLater then frees them from the event loop.
    CakeFader* left = std::exchange(leftCake_, nullptr);
    CakeFader* right = std::exchange(rightCake_, nullptr);
    Q_EMIT cakesChanged();
    left->deleteLater();
    right->deleteLater();
  }
  if (leftCake_) {
    // An item that stays a birthday can still get a new text colour; setColor ignores an equal
    // one.
    leftCake_->setColor(textColor());
    rightCake_->setColor(textColor());
  }
}

}  // namespace nestbay
