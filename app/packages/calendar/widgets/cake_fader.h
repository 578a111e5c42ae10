#pragma once

#include "common/beat.h"
#include "common/view_link.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// The cake beside a birthday: it fades out and in with a period of 2 s while a view shows it, and
// costs nothing while none does. Its flag turns visible when it is first shown and switches at the
// first step after each second; the drawn opacity follows the flag linearly over a second, a step
// on every other beat, so a pulsing cake redraws at half the beat's rate, in frames drawn for the
// beat anyway, rather than at every frame of an animation.
class CakeFader : public nestbay::ViewedModel {
  Q_OBJECT
  QML_NAMED_ELEMENT(CakeFaderModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(bool hidden READ isHidden NOTIFY hiddenChanged)
  Q_PROPERTY(qreal opacity READ opacity NOTIFY opacityChanged)
  Q_PROPERTY(QColor color READ color NOTIFY colorChanged)

 public:
  static constexpr milliseconds kFade{1000};
  static constexpr int kBeatsPerStep = 2;
  static constexpr milliseconds kStep = kBeatsPerStep * Beat::kInterval;

  explicit CakeFader(QColor color, QObject* parent = nullptr);

  bool isHidden() const { return hidden_; }
  qreal opacity() const { return qreal(shown_) / kFade.count(); }
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  bool isPulsing() const { return beat_ != 0; }

 Q_SIGNALS:
  void hiddenChanged();
  void opacityChanged();
  void colorChanged();

 protected:
  void attachedChange(bool attached) override;

 private:
  void step();
  void toggle();
  void stop();

  QColor color_;
  bool hidden_ = true;
  int shown_ = 0;  // the opacity in milliseconds of a fade, 0 to kFade
  int beats_ = 0;
  milliseconds sinceToggle_{0};
  Beat::Id beat_ = 0;
};

}  // namespace nestbay
