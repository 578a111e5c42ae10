/*
 * Paints a whiteboard drawing into a kept image and lays that image on the item. The drawing is
 * shared with the content, which either replaces it or lets it grow; the two signals connected in
 * setContent tell which. Changes only mark the item for repainting, and picture() then decides
 * between a whole replay, adding the new strokes, or reusing the image as it is.
 */
#include "packages/whiteboards/finger_canvas.h"

#include "common/log.h"
#include "packages/whiteboards/content_whiteboard.h"

#include <QPainter>
#include <QQuickWindow>

namespace nestbay {

FingerCanvas::FingerCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setFillColor(Qt::transparent);
}

void FingerCanvas::setContent(ContentWhiteboard* content) {
  if (content_ == content) {
    return;
  }
  if (content_) {
    disconnect(content_, nullptr, this, nullptr);
  }
  content_ = content;
  if (content_) {
    connect(content_, &ContentWhiteboard::drawingChanged, this, &FingerCanvas::takeDrawingFromContent);
    connect(content_, &ContentWhiteboard::strokesAdded, this, &FingerCanvas::drawingGrew);
  }
  // The signals report later changes only, so the drawing the content already has is fetched here.
  takeDrawingFromContent();
  Q_EMIT contentChanged();
}

void FingerCanvas::takeDrawingFromContent() {
  const auto drawing = content_ ? content_->drawing() : nullptr;
  if (!drawing || drawing->empty()) {
    listsLogged_.clear();  // a new load, or a list cleared
  }
  setDrawing(drawing);
  // Must follow setDrawing, which clears the flag. A list logged earlier gets it back, so its
  // return in the rotation logs nothing.
  undrawableLogged_ = content_ && listsLogged_.count(content_->currentList().id) > 0;
}

void FingerCanvas::setDrawing(std::shared_ptr<const WhiteboardDrawing> drawing) {
  // Without strokes_ the next picture() replays the whole drawing.
  strokes_.reset();
  undrawableLogged_ = false;
  drawing_ = std::move(drawing);
  update();
}

void FingerCanvas::drawingGrew() {
  if (!drawing_ || (strokes_ && drawing_->size() < strokes_->entriesRead())) {
    strokes_.reset();  // not grown after all: the whole again
  }
  update();
}

void FingerCanvas::setGeometryValue(qreal& field, qreal value) {
  if (field != value) {
    field = value;
    Q_EMIT geometryChanged();
    update();
  }
}

void FingerCanvas::setCellWidth(qreal value) { setGeometryValue(cellWidth_, value); }
void FingerCanvas::setCellHeight(qreal value) { setGeometryValue(cellHeight_, value); }
void FingerCanvas::setCellsWide(qreal value) { setGeometryValue(cellsWide_, value); }
void FingerCanvas::setCellsHigh(qreal value) { setGeometryValue(cellsHigh_, value); }

void FingerCanvas::paintInto(QImage& image, qreal pixelRatio) const {
  if (!drawing_) {
    image.fill(Qt::transparent);
    return;
  }
  // Every painting starts from the first pen, so painting the same drawing twice gives the same
  // picture.
  FingerPen pen;
  paintDrawing(image, scaleX(pixelRatio), scaleY(pixelRatio), *drawing_, pen);
}

const QImage& FingerCanvas::picture(QSize pixels, qreal pixelRatio) {
  // Pixels per drawing unit: cells 150 wide, 3 of them, at ratio 2 give 2 * 150 * 3 / 450 = 2.
  const double sx = scaleX(pixelRatio);
  const double sy = scaleY(pixelRatio);
  if (!strokes_ || picture_.size() != pixels || strokes_->sx() != sx || strokes_->sy() != sy) {
    if (picture_.size() != pixels) {
      // The new image's pixels are uninitialised; paintWhole clears them first, and accepts only
      // this format.
      picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }
    strokes_.emplace(sx, sy);
    if (drawing_) {
      strokes_->read(*drawing_);
    }
    strokes_->paintWhole(picture_);
    // With 40 entries read and 46 now present, read() pairs entry 40 with the first new one, so a
    // stroke continues without a gap.
    ++wholePaintings_;
  } else if (drawing_ && drawing_->size() > strokes_->entriesRead()) {
    strokes_->read(*drawing_);
    strokes_->paintNew(picture_);
    ++addedPaintings_;
  }
  if (strokes_->firstUndrawable() && !undrawableLogged_) {
    undrawableLogged_ = true;
    if (content_) {
      listsLogged_.insert(content_->currentList().id);
    }
    logUndrawable(*strokes_->firstUndrawable());
  }
  return picture_;
}

void FingerCanvas::paint(QPainter* painter) {
  // The image is made in device pixels and drawn at the item's logical size: 300 x 200 at ratio
  // 1.5 is painted as 450 x 300. Without a window the ratio is 1.
  const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1;
  const QSize pixels = (size() * ratio).toSize();
  if (pixels.isEmpty()) {
    return;
  }
  painter->drawImage(QRectF(QPointF(0, 0), size()), picture(pixels, ratio));
}

}  // namespace nestbay
