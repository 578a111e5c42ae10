#include "packages/whiteboards/finger_strokes.h"

#include "common/log.h"
#include "packages/whiteboards/paint_crew.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// v held to 0 .. 1, a value that is no number staying one: std::clamp's result, written so that
// it compiles to min and max instructions. A pixel's projection and coverage fall either side of
// the bounds at random, where a branch is mispredicted about every other time.
inline double clamp01(double v) {
#if defined(__SSE2__)
  // max(a, b) is a > b ? a : b, min(a, b) a < b ? a : b: b when either is no number.
  return _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(1.0), _mm_max_sd(_mm_set_sd(0.0), _mm_set_sd(v))));
#else
  v = 0.0 > v ? 0.0 : v;
  return 1.0 < v ? 1.0 : v;
#endif
}

// value's floor held to lo .. hi; lo for no number at all.
inline int clampedFloor(double value, int lo, int hi) {
  if (!(value > lo)) {
    return lo;
  }
  return value < hi ? static_cast<int>(value) : hi;
}

// The pixels a segment's rim may reach are those from ceil(first) up to before floor(last) + 1,
// held to a picture's lo .. hi. Worked out here with a conversion instead of std::ceil and
// std::floor, which baseline x86-64 has no instruction for; a value that is no number gives lo.
inline int ceilHeld(double first, int lo, int hi) {
  if (!(first > lo)) {
    return lo;
  }
  if (first > hi - 1) {
    return hi;
  }
  const int t = static_cast<int>(first);  // toward zero
  return t < first ? t + 1 : t;
}

inline int floorNextHeld(double last, int lo, int hi) {
  if (!(last >= lo)) {
    return lo;
  }
  if (!(last < hi - 1)) {
    return hi;
  }
  const int t = static_cast<int>(last);
  return (last < t ? t - 1 : t) + 1;
}

// The rows of lo .. hi whose pixel centres the rim of a segment from ay to by may reach.
inline void rimRows(const FingerPenShape& pen, double ay, double by, int lo, int hi, int& first, int& end) {
  first = ceilHeld(std::min(ay, by) - pen.reach - 0.5, lo, hi);
  end = floorNextHeld(std::max(ay, by) + pen.reach - 0.5, lo, hi);
}

// The rectangle of pixels a rasteriser paints: `bits` is the pixel at (left, top), the others
// follow at `stride` bytes a row. Coordinates stay those of the whole picture, so a band or a
// patch of it paints exactly the pixels the whole would.
struct Target {
  uchar* bits;
  qsizetype stride;
  int left;
  int top;
  int right;
  int bottom;
};

// One round-capped segment in pixels, from a to b, with a pen that is an axis-aligned ellipse of
// half-axes rx and ry (the pen's width stretched like the drawing). Measured in a space whose y is
// stretched by rx / ry the pen is a circle, so coverage comes from the distance to the segment
// there, turned back into pixels for the antialiased rim.
//
// Laid front to back, most of a long drawing lands on pixels already opaque, so the rasteriser
// keeps one bit per pixel for "opaque" and walks only the clear bits of each row, 64 pixels a
// word: a segment hidden under later ones costs a few word tests a row. A long slanting segment visits per row only the
// stretch its body can reach, not its whole bounding box.
class Rasterizer {
 public:
  explicit Rasterizer(const Target& target)
      : target_(target),
        words_((target.right - target.left + 63) / 64),
        rows_(std::max(0, target.bottom - target.top)),
        opaque_(static_cast<std::size_t>(words_) * static_cast<std::size_t>(rows_)) {}

