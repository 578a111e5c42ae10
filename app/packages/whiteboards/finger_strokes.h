#pragma once

#include "packages/whiteboards/whiteboard_data.h"

#include <QImage>
#include <QRect>
#include <QRgb>

#include <cstddef>
#include <cstdint>
#include <optional>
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

// Logs that a drawing's entry `entry` cannot be drawn (no finite position or stroke width).
void logUndrawable(std::size_t entry);

}  // namespace nestbay
