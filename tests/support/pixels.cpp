/*
 * Pictures are first brought to straight alpha, then scanned row by row over the area clipped to
 * them. The simple counts pass a test of one colour to countWhere(), while the comparisons walk
 * two pictures at the same coordinates. findPatches() goes further and grows each unclaimed
 * matching pixel into a whole connected patch.
 */
#include "pixels.h"

#include <cstdlib>
#include <vector>

namespace nestbay::testing {
namespace {

// Colours as a person sees them: a window grab is premultiplied, whose pixel() would not be.
QImage straight(const QImage& image) {
  return image.format() == QImage::Format_ARGB32_Premultiplied ? image.convertToFormat(QImage::Format_ARGB32) : image;
}

}  // namespace

int countWhere(const QImage& picture, const QRect& area, const std::function<bool(QRgb)>& counts) {
  const QImage image = straight(picture);
  const QRect within = area & image.rect();
  int n = 0;
  // A QRect's bottom() and right() are its last row and column, hence the <=. An empty
  // intersection has them before its top and left, so nothing is read.
  for (int y = within.top(); y <= within.bottom(); ++y) {
    for (int x = within.left(); x <= within.right(); ++x) {
      n += counts(image.pixel(x, y)) ? 1 : 0;
    }
  }
  return n;
}

int countPixels(const QImage& image, const QRect& area, QColor color) {
  // Alpha is part of the comparison here, unlike in countPixelsNear(), which looks at red, green
  // and blue alone.
  const QRgb wanted = color.rgba();
  return countWhere(image, area, [wanted](QRgb seen) { return seen == wanted; });
}

int countPixelsNear(const QImage& image, const QRect& area, QColor color, int tolerance) {
  return countWhere(image, area, [&](QRgb seen) { return colorNear(QColor::fromRgb(seen), color, tolerance); });
}

bool colorNear(QColor actual, QColor expected, int tolerance) {
  return std::abs(actual.red() - expected.red()) <= tolerance &&
         std::abs(actual.green() - expected.green()) <= tolerance &&
         std::abs(actual.blue() - expected.blue()) <= tolerance;
}

int countDifferent(const QImage& first, const QImage& second, const QRect& area) {
  const QImage a = straight(first);
  const QImage b = straight(second);
  const QRect within = area & a.rect() & b.rect();
  int n = 0;
  for (int y = within.top(); y <= within.bottom(); ++y) {
    for (int x = within.left(); x <= within.right(); ++x) {
      n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    }
  }
  return n;
}

int countDimmed(const QImage& before, const QImage& after, const QRect& area, double factor, int tolerance) {
  const QImage a = straight(before);
  const QImage b = straight(after);
  const QRect within = area & a.rect() & b.rect();
  // With factor 0.5 and tolerance 3, a channel that was 200 must now be from 97 to 103.
  const auto near = [&](int was, int is) { return std::abs(is - qRound(was * factor)) <= tolerance; };
  int n = 0;
  for (int y = within.top(); y <= within.bottom(); ++y) {
    for (int x = within.left(); x <= within.right(); ++x) {
      const QRgb was = a.pixel(x, y);
      const QRgb is = b.pixel(x, y);
      n += near(qRed(was), qRed(is)) && near(qGreen(was), qGreen(is)) && near(qBlue(was), qBlue(is)) ? 1 : 0;
    }
  }
  return n;
}

int countDark(const QImage& image, const QRect& area) {
  // Only red is compared: 95 counts as dark, 96 does not, whatever green and blue are.
  return countWhere(image, area, [](QRgb seen) { return qRed(seen) < 96; });
}

QRect boundsWhere(const QImage& picture, const QRect& area, const std::function<bool(QRgb)>& counts) {
  const QImage image = straight(picture);
  const QRect within = area & image.rect();
  // Starts null, and uniting a null rectangle with a pixel gives just that pixel, so the first hit
  // sets the box.
  QRect box;
  for (int y = within.top(); y <= within.bottom(); ++y) {
    for (int x = within.left(); x <= within.right(); ++x) {
      if (counts(image.pixel(x, y))) {
        box |= QRect(x, y, 1, 1);
      }
    }
  }
  return box;
}

QList<Patch> findPatches(const QImage& picture, const QRect& area, QColor color) {
  const QImage image = straight(picture);
  const QRect within = area & image.rect();
  const QRgb wanted = color.rgba();
  // Pixels already given to a patch, by their place in `within`.
  std::vector<bool> taken(std::size_t(within.width()) * std::size_t(within.height()), false);
  // Row by row from the clipped area's corner: with left 10, top 5 and width 4, the point (11, 7)
  // is 2 * 4 + 1 = 9. It holds only for points inside, so matches() checks that first.
  const auto index = [&within](QPoint p) {
    return std::size_t(p.y() - within.top()) * std::size_t(within.width()) + std::size_t(p.x() - within.left());
  };
  const auto matches = [&](QPoint p) { return within.contains(p) && !taken[index(p)] && image.pixel(p) == wanted; };
  QList<Patch> patches;
  std::vector<QPoint> open;
  for (int y = within.top(); y <= within.bottom(); ++y) {
    for (int x = within.left(); x <= within.right(); ++x) {
      if (!matches({x, y})) {
        continue;
      }
      Patch patch{.box = QRect(x, y, 1, 1)};
      // A pixel is taken when it is pushed, not when it is popped; otherwise several neighbours
      // could push it and it would be counted more than once.
      taken[index({x, y})] = true;
      open.push_back({x, y});
      // An explicit stack keeps a large patch from deepening the call stack.
      while (!open.empty()) {
        const QPoint p = open.back();
        open.pop_back();
        ++patch.pixels;
        patch.box |= QRect(p, QSize(1, 1));
        // The step (0, 0) needs no exception, since the pixel itself is already taken.
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const QPoint next = p + QPoint(dx, dy);
            if (matches(next)) {
              taken[index(next)] = true;
              open.push_back(next);
            }
          }
        }
      }
      patches << patch;
    }
  }
  return patches;
}

}  // namespace nestbay::testing
