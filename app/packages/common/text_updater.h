#pragma once

#include "common/task.h"
#include "common/view_link.h"

#include <QObject>
#include <QString>

namespace nestbay {

// A one-line text that fades out, switches and fades back in when its owner gives it a new text.
// It starts empty, so a new one shows nothing for one fade and then fades its text in.
class TextUpdater : public nestbay::ViewedModel {
  Q_OBJECT
  QML_NAMED_ELEMENT(TextUpdaterModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(QString shownText READ shownText NOTIFY shownTextChanged)
  Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
  Q_PROPERTY(int fadeDuration READ fadeDuration CONSTANT)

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

 Q_SIGNALS:
  void textChanged();
  void shownTextChanged();
  void visibleChanged();

 private:
  void attachedChange(bool attached) override;
  Task<void> change();
  void setVisible(bool visible);

  QString requested_;
  QString shown_;
  bool visible_ = true;
  bool changing_ = false;
};

}  // namespace nestbay
