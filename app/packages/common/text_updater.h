#pragma once

#include "common/task.h"

#include <QObject>
#include <QString>

namespace nestbay {

// A one-line text that fades out, switches and fades back in when its owner gives it a new text.
// It starts empty, so a new one shows nothing for one fade and then fades its text in.
class TextUpdater : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(QString shownText READ shownText NOTIFY shownTextChanged)
  Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
  Q_PROPERTY(int fadeDuration READ fadeDuration CONSTANT)
  Q_PROPERTY(bool attached READ isAttached WRITE setAttached NOTIFY attachedChanged)

 public:
  static constexpr int kFadeMs = 500;

  explicit TextUpdater(QObject* parent = nullptr);
  explicit TextUpdater(const QString& text, QObject* parent = nullptr);

  // The text the owner asks for; it reaches the screen at the next switch.
  QString text() const { return requested_; }
  void setText(const QString& text);

  QString shownText() const { return shown_; }
  bool isVisible() const { return visible_; }
  int fadeDuration() const { return kFadeMs; }

  // True while a view shows this text; the view sets it.
  bool isAttached() const { return attached_; }
  void setAttached(bool attached);

 Q_SIGNALS:
  void textChanged();
  void shownTextChanged();
  void visibleChanged();
  void attachedChanged();

 private:
  Task<void> change();
  void setVisible(bool visible);

  QString requested_;
  QString shown_;
  bool visible_ = true;
  bool attached_ = false;
  bool changing_ = false;
};

}  // namespace nestbay