  void segment(double ax, double ay, double bx, double by, const FingerPenShape& pen) {
    // The pixels whose centres the rim may reach: outer to either side, reach above and below.
    int y0 = 0;
    int y1 = 0;
    rimRows(pen, ay, by, target_.top, target_.bottom, y0, y1);
    if (y0 >= y1) {
      return;
    }
    const double outer = pen.outer;
    const int x0 = ceilHeld(std::min(ax, bx) - outer - 0.5, target_.left, target_.right);
    const int x1 = floorNextHeld(std::max(ax, bx) + outer - 0.5, target_.left, target_.right);
    if (x0 >= x1) {
      return;
    }
    // The words of a row the bounding box covers, and the bits it covers in the first and last.
    const Span box(x0 - target_.left, x1 - target_.left);
    std::uint64_t* opaque =
        opaque_.data() + static_cast<std::size_t>(y0 - target_.top) * static_cast<std::size_t>(words_);
    // Most segments of a long drawing lie wholly under later ones: the rows already opaque are
    // passed before anything about the segment is worked out.
    int y = y0;
    while (y < y1 && box.allSet(opaque)) {
      ++y;
      opaque += words_;
    }
    if (y == y1) {
      return;
    }
    const quint32 premultiplied = pen.color;
    const double k = pen.k;
    const double k2 = pen.k2;
    const double radius = pen.rx;
    const double outer2 = pen.outer2;
    const double inner2 = pen.inner2;
    const double qax = ax;
    const double qay = ay * k;
    const double dx = bx - ax;
    const double dy = (by - ay) * k;
    const double length2 = dx * dx + dy * dy;
    const double invLength2 = length2 > 0 ? 1 / length2 : 0;
    const Body body(dx, dy, outer);
    auto* row = reinterpret_cast<quint32*>(target_.bits + static_cast<qsizetype>(y - target_.top) * target_.stride);
    for (; y < y1;
         ++y, opaque += words_, row = reinterpret_cast<quint32*>(reinterpret_cast<uchar*>(row) + target_.stride)) {
      const double vy = (y + 0.5) * k - qay;
      if (box.allSet(opaque)) {
        continue;
      }
      int from = x0;
      int to = x1;
      if (body.slanted) {
        double lo = 0;
        double hi = 0;
        if (!body.reach(vy, lo, hi)) {
          continue;
        }
        // A pixel to spare either side.
        from = clampedFloor(lo + qax - 1.5, x0, x1);
        to = clampedFloor(hi + qax + 1.5, x0, x1 - 1) + 1;
      }
      const double tyPart = vy * dy;
      const Span span = body.slanted ? Span(from - target_.left, to - target_.left) : box;
      // The segment's pixels on a row are one run (it is convex): after the run, the row is done.
      bool reached = false;
      bool past = false;
      for (int w = span.first; !past && span.first <= span.last && w <= span.last; ++w) {
        std::uint64_t clear = ~opaque[w];
        if (w == span.first) {
          clear &= span.firstMask;
        }
        if (w == span.last) {
          clear &= span.lastMask;
        }
        std::uint64_t nowOpaque = 0;
        while (clear != 0) {
          const int bit = std::countr_zero(clear);
          clear &= clear - 1;
          const int x = (w << 6) + bit;
          const double vx = x + target_.left + 0.5 - qax;
          const double t = clamp01((vx * dx + tyPart) * invLength2);
          const double ex = vx - t * dx;
          const double ey = vy - t * dy;
          const double d2 = ex * ex + ey * ey;
          if (!(d2 < outer2)) {  // outside, or no number at all
            if (reached) {
              past = true;
              break;
            }
            continue;
          }
          reached = true;
          quint32& pixel = row[x];
          if (d2 <= inner2) {
            blendUnder(pixel, premultiplied);
          } else {
            // The distance past the pen's edge, divided by the length of the distance's gradient
            // in pixels, (ex, ey k) / distance, turns it back into pixels.
            const double distance = std::sqrt(d2);
            const double slope = std::sqrt(ex * ex + k2 * ey * ey);
            const double coverage = slope > 0 ? clamp01(0.5 - (distance - radius) * distance / slope) : 1.0;
            const auto alpha = static_cast<quint32>(coverage * 255 + 0.5);
            if (alpha == 0) {
              continue;
            }
            blendUnder(pixel, byteMul(premultiplied, alpha));
          }
          if ((pixel >> 24) == 0xFF) {
            nowOpaque |= std::uint64_t{1} << bit;
          }
        }
        opaque[w] |= nowOpaque;
      }
    }
  }

 private:
  // Where a row meets the segment's body, the band of points within r of the segment from the
  // origin to (dx, dy) whose projection falls on it, in the stretched space. Only worth working
  // out when the segment slants across many rows and columns; its round ends lie within the
  // bounding box the caller walks anyway.
  struct Body {
    Body(double dx, double dy, double r)
        : slanted(std::min(std::abs(dx), std::abs(dy)) > 4 * r),
          dx(dx),
          dy(dy),
          half(0.5 * (dx * dx + dy * dy)),
          width(r * std::sqrt(dx * dx + dy * dy)),
          invDx(slanted ? 1 / dx : 0),
          invDy(slanted ? 1 / dy : 0),
          r(r) {}

