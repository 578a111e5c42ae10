#pragma once

#include "packages/whiteboards/content_whiteboard.h"
#include "packages/whiteboards/finger_strokes.h"
#include "packages/whiteboards/whiteboard_data.h"

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <set>

namespace nestbay {

// A whiteboard drawing stretched over its widget: 450 x 600 drawing units span the widget's full
// width and height in board cells, so the bottom of a drawing may fall below the box it sits in.
// The item is sized by its view; painting ignores that size and uses the cells.
//
// The painted picture is kept: strokes appended to the drawing are laid over it, and only a new
// drawing, a cleared one or a new size replays the whole.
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
  // Paints this drawing instead of a content's (tests, benchmarks), replayed whole.
  void setDrawing(std::shared_ptr<const WhiteboardDrawing> drawing);
  // The drawing grew in place: its new entries are laid over the picture at the next painting.
  void drawingGrew();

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
  // Brings the kept picture up to date for a widget of `pixels` (what paint() lays on screen).
  const QImage& picture(QSize pixels, qreal pixelRatio = 1);
  void paint(QPainter* painter) override;

  // How often the kept picture was replayed whole, and how often strokes were added to it.
  int wholePaintings() const { return wholePaintings_; }
  int addedPaintings() const { return addedPaintings_; }

 Q_SIGNALS:
  void contentChanged();
  void geometryChanged();

 private:
  void takeDrawingFromContent();
  void setGeometryValue(qreal& field, qreal value);
  double scaleX(qreal pixelRatio) const { return pixelRatio * cellWidth_ * cellsWide_ / kUnitsWide; }
  double scaleY(qreal pixelRatio) const { return pixelRatio * cellHeight_ * cellsHigh_ / kUnitsHigh; }

  QPointer<ContentWhiteboard> content_;
  std::shared_ptr<const WhiteboardDrawing> drawing_;
  qreal cellWidth_ = 0;
  qreal cellHeight_ = 0;
  qreal cellsWide_ = 0;
  qreal cellsHigh_ = 0;
  // What the kept picture holds; none: replay the whole at the next painting.
  std::optional<FingerStrokes> strokes_;
  QImage picture_;
  // An entry that cannot be drawn is logged once for the drawing, not at every painting, nor again
  // each time a rotation brings the same list's drawing back; an emptied drawing starts afresh.
  bool undrawableLogged_ = false;
  std::set<qint64> listsLogged_;
  int wholePaintings_ = 0;
  int addedPaintings_ = 0;
};

}  // namespace nestbay
