#pragma once

#include "common/beat.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// A text for a view that changes at moments of its own (a clock's second, a count-down's tick).
// While the beat runs, a change waits for the next beat, at most its interval, and is drawn in the
// frame drawn for the beat anyway instead of a frame of its own; with the beat at rest it passes at
// once. The first text, while the view is built, passes at once too.
class BeatText : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
  Q_PROPERTY(QString text READ text NOTIFY textChanged)

 public:
  using QObject::QObject;
  ~BeatText() override;

  QString source() const { return source_; }
  void setSource(const QString& source);
  QString text() const { return text_; }
  bool isWaiting() const { return beat_ != 0; }

  void classBegin() override {}
  void componentComplete() override { complete_ = true; }

 Q_SIGNALS:
  void sourceChanged();
  void textChanged();

 private:
  void pass();

  bool complete_ = false;
  QString source_;
  QString text_;
  Beat::Id beat_ = 0;
};

}  // namespace nestbay