    // The interval of x (relative to the segment's start) on the row at vy; false when empty.
    bool reach(double vy, double& lo, double& hi) const {
      // |x dy - vy dx| <= r |d|, and 0 <= x dx + vy dy <= |d|^2.
      double a = (vy * dx - width) * invDy;
      double b = (vy * dx + width) * invDy;
      double c = (-vy * dy) * invDx;
      double d = (2 * half - vy * dy) * invDx;
      if (a > b) {
        std::swap(a, b);
      }
      if (c > d) {
        std::swap(c, d);
      }
      lo = std::max(a, c);
      hi = std::min(b, d);
      // The round ends: the squares around them, on the rows they reach.
      if (std::abs(vy) <= r) {
        lo = std::min(lo, -r);
        hi = std::max(hi, r);
      }
      if (std::abs(vy - dy) <= r) {
        lo = std::min(lo, dx - r);
        hi = std::max(hi, dx + r);
      }
      return lo <= hi;
    }

    bool slanted;
    double dx;
    double dy;
    double half;
    double width;
    double invDx;
    double invDy;
    double r;
  };

  // Pixels from x0 up to x1 of a row (relative to the target's left, x0 < x1) as words of
  // opaque bits: the first and last word and the bits of them that belong.
  struct Span {
    Span(int x0, int x1)
        : first(x0 >> 6),
          last((x1 - 1) >> 6),
          firstMask(~std::uint64_t{0} << (x0 & 63)),
          lastMask(~std::uint64_t{0} >> (63 - ((x1 - 1) & 63))) {}

    // True when every pixel of the span is opaque in the row.
    bool allSet(const std::uint64_t* opaque) const {
      if (first == last) {
        const std::uint64_t want = firstMask & lastMask;
        return (opaque[first] & want) == want;
      }
      if ((opaque[first] & firstMask) != firstMask || (opaque[last] & lastMask) != lastMask) {
        return false;
      }
      for (int w = first + 1; w < last; ++w) {
        if (opaque[w] != ~std::uint64_t{0}) {
          return false;
        }
      }
      return true;
    }

    int first;
    int last;
    std::uint64_t firstMask;
    std::uint64_t lastMask;
  };

  Target target_;
  int words_;
  int rows_;
  // One bit per pixel, set once the pixel is opaque; rows of words_ words.
  std::vector<std::uint64_t> opaque_;
};

// Below this many segments one thread paints faster than several start.
constexpr std::size_t kSegmentsPerThread = 2000;
constexpr int kMaxThreads = 4;

bool finite(const WhiteboardPointData& entry) { return std::isfinite(entry.x) && std::isfinite(entry.y); }

Target wholeOf(QImage& image) {
  return Target{image.bits(), image.bytesPerLine(), 0, 0, image.width(), image.height()};
}

bool paintable(const QImage& image) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied) {
    log(QStringLiteral("A whiteboard is painted only into premultiplied ARGB pictures"));
    return false;
  }
  return !image.isNull();
}

}  // namespace

void logUndrawable(std::size_t entry) {
  log(QStringLiteral("Whiteboard entry %1 has no finite position or stroke width; its segments are left out")
          .arg(entry));
}

FingerPenShape::FingerPenShape(quint32 premultiplied, double rx, double ry)
    : color(premultiplied),
      rx(rx),
      ry(ry),
      k(rx / ry),
      k2(k * k),
      rim(0.5 * std::max(1.0, k)),
      outer(rx + rim),
      outer2(outer * outer),
      inner2(rx > rim ? (rx - rim) * (rx - rim) : -1),
      reach(outer / k) {}

FingerStrokes::FingerStrokes(double sx, double sy, FingerPen pen) : sx_(sx), sy_(sy), pen_(pen) { takePen(); }

void FingerStrokes::takePen() {
  // A pen of no width is a hairline of one pixel, as in QPainter.
  const double half = pen_.width > 0 ? pen_.width / 2 : 0;
  pens_.emplace_back(qPremultiply(pen_.color), half > 0 ? half * sx_ : 0.5, half > 0 ? half * sy_ : 0.5);
}

