#pragma once

#include "common/json.h"
#include "packages/common/text_updater.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// One item of a day list: a rounded box that grows open when it joins the list and shrinks away
// when it leaves. The view animates its height over animationDuration towards `open`, eased by the
// cubic Bezier (0.4, 0.0, 0.2, 1.0); the model decides when it opens and closes.
//
// Bill and event items show the name and picture of the owner of their record's list, read from
// the day data's shared lists array.
class ListItem : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ListItemModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(QString identity READ identity CONSTANT)
  Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
  Q_PROPERTY(int animationDuration READ animationDuration CONSTANT)
  Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY colorsChanged)
  Q_PROPERTY(QColor textColor READ textColor NOTIFY colorsChanged)
  Q_PROPERTY(nestbay::TextUpdater* ownerName READ ownerName CONSTANT)
  Q_PROPERTY(QUrl picture READ picture NOTIFY pictureChanged)
  Q_PROPERTY(bool failed READ hasFailed NOTIFY failedChanged)

 public:
  static constexpr int kAnimationMs = 1000;
  static constexpr int kShowDelayMs = 10;

  // `dayData` is the content's day data, whose "lists" the item reads at each drawing.
  ListItem(QString identity, std::shared_ptr<Json> dayData, QColor backgroundColor, QColor textColor,
           QObject* parent = nullptr);

  QString identity() const { return identity_; }
  bool isOpen() const { return open_; }
  int animationDuration() const { return kAnimationMs; }
  QColor backgroundColor() const { return backgroundColor_; }
  QColor textColor() const { return textColor_; }
  TextUpdater* ownerName() const { return ownerName_; }
  QUrl picture() const { return picture_; }
  // Its drawing failed (a broken lists entry or user); it shows what it could.
  bool hasFailed() const { return failed_; }
  bool isOnScreen() const { return onScreen_; }

  // Joins its day list's items: it opens 10 ms later.
  void appear();
  // Leaves the screen for good, at once; later shows and hides do nothing.
  void discard();
  void show();
  void hide();

  // The record user (not the list owner) changed their name or picture: the shared lists array
  // takes it, and this item redraws. Other items show it at their next drawing.
  virtual void userNameChanged(qint64 userId, const QString& name);
  virtual void userPictureChanged(qint64 userId, const QString& picture);

  // Takes the record and colours of a newer item of the same identity, keeping its place on
  // screen and its open state.
  virtual void takeOver(const ListItem& newer);
  // Reads everything it shows again (the lists array, the day). A failure marks the item failed
  // and is logged when it first happens; the other items are not affected.
  void redraw();

  // The fields of its record the shared rules need.
  virtual qint64 recordUserId() const = 0;
  virtual qint64 recordListId() const = 0;

 Q_SIGNALS:
  void openChanged();
  void colorsChanged();
  void pictureChanged();
  void failedChanged();
  // The item is to be drawn in another form (the calendar's).
  void formChanged();

 protected:
  const Json& lists() const;
  // The kind's own part of a drawing; may raise an error.
  virtual void drawRecord() {}
  // The owner's name as the kind shows it.
  virtual QString ownerNameText(const QString& name) const { return name; }
  // Whose name and picture it shows; bills and events: their list's owner, from the lists array.
  virtual void drawOwner();
  // The profile picture of that file (getProfileImage).
  void showPicture(const QString& file);

 private:
  void setOpen(bool open);
  void changeUser(qint64 userId, const char* key, const QString& value);
  void setFailed(bool failed, const std::exception* why = nullptr);

  QString identity_;
  std::shared_ptr<Json> dayData_;
  QColor backgroundColor_;
  QColor textColor_;
  TextUpdater* ownerName_;
  QUrl picture_;
  bool open_ = false;
  bool onScreen_ = false;
  bool failed_ = false;
};

}  // namespace nestbay
