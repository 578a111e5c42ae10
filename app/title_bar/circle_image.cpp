/*
 * Loads a picture, crops it to its middle square and paints it as a circle. CircleImage::setSource
 * reads and crops once and drops the scaled copy; paint rebuilds that copy when the size in device
 * pixels differs, then fills the circle with it.
 */
#include "title_bar/circle_image.h"

#include <QPainter>
#include <QQuickWindow>

#include <algorithm>

namespace nestbay {

CircleImage::CircleImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setFillColor(Qt::transparent);
}

void CircleImage::setSource(const QUrl& source) {
  if (source_ == source) {
    return;
  }
  source_ = source;
  QString path;
  if (source.isLocalFile()) {
    path = source.toLocalFile();
  } else if (source.scheme() == QLatin1String("qrc")) {
    // QImage names resources by a leading colon: qrc:/a/b.png becomes :/a/b.png. Other schemes
    // leave the path empty and the image null.
    path = QLatin1Char(':') + source.path();
  }
  image_ = path.isEmpty() ? QImage() : QImage(path);
  if (!image_.isNull() && image_.width() != image_.height()) {
    // The middle square fills the circle; nothing is stretched.
    const int side = std::min(image_.width(), image_.height());
    image_ = image_.copy((image_.width() - side) / 2, (image_.height() - side) / 2, side, side);
  }
  // paint compares sizes only, so a stale copy would keep showing the old picture.
  scaled_ = QImage();
  Q_EMIT sourceChanged();
  update();
}

void CircleImage::paint(QPainter* painter) {
  if (image_.isNull()) {
    return;
  }
  const qreal side = std::min(width(), height());
  const QSize pixels = (QSizeF(side, side) * window()->effectiveDevicePixelRatio()).toSize();
  if (pixels.isEmpty()) {
    return;
  }
  if (scaled_.size() != pixels) {
    scaled_ = image_.scaledToWidth(pixels.width(), Qt::SmoothTransformation);
    scaled_.setDevicePixelRatio(window()->effectiveDevicePixelRatio());
  }
  const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
  // A textured brush keeps the circle's edge antialiased, which a clip path would not.
  QBrush brush(scaled_);
  // Moves the texture's origin to the circle's corner, x = 20 in a 100 by 60 item.
  brush.setTransform(QTransform::fromTranslate(circle.x(), circle.y()));
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(brush);
  painter->drawEllipse(circle);
}

}  // namespace nestbay
