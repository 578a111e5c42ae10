#pragma once

#include "common/main_widget/screen.h"
#include "common/task.h"
#include "common/view_link.h"

#include <QObject>
#include <QPointer>

namespace nestbay {

// The page's main area: shows one screen and is the only place that switches it.
class MainWidget : public nestbay::ViewedModel {
  Q_OBJECT
  QML_NAMED_ELEMENT(MainWidgetModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
  Q_PROPERTY(int fadeDuration READ fadeDuration CONSTANT)
  Q_PROPERTY(nestbay::Screen* screen READ screen NOTIFY screenChanged)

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

 Q_SIGNALS:
  void visibleChanged();
  void screenChanged();

 private:
  void putInPlace(const QString& name);
  void setVisible(bool visible);

  bool visible_ = false;
  QPointer<Screen> screen_;
};

}  // namespace nestbay
