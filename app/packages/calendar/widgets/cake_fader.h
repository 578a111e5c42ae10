#pragma once

#include "common/time_source.h"
#include "common/view_link.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// The cake beside a birthday: it fades out and in with a period of 2 s while a view shows it, and
// costs nothing while none does. It is first drawn fully visible.
class CakeFader : public nestbay::ViewedModel {
  Q_OBJECT
  QML_NAMED_ELEMENT(CakeFaderModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(bool hidden READ isHidden NOTIFY hiddenChanged)
  Q_PROPERTY(QColor color READ color NOTIFY colorChanged)
  Q_PROPERTY(int fadeDuration READ fadeDuration CONSTANT)

 public:
  static constexpr int kFadeMs = 1000;

  explicit CakeFader(QColor color, QObject* parent = nullptr);

  bool isHidden() const { return hidden_; }
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  int fadeDuration() const { return kFadeMs; }
  bool isPulsing() const { return timer_ != 0; }

 Q_SIGNALS:
  void hiddenChanged();
  void colorChanged();

 protected:
  void attachedChange(bool attached) override;

 private:
  void toggle();
  void stop();

  QColor color_;
  bool hidden_ = true;
  TimeSource::TimerId timer_ = 0;
};

}  // namespace nestbay