void FingerStrokes::forgetPainted() {
  segments_.clear();
  pens_.erase(pens_.begin(), pens_.end() - 1);
}

bool FingerStrokes::read(const WhiteboardDrawing& drawing) {
  // The entry read last pairs with the first new one.
  const std::size_t start = read_ > 0 ? read_ - 1 : 0;
  read_ = std::max(read_, drawing.size());
  bool drawable = true;
  const auto undrawable = [&](std::size_t at) {
    drawable = false;
    if (!firstUndrawable_) {
      firstUndrawable_ = at;
    }
  };
  const bool shows = sx_ > 0 && sy_ > 0;
  if (shows) {
    segments_.reserve(segments_.size() + (drawing.size() - start));
  }
  for (std::size_t i = start; i + 1 < drawing.size(); ++i) {
    const WhiteboardEntry& from = drawing[i];
    const WhiteboardEntry& to = drawing[i + 1];
    if (!from || !to) {
      continue;
    }
    if (from->kind() == WhiteboardPointData::Kind::Point) {
      if (!finite(*from) || !finite(*to)) {
        undrawable(finite(*from) ? i + 1 : i);
        continue;
      }
      if (shows && (pens_.back().color >> 24) != 0) {
        segments_.push_back(Segment{from->x * sx_, from->y * sy_, to->x * sx_, to->y * sy_,
                                    static_cast<std::uint32_t>(pens_.size() - 1)});
      }
    } else if (from->kind() == WhiteboardPointData::Kind::Data) {
      if (!std::isfinite(from->strokeWidth)) {
        undrawable(i);  // the pen in force stays
        continue;
      }
      pen_ = FingerPen{from->color, from->strokeWidth};
      takePen();
    }
  }
  return drawable;
}

void FingerStrokes::paintWhole(QImage& picture, int threads) {
  if (!paintable(picture)) {
    return;
  }
  picture.fill(Qt::transparent);
  const auto paint = [this](Rasterizer& raster, const Segment& segment) {
    raster.segment(segment.ax, segment.ay, segment.bx, segment.by, pens_[segment.pen]);
  };
  // A long drawing is painted in bands of rows on a few threads: each pixel still takes its
  // segments in the same order, so the picture is the same as from one thread.
  const int height = picture.height();
  if (threads <= 0) {
    threads = segments_.size() < kSegmentsPerThread
                  ? 1
                  : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxThreads);
  }
  threads = std::min(threads, std::max(1, height));
  const int bands = threads == 1 ? 1 : 2 * threads;
  if (bands == 1) {
    Rasterizer raster(wholeOf(picture));
    for (auto it = segments_.rbegin(); it != segments_.rend(); ++it) {
      paint(raster, *it);
    }
    forgetPainted();
    return;
  }
  // Every thread first sorts a run of the segments into the bands holding the rows they reach, as
  // the rasteriser works them out; once all runs are sorted, each takes bands and paints their
  // segments, last first: the later runs', then the earlier.
  const int runs = threads;
  const std::size_t count = segments_.size();
  const auto runStart = [&](int run) { return count * static_cast<std::size_t>(run) / static_cast<std::size_t>(runs); };
  const auto bandTop = [&](int band) { return height * band / bands; };
  std::vector<int> bandOf(static_cast<std::size_t>(height));
  for (int band = 0; band < bands; ++band) {
    std::fill(bandOf.begin() + bandTop(band), bandOf.begin() + bandTop(band + 1), band);
  }
  // The segments of run r in band b, last first, at r * bands + b.
  std::vector<std::vector<std::uint32_t>> inBand(static_cast<std::size_t>(runs * bands));
  std::atomic<int> nextRun{0};
  std::atomic<int> runsSorted{0};
  std::atomic<int> nextBand{0};
  const auto sortRun = [&](int run) {
    std::vector<std::uint32_t>* lists = inBand.data() + static_cast<std::size_t>(run * bands);
    const std::size_t from = runStart(run);
    const std::size_t to = runStart(run + 1);
    for (int band = 0; band < bands; ++band) {
      lists[band].reserve((to - from) / static_cast<std::size_t>(bands) * 5 / 4);
    }
    for (std::size_t i = to; i-- > from;) {
      const Segment& segment = segments_[i];
      int fromRow = 0;
      int toRow = 0;
      rimRows(pens_[segment.pen], segment.ay, segment.by, 0, height, fromRow, toRow);
      if (fromRow >= toRow) {
        continue;
      }
      const int last = bandOf[static_cast<std::size_t>(toRow - 1)];
      for (int band = bandOf[static_cast<std::size_t>(fromRow)]; band <= last; ++band) {
        lists[band].push_back(static_cast<std::uint32_t>(i));
      }
    }
  };
  const std::function<void()> work = [&] {
    for (int run = nextRun++; run < runs; run = nextRun++) {
      sortRun(run);
      if (++runsSorted == runs) {
        runsSorted.notify_all();
      }
    }
    for (int sorted = runsSorted.load(); sorted < runs; sorted = runsSorted.load()) {
      runsSorted.wait(sorted);
    }
    for (int band = nextBand++; band < bands; band = nextBand++) {
      Target target = wholeOf(picture);
      target.top = bandTop(band);
      target.bottom = bandTop(band + 1);
      target.bits += static_cast<qsizetype>(target.top) * target.stride;
      Rasterizer raster(target);
      for (int run = runs; run-- > 0;) {
        for (const std::uint32_t i : inBand[static_cast<std::size_t>(run * bands + band)]) {
          paint(raster, segments_[i]);
        }
      }
    }
  };
  if (!PaintCrew::instance().run(threads - 1, work)) {
    work();  // the crew is busy with another picture: this thread does it all
  }
  forgetPainted();
}

