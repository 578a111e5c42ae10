#pragma once

#include "common/beat.h"
#include "common/view_link.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// The cake beside a birthday: it fades out and in with a period of 2 s while a view shows it, and
// costs nothing while none does. Its flag turns visible when it is first shown and switches every
// second; the drawn opacity follows the flag linearly over a second, in steps of 100 ms on every
// other beat, so a pulsing cake redraws ten times a second, in frames drawn for the beat anyway,
// rather than at every frame of an animation.
class CakeFader : public nestbay::ViewedModel {
  Q_OBJECT
  QML_NAMED_ELEMENT(CakeFaderModel)
  QML_UNCREATABLE("made by the app")
  Q_PROPERTY(bool hidden READ isHidden NOTIFY hiddenChanged)
  Q_PROPERTY(qreal opacity READ opacity NOTIFY opacityChanged)
  Q_PROPERTY(QColor color READ color NOTIFY colorChanged)

 public:
  static constexpr int kFadeMs = 1000;
  static constexpr int kStepMs = 100;
  static constexpr int kBeatsPerStep = kStepMs / static_cast<int>(Beat::kInterval.count());
  static constexpr int kSteps = kFadeMs / kStepMs;

  explicit CakeFader(QColor color, QObject* parent = nullptr);

  bool isHidden() const { return hidden_; }
  qreal opacity() const { return qreal(level_) / kSteps; }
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
  int level_ = 0;  // opacity in steps, 0 to kSteps
  int beats_ = 0;
  int tick_ = 0;
  Beat::Id beat_ = 0;
};

}  // namespace nestbay
