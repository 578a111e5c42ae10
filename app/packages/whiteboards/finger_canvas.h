#pragma once

#include "packages/whiteboards/content_whiteboard.h"
#include "packages/whiteboards/whiteboard_data.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QRect>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace nestbay {


// The pen a finger drawing starts with; a "data" entry replaces it for the strokes that follow.
struct FingerPen {
  QRgb color = 0xFF000000;
  double width = 3.0;
  bool operator==(const FingerPen&) const = default;
};

// A pen as the rasteriser measures it, worked out once for all its segments: an axis-aligned
// ellipse of half-axes rx and ry, which in a space whose y is stretched by k = rx / ry is a circle
// of radius rx with an antialiased rim reaching `outer`.
struct FingerPenShape {
  FingerPenShape(quint32 premultiplied, double rx, double ry);

  quint32 color;  // premultiplied
  double rx;
  double ry;
  double k;
  double k2;
  double rim;     // half a pixel at most, in the stretched space
  double outer;
  double outer2;
  double inner2;  // within this squared distance a pixel is wholly covered; negative for none
  double reach;   // outer / k: how far above and below a segment the rim reaches, in rows
};

// A drawing read into straight, round-capped segments in pixels (drawing units scaled by sx, sy),
// each with its pen, ready to be laid into a picture (premultiplied ARGB). It keeps its place in
// the drawing and the pen in force there, so entries appended to the drawing later add their
// segments over the same picture instead of a replay of the whole.
//
// A drawing may hold a hundred thousand entries, too many for QPainter's general stroker (about
// 30 times too slow), so the segments are rasterised here: antialiased, each blended on its own
// as a separate line would be, later ones over earlier ones.
class FingerStrokes {
 public:
  FingerStrokes(double sx, double sy, FingerPen pen = {});

  double sx() const { return sx_; }
  double sy() const { return sy_; }
  const FingerPen& pen() const { return pen_; }
  // Entries read so far; the next read starts after them.
  std::size_t entriesRead() const { return read_; }

  // Reads the entries after those already read: a segment from every "point" entry to the entry
  // after it, none across an empty entry; a "data" entry changes the pen. An entry without a
  // finite position (or, for a pen, stroke width) cannot be drawn: the segments to and from it, or
  // its pen change, are left out and the drawing goes on. Returns false when the entries read now
  // held such an entry.
  bool read(const WhiteboardDrawing& drawing);
  // The first entry read that could not be drawn, if any.
  std::optional<std::size_t> firstUndrawable() const { return firstUndrawable_; }

  // Clears the picture and lays every segment read since the last painting into it, on up to
  // `threads` threads (0: as many as help, at most four), with the same picture.
  void paintWhole(QImage& picture, int threads = 0);
  // Lays the segments read since the last painting over the picture; returns the part changed.
  QRect paintNew(QImage& picture);

 private:
  struct Segment {
    double ax;
    double ay;
    double bx;
    double by;
    std::uint32_t pen;
  };

  void takePen();
  // Painted segments are not needed again: only the pen in force stays.
  void forgetPainted();

  double sx_;
  double sy_;
  FingerPen pen_;
  std::size_t read_ = 0;
  std::optional<std::size_t> firstUndrawable_;
  std::vector<FingerPenShape> pens_;
  std::vector<Segment> segments_;
};

// Replays a whole drawing into a picture (premultiplied ARGB, cleared first; the scene graph lays
// it over the box) with `pen` as the first pen, which holds the last pen afterwards. Returns false,
// having logged the first one, when entries could not be drawn; they alone are left out.
bool paintDrawing(QImage& image, double sx, double sy, const WhiteboardDrawing& drawing, FingerPen& pen,
                  int threads = 0);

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
