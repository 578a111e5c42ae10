/*
 * Paints a picture cut to a circle, or a plain coloured disc in its place. A new source leads to
 * load, which reads local and resource files at once and asks the picture cache for anything else;
 * a picture from either goes through show, which sets the status and asks for a repaint. paint
 * keeps a copy scaled to device pixels, so repeated repaints at one size need no new scaling.
 */
#include "packages/common/circle_image.h"

#include "common/log.h"
#include "packages/common/network_pictures.h"

#include <QImageReader>
#include <QPainter>
#include <QQmlEngine>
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
  Q_EMIT sourceChanged();
  // A view's item gets its engine when it is complete; the load waits for that.
  if (isComponentComplete()) {
    load();
  }
}

void CircleImage::setColor(const QColor& color) {
  if (color_ == color) {
    return;
  }
  color_ = color;
  Q_EMIT colorChanged();
  update();
}

void CircleImage::componentComplete() {
  QQuickPaintedItem::componentComplete();
  load();
}

void CircleImage::load() {
  // The old picture goes at once, so the disc of color_ stands in until the new one arrives.
  image_ = QImage();
  scaled_ = QImage();
  update();
  if (source_.isEmpty()) {
    status_ = Status::Null;
    Q_EMIT statusChanged();
    return;
  }
  QString path;
  if (source_.isLocalFile()) {
    path = source_.toLocalFile();
  } else if (source_.scheme() == QLatin1String("qrc")) {
    // Qt opens resources by a colon path: "qrc:/a.png" becomes ":/a.png".
    path = QLatin1Char(':') + source_.path();
  }
  if (!path.isEmpty()) {
    // Our own files, read at once; held to the same size bounds as a download all the same.
    QImageReader reader(path);
    const QSize size = reader.size();
    QImage image;
    if (size.width() > PictureCache::kMaxPixels || size.height() > PictureCache::kMaxPixels ||
        qint64(size.width()) * size.height() > PictureCache::kMaxArea) {
      log(QStringLiteral("The picture %1 of %2 x %3 pixels is too large")
              .arg(path)
              .arg(size.width())
              .arg(size.height()));
    } else {
      image = reader.read();
    }
    if (!image.isNull() && image.width() != image.height()) {
      // The middle square fills the circle; nothing is stretched.
      const int side = std::min(image.width(), image.height());
      // For 300 x 200 the side is 200 and the cut starts at x 50, y 0.
      image = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    }
    show(image);
    return;
  }
  NetworkPictures* pictures = NetworkPictures::of(qmlEngine(this));
  if (pictures == nullptr) {
    show(QImage());
    return;
  }
  status_ = Status::Loading;
  Q_EMIT statusChanged();
  const QUrl wanted = source_;
  pictures->cache().fetch(wanted, this, [this, wanted](const QImage& image) {
    // The source may have changed since the request; a late answer for the old one is dropped.
    if (source_ == wanted) {
      show(image);
    }
  });
}

void CircleImage::show(const QImage& image) {
  image_ = image;
  // paint compares sizes only, so a scaled copy of the previous picture would otherwise be kept.
  scaled_ = QImage();
  status_ = image.isNull() ? Status::Error : Status::Ready;
  Q_EMIT statusChanged();
  update();
}

void CircleImage::paint(QPainter* painter) {
  const qreal side = std::min(width(), height());
  const qreal ratio = window() != nullptr ? window()->effectiveDevicePixelRatio() : 1.0;
  // A side of 40 units at a ratio of 2 needs 80 pixels.
  const QSize pixels = (QSizeF(side, side) * ratio).toSize();
  if (pixels.isEmpty()) {
    return;
  }
  const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  if (color_.alpha() > 0 && (image_.isNull() || image_.hasAlphaChannel())) {
    painter->setBrush(color_);
    painter->drawEllipse(circle);
  }
  if (image_.isNull()) {
    return;
  }
  if (scaled_.size() != pixels) {
    scaled_ = image_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled_.setDevicePixelRatio(ratio);
  }
  // A textured brush keeps the circle's edge antialiased, which a clip path would not.
  QBrush brush(scaled_);
  // A texture starts at the item's origin, so it is moved to the circle's corner: in a 100 x 40
  // item that is x 30, y 0.
  brush.setTransform(QTransform::fromTranslate(circle.x(), circle.y()));
  painter->setBrush(brush);
  painter->drawEllipse(circle);
}

}  // namespace nestbay
