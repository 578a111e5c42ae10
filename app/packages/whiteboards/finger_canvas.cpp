#include "packages/whiteboards/finger_canvas.h"

#include "common/log.h"
#include "packages/whiteboards/content_whiteboard.h"

#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace nestbay {
namespace {

// x's four 8-bit channels times a / 255, rounded.
inline quint32 byteMul(quint32 x, quint32 a) {
  quint32 t = (x & 0xFF00FFu) * a;
  t = ((t + ((t >> 8) & 0xFF00FFu) + 0x800080u) >> 8) & 0xFF00FFu;
  x = ((x >> 8) & 0xFF00FFu) * a;
  x = (x + ((x >> 8) & 0xFF00FFu) + 0x800080u) & 0xFF00FF00u;
  return x | t;
}

// Segments are laid from the last to the first, each under what is already there (destination
// over, both premultiplied): the same picture as painting them in order, but a pixel that is
// already opaque needs no more work, and in a long drawing most pixels are soon covered.
inline void blendUnder(quint32& dst, quint32 src) { dst += byteMul(src, 255 - (dst >> 24)); }

// One round-capped segment in pixels, from a to b, with a pen that is an axis-aligned ellipse of
// half-axes rx and ry (the pen's width stretched like the drawing). Measured in a space whose y is
// stretched by rx / ry the pen is a circle, so coverage comes from the distance to the segment
// there, turned back into pixels for the antialiased rim.
class Rasterizer {
 public:
  explicit Rasterizer(QImage& image)
      : bits_(image.bits()), stride_(image.bytesPerLine()), width_(image.width()), height_(image.height()) {}

  void segment(double ax, double ay, double bx, double by, double rx, double ry, quint32 premultiplied) {
    const double k = rx / ry;
    const double radius = rx;
    const double rim = 0.5 * std::max(1.0, k);  // half a pixel at most, in the stretched space
    const int x0 = clampedFloor(std::min(ax, bx) - rx - 1, width_);
    const int x1 = clampedFloor(std::max(ax, bx) + rx + 2, width_);
    const int y0 = clampedFloor(std::min(ay, by) - ry - 1, height_);
    const int y1 = clampedFloor(std::max(ay, by) + ry + 2, height_);
    if (x0 >= x1 || y0 >= y1) {
      return;
    }
    const double qax = ax;
    const double qay = ay * k;
    const double dx = bx - ax;
    const double dy = (by - ay) * k;
    const double length2 = dx * dx + dy * dy;
    const double invLength2 = length2 > 0 ? 1 / length2 : 0;
    const double outer2 = (radius + rim) * (radius + rim);
    const double inner2 = radius > rim ? (radius - rim) * (radius - rim) : -1;
    for (int y = y0; y < y1; ++y) {
      auto* row = reinterpret_cast<quint32*>(bits_ + static_cast<qsizetype>(y) * stride_);
      const double vy = (y + 0.5) * k - qay;
      const double tyPart = vy * dy;
      for (int x = x0; x < x1; ++x) {
        if ((row[x] >> 24) == 0xFF) {
          continue;
        }
        const double vx = x + 0.5 - qax;
        const double t = std::clamp((vx * dx + tyPart) * invLength2, 0.0, 1.0);
        const double ex = vx - t * dx;
        const double ey = vy - t * dy;
        const double d2 = ex * ex + ey * ey;
        if (d2 >= outer2) {
          continue;
        }
        if (d2 <= inner2) {
          blendUnder(row[x], premultiplied);
          continue;
        }
        const double distance = std::sqrt(d2);
        double coverage = 1;
        if (distance > 0) {
          const double nx = ex / distance;
          const double ny = ey / distance * k;
          coverage = std::clamp(0.5 - (distance - radius) / std::sqrt(nx * nx + ny * ny), 0.0, 1.0);
        }
        const auto alpha = static_cast<quint32>(coverage * 255 + 0.5);
        if (alpha != 0) {
          blendUnder(row[x], byteMul(premultiplied, alpha));
        }
      }
    }
  }

