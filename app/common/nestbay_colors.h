#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace nestbay {

// A palette word as a widget record names it, and the colour it stands for in one use.
struct NestbayColorItem {
  QString name;
  QRgb color;  // 0xAARRGGBB
};

// The seven palette words and the fill, text and frame colours a tile takes from them. A word is
// matched whatever its case but otherwise exactly (" Green" is not "Green"); anything else gets
// the translucent black fill with white text and frame.
class NestbayColors {
 public:
  using Table = std::array<NestbayColorItem, 7>;

  static QColor getBackgroundColor(const QString& name);
  static QColor getTextColorFromBackgroundColor(const QString& name);
  static QColor getBoardWidgetBorderColor(const QString& name);

  static constexpr QRgb kFallbackBackground = 0x8A000000;
  static constexpr QRgb kFallbackText = 0xFFFFFFFF;
  static constexpr QRgb kFallbackBorder = 0xFFFFFFFF;
};

// The board's background colour as the service writes it: an integer text, decimal or "0x"
// hexadecimal, optionally signed, whose low 32 bits are read as ARGB (so a value below 0x01000000
// is fully transparent). Surrounding blanks are allowed. A text that is not such a number logs one
// line and gives no colour.
std::optional<QColor> getColorFromString(const QString& text);

// Gives a real in [0, 1).
using UnitRealSource = std::function<double()>;

// An opaque colour whose RGB value is int(r * 0xFFFFFF) for r drawn from a fresh, unseeded uniform
// source; 0xFFFFFE at most, so never pure white.
QColor randomBackgroundColor();
// The same with the draw supplied by the caller (tests).
QColor randomBackgroundColor(const UnitRealSource& draw);

}  // namespace nestbay
