// Reading pictures (view grabs and screenshots): counting the pixels of an area that pass a test.
// Every area is clipped to the picture, so a box partly off screen counts what is on it.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>

#include <functional>

namespace nestbay::testing {

// How many pixels of `area` pass `counts(colour)`.
int countWhere(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& counts);
// Of exactly `color`.
int countPixels(const QImage& image, const QRect& area, QColor color);
// Pictures are decoded from lossy formats, scaled and anti-aliased: their colours are near, not
// exact. Each channel within `tolerance`.
int countPixelsNear(const QImage& image, const QRect& area, QColor color, int tolerance = 6);
// Pixels that differ between two pictures of one size.
int countDifferent(const QImage& a, const QImage& b, const QRect& area);
// Pixels of `area` that `after` shows as `before` seen through a black veil: each channel
// `factor` times the other's, within `tolerance`.
int countDimmed(const QImage& before, const QImage& after, const QRect& area, double factor, int tolerance = 3);
// Text and frame lines: a black text colour, drawn anti-aliased.
int countDark(const QImage& image, const QRect& area);
// Each channel of `actual` within `tolerance` of `expected`'s.
bool colorNear(QColor actual, QColor expected, int tolerance);
// The box around the pixels of `area` that pass `counts`; empty when none does.
QRect boundsWhere(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& counts);

// The patches of exactly `color` in `area`, pixels touching at a side or a corner counting as one,
// in the order of their first pixel (rows from the top).
struct Patch {
  QRect box;       // the smallest rectangle around it
  int pixels = 0;  // how many of them it has
};
QList<Patch> findPatches(const QImage& image, const QRect& area, QColor color);

}  // namespace nestbay::testing
