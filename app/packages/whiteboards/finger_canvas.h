#pragma once

#include "packages/whiteboards/content_whiteboard.h"
#include "packages/whiteboards/whiteboard_data.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace nestbay {


// The pen a finger drawing starts with; a "data" entry replaces it for the strokes that follow.
struct FingerPen {
  QRgb color = 0xFF000000;
  double width = 3.0;
  bool operator==(const FingerPen&) const = default;
};

// Replays a drawing into a picture (premultiplied ARGB, cleared first; the scene graph lays it over
// the box), drawing units scaled by (sx, sy): a
// straight, round-capped segment from every "point" entry to the entry after it, none across an
// empty entry. A drawing is replayed whole at every painting and may hold a hundred thousand
// entries, too many for QPainter's general stroker (about 30 times too slow), so the segments are
// rasterised here: antialiased, each blended on its own as a separate line would be. A long
// drawing is painted on up to `threads` threads (0: as many as help, at most four), with the same
// picture. Returns false, having logged why, when an entry could not be drawn; the rest of the
// drawing is then left out.
bool paintDrawing(QImage& image, double sx, double sy, const WhiteboardDrawing& drawing, FingerPen& pen,
                  int threads = 0);

// A whiteboard drawing stretched over its widget: 450 x 600 drawing units span the widget's full
// width and height in board cells, so the bottom of a drawing may fall below the box it sits in.
// The item is sized by its view; painting ignores that size and uses the cells.
class FingerCanvas : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(nestbay::ContentWhiteboard* content READ content WRITE setContent NOTIFY contentChanged)
  Q_PROPERTY(qreal cellWidth READ cellWidth WRITE setCellWidth NOTIFY geometryChanged)
  Q_PROPERTY(qreal cellHeight READ cellHeight WRITE setCellHeight NOTIFY geometryChanged)
  Q_PROPERTY(qreal cellsWide READ cellsWide WRITE setCellsWide NOTIFY geometryChanged)
  Q_PROPERTY(qreal cellsHigh READ cellsHigh WRITE setCellsHigh NOTIFY geometryChanged)

 public:
  static constexpr double kUnitsWide = 450;
  static constexpr double kUnitsHigh = 600;

  explicit FingerCanvas(QQuickItem* parent = nullptr);

  ContentWhiteboard* content() const { return content_; }
  void setContent(ContentWhiteboard* content);
  // Paints this drawing instead of a content's (tests, benchmarks).
  void setDrawing(std::shared_ptr<const WhiteboardDrawing> drawing);

  qreal cellWidth() const { return cellWidth_; }
  qreal cellHeight() const { return cellHeight_; }
  qreal cellsWide() const { return cellsWide_; }
  qreal cellsHigh() const { return cellsHigh_; }
  void setCellWidth(qreal value);
  void setCellHeight(qreal value);
  void setCellsWide(qreal value);
  void setCellsHigh(qreal value);

  // The whole painting into a picture of the widget's pixels: scale to drawing units, then replay
  // the drawing from the first pen.
  void paintInto(QImage& image, qreal pixelRatio = 1) const;
  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void contentChanged();
  void geometryChanged();

 private:
  void takeDrawingFromContent();
  void setGeometryValue(qreal& field, qreal value);

  QPointer<ContentWhiteboard> content_;
  std::shared_ptr<const WhiteboardDrawing> drawing_;
  qreal cellWidth_ = 0;
  qreal cellHeight_ = 0;
  qreal cellsWide_ = 0;
  qreal cellsHigh_ = 0;
  QImage picture_;
};

}  // namespace nestbay
