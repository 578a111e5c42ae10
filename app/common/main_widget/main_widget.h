#pragma once

#include "common/main_widget/screen.h"
#include "common/task.h"

#include <QObject>
#include <QPointer>

namespace nestbay {

// The page's main area: shows one screen and is the only place that switches it.
class MainWidget : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
  Q_PROPERTY(int fadeDuration READ fadeDuration CONSTANT)
  Q_PROPERTY(nestbay::Screen* screen READ screen NOTIFY screenChanged)
  Q_PROPERTY(bool attached READ isAttached WRITE setAttached NOTIFY attachedChanged)

 public:
  static constexpr int kFadeMs = 750;

  // Fills the slot changeMainWidget.
  explicit MainWidget(QObject* parent = nullptr);

  // "error", "board" or "register"; a switch to the kind already shown keeps that screen and its
  // state, and only fades. Any other name only fades.
  Task<void> changeMainWidget(QString name);

  bool isVisible() const { return visible_; }
  int fadeDuration() const { return kFadeMs; }
  Screen* screen() const { return screen_; }
  // True while the view shows this area on the page; only then does a switch fade.
  bool isAttached() const { return attached_; }
  void setAttached(bool attached);

 Q_SIGNALS:
  void visibleChanged();
  void screenChanged();
  void attachedChanged();

 private:
  void putInPlace(const QString& name);
  void setVisible(bool visible);

  bool visible_ = false;
  bool attached_ = false;
  QPointer<Screen> screen_;
};

}  // namespace nestbay
