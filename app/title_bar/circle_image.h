#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>

namespace nestbay {

// A picture cut to a circle. Qt Quick clips only to rectangles, and the software renderer runs no
// shader effects, so the cut is painted once (again only when the size or source changes); turning
// the item is then the scene graph's work.
class CircleImage : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
  Q_PROPERTY(bool loaded READ isLoaded NOTIFY sourceChanged)

 public:
  explicit CircleImage(QQuickItem* parent = nullptr);

  QUrl source() const { return source_; }
  void setSource(const QUrl& source);
  bool isLoaded() const { return !image_.isNull(); }

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void sourceChanged();

 private:
  QUrl source_;
  QImage image_;
  QImage scaled_;  // image_ at the size last painted
};

}  // namespace nestbay