 private:
  static int clampedFloor(double value, int limit) {
    return static_cast<int>(std::floor(std::clamp(value, 0.0, static_cast<double>(limit))));
  }

  uchar* bits_;
  qsizetype stride_;
  int width_;
  int height_;
};

bool finite(const WhiteboardPointData& entry) { return std::isfinite(entry.x) && std::isfinite(entry.y); }

}  // namespace

bool paintDrawing(QImage& image, double sx, double sy, const WhiteboardDrawing& drawing, FingerPen& pen) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied) {
    log(QStringLiteral("A whiteboard is painted only into premultiplied ARGB pictures"));
    return false;
  }
  image.fill(Qt::transparent);
  if (!(sx > 0) || !(sy > 0) || image.isNull()) {
    return true;
  }
  // First the segments and their pens, in order, up to an entry that cannot be drawn.
  struct Stroke {
    quint32 color;  // premultiplied
    double rx;
    double ry;
  };
  std::vector<Stroke> pens;
  std::vector<std::pair<std::size_t, std::size_t>> segments;  // (from entry, pen)
  auto takePen = [&] {
    // A pen of no width is a hairline of one pixel, as in QPainter.
    const double half = pen.width > 0 ? pen.width / 2 : 0;
    pens.push_back(Stroke{qPremultiply(pen.color), half > 0 ? half * sx : 0.5, half > 0 ? half * sy : 0.5});
  };
  takePen();
  bool whole = true;
  for (std::size_t i = 0; i + 1 < drawing.size(); ++i) {
    const WhiteboardEntry& from = drawing[i];
    const WhiteboardEntry& to = drawing[i + 1];
    if (!from || !to) {
      continue;
    }
    if (from->kind() == WhiteboardPointData::Kind::Point) {
      if (!finite(*from) || !finite(*to)) {
        log(QStringLiteral("Whiteboard entry %1 has no finite position; the rest of the drawing is left out")
                .arg(finite(*from) ? i + 1 : i));
        whole = false;
        break;
      }
      if ((pens.back().color >> 24) != 0) {
        segments.emplace_back(i, pens.size() - 1);
      }
    } else if (from->kind() == WhiteboardPointData::Kind::Data) {
      if (!std::isfinite(from->strokeWidth)) {
        log(QStringLiteral("Whiteboard entry %1 has no finite stroke width; the rest of the drawing is left out").arg(i));
        whole = false;
        break;
      }
      pen = FingerPen{from->color, from->strokeWidth};
      takePen();
    }
  }
  Rasterizer raster(image);
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    const WhiteboardPointData& from = *drawing[it->first];
    const WhiteboardPointData& to = *drawing[it->first + 1];
    const Stroke& stroke = pens[it->second];
    raster.segment(from.x * sx, from.y * sy, to.x * sx, to.y * sy, stroke.rx, stroke.ry, stroke.color);
  }
  return whole;
}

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
  }
  takeDrawingFromContent();
  Q_EMIT contentChanged();
}

void FingerCanvas::takeDrawingFromContent() {
  setDrawing(content_ ? content_->drawing() : nullptr);
}

void FingerCanvas::setDrawing(std::shared_ptr<const WhiteboardDrawing> drawing) {
  drawing_ = std::move(drawing);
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
  paintDrawing(image, pixelRatio * cellWidth_ * cellsWide_ / kUnitsWide, pixelRatio * cellHeight_ * cellsHigh_ / kUnitsHigh,
               *drawing_, pen);
}

void FingerCanvas::paint(QPainter* painter) {
  const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1;
  const QSize pixels = (size() * ratio).toSize();
  if (pixels.isEmpty()) {
    return;
  }
  if (picture_.size() != pixels) {
    picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  }
  paintInto(picture_, ratio);
  painter->drawImage(QRectF(QPointF(0, 0), size()), picture_);
}

}  // namespace nestbay
