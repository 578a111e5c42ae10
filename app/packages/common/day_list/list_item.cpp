/*
 * Keeps one row of a day list drawable: its open state, its colours, and an owner name and picture
 * worked out from the shared day data. Each redraw reads the shared lists again, so a user change
 * that one item writes there reaches another item when that one redraws. Opening and closing take
 * effect only between appear and discard.
 */
#include "packages/common/day_list/list_item.h"

#include "common/log.h"
#include "common/time_source.h"
#include "packages/common/day_list/day_list_support.h"

namespace nestbay {

ListItem::ListItem(QString identity, std::shared_ptr<Json> dayData, QColor backgroundColor, QColor textColor,
                   QObject* parent)
    : QObject(parent),
      identity_(std::move(identity)),
      dayData_(std::move(dayData)),
      backgroundColor_(backgroundColor),
      textColor_(textColor),
      ownerName_(new TextUpdater(this)) {}

// Refers into the shared day data, or to one static null value when there is no "lists" member, so
// nothing is copied and callers get a valid reference either way.
const Json& ListItem::lists() const {
  static const Json none;
  if (!dayData_ || !dayData_->is_object()) {
    return none;
  }
  const auto found = dayData_->find("lists");
  return found == dayData_->end() ? none : *found;
}

void ListItem::appear() {
  // Set before the timer starts, so a discard within the delay leaves the pending show with
  // nothing to do.
  onScreen_ = true;
  after(milliseconds(kShowDelayMs), this, [this] { show(); });
}

void ListItem::discard() { onScreen_ = false; }

void ListItem::show() {
  if (onScreen_) {
    setOpen(true);
  }
}

void ListItem::hide() {
  if (onScreen_) {
    setOpen(false);
  }
}

void ListItem::setOpen(bool open) {
  if (open_ != open) {
    open_ = open;
    Q_EMIT openChanged();
  }
}

void ListItem::userNameChanged(qint64 userId, const QString& name) { changeUser(userId, "name", name); }

void ListItem::userPictureChanged(qint64 userId, const QString& picture) {
  changeUser(userId, "profile_image", picture);
}

void ListItem::changeUser(qint64 userId, const char* key, const QString& value) {
  if (recordUserId() != userId || !dayData_ || !dayData_->is_object() || !dayData_->contains("lists")) {
    return;
  }
  for (Json& entry : (*dayData_)["lists"]) {
    if (!entry.is_object()) {
      continue;
    }
    const auto user = entry.find("user");
    // Compared as JSON values: a missing id reads as null and matches no user.
    if (user != entry.end() && user->is_object() && user->value("id", Json()) == Json(userId)) {
      (*user)[key] = value.toStdString();
    }
  }
  redraw();
}

void ListItem::takeOver(const ListItem& newer) {
  dayData_ = newer.dayData_;
  if (backgroundColor_ != newer.backgroundColor_ || textColor_ != newer.textColor_) {
    backgroundColor_ = newer.backgroundColor_;
    textColor_ = newer.textColor_;
    Q_EMIT colorsChanged();
  }
}

void ListItem::redraw() {
  try {
    // The owner comes first: an error here skips the kind's part, and the failed mark clears only
    // after both succeed.
    drawOwner();
    drawRecord();
    setFailed(false);
  } catch (const std::exception& e) {
    setFailed(true, &e);
  }
}

void ListItem::drawOwner() {
  const auto owner = day_list::getUserNameProfile(lists(), day_list::listOwnerId(lists(), recordListId()));
  ownerName_->setText(ownerNameText(owner.name));
  showPicture(owner.profileImage);
}

void ListItem::showPicture(const QString& file) {
  const QUrl picture = day_list::getProfileImage(file);
  if (picture_ != picture) {
    picture_ = picture;
    Q_EMIT pictureChanged();
  }
}

void ListItem::setFailed(bool failed, const std::exception* why) {
  // Only a change of state passes, so an item failing at ten redraws in a row logs once, with the
  // first reason.
  if (failed_ == failed) {
    return;
  }
  failed_ = failed;
  if (why) {
    log(QStringLiteral("A list item cannot be drawn: ") + QString::fromUtf8(why->what()));
  }
  Q_EMIT failedChanged();
}

}  // namespace nestbay