QRect FingerStrokes::paintNew(QImage& picture) {
  if (segments_.empty() || !paintable(picture)) {
    forgetPainted();
    return {};
  }
  // Where the new segments may reach, within the picture.
  double left = std::numeric_limits<double>::infinity();
  double top = left;
  double right = -left;
  double bottom = -left;
  for (const Segment& segment : segments_) {
    const FingerPenShape& pen = pens_[segment.pen];
    left = std::min(left, std::min(segment.ax, segment.bx) - pen.rx - 1);
    right = std::max(right, std::max(segment.ax, segment.bx) + pen.rx + 2);
    top = std::min(top, std::min(segment.ay, segment.by) - pen.ry - 1);
    bottom = std::max(bottom, std::max(segment.ay, segment.by) + pen.ry + 2);
  }
  const QRect area(QPoint(clampedFloor(left, 0, picture.width()), clampedFloor(top, 0, picture.height())),
                   QPoint(clampedFloor(right, 0, picture.width()) - 1, clampedFloor(bottom, 0, picture.height()) - 1));
  if (area.isEmpty()) {
    forgetPainted();
    return {};
  }
  // The new strokes are laid among themselves as a whole painting lays them, then over the
  // picture: a pixel the new strokes cover wholly or not at all comes out as in a whole painting.
  QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  Rasterizer raster(
      Target{layer.bits(), layer.bytesPerLine(), area.left(), area.top(), area.right() + 1, area.bottom() + 1});
  for (auto it = segments_.rbegin(); it != segments_.rend(); ++it) {
    raster.segment(it->ax, it->ay, it->bx, it->by, pens_[it->pen]);
  }
  for (int y = 0; y < area.height(); ++y) {
    const auto* src = reinterpret_cast<const quint32*>(layer.constScanLine(y));
    auto* dst = reinterpret_cast<quint32*>(picture.scanLine(area.top() + y)) + area.left();
    for (int x = 0; x < area.width(); ++x) {
      quint32 pixel = src[x];
      blendUnder(pixel, dst[x]);
      dst[x] = pixel;
    }
  }
  forgetPainted();
  return area;
}

bool paintDrawing(QImage& image, double sx, double sy, const WhiteboardDrawing& drawing, FingerPen& pen, int threads) {
  if (!paintable(image)) {
    return false;
  }
  FingerStrokes strokes(sx, sy, pen);
  const bool whole = strokes.read(drawing);
  if (!whole) {
    logUndrawable(*strokes.firstUndrawable());
  }
  strokes.paintWhole(image, threads);
  pen = strokes.pen();
  return whole;
}

}  // namespace nestbay
