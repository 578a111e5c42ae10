#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace nestbay {

// A picture cut to a circle: the round picture of a profile, a weather icon or the logo. Until the
// picture is there, and when it cannot be, the circle shows only its plain colour. Pictures over
// HTTPS come from the engine's picture cache; a local or resource file is read at once.
//
// Qt Quick clips only to rectangles, and the software renderer runs no shader effects, so the cut
// is painted once (again only when the size or picture changes); turning the item is then the
// scene graph's work.
class CircleImage : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  Q_PROPERTY(Status status READ status NOTIFY statusChanged)
  Q_PROPERTY(bool loaded READ isLoaded NOTIFY statusChanged)

 public:
  enum class Status { Null, Loading, Ready, Error };
  Q_ENUM(Status)

  explicit CircleImage(QQuickItem* parent = nullptr);

  QUrl source() const { return source_; }
  void setSource(const QUrl& source);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  Status status() const { return status_; }
  bool isLoaded() const { return status_ == Status::Ready; }

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void sourceChanged();
  void colorChanged();
  void statusChanged();

 protected:
  void componentComplete() override;

 private:
  void load();
  void show(const QImage& image);

  QUrl source_;
  QColor color_ = Qt::transparent;
  Status status_ = Status::Null;
  QImage image_;
  QImage scaled_;  // image_ at the size last painted
};

}  // namespace nestbay
