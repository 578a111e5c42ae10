/*
 * Turns palette words, number texts and random draws into colours. The three palette getters share
 * lookUp and differ only in table and fallback. Number texts go through parseInteger, which either
 * yields 32 bits or a reason that getColorFromString logs. Random colours are scaled from one
 * draw, which a caller can supply.
 */
#include "common/nestbay_colors.h"

#include "common/log.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace nestbay {
namespace {

// The three tables must hold the same words. Their size is fixed, so a shorter list would leave
// blank entries that match an empty name with a transparent colour.
const NestbayColors::Table kBackground{{
    {QStringLiteral("Black"), 0x8A000000},
    {QStringLiteral("White"), 0xB3FFFFFF},
    {QStringLiteral("Red"), 0xFFFF5252},
    {QStringLiteral("Purple"), 0xFFE040FB},
    {QStringLiteral("Yellow"), 0xFFFFFF00},
    {QStringLiteral("Blue"), 0xFF448AFF},
    {QStringLiteral("Green"), 0xFF69F0AE},
}};

const NestbayColors::Table kText{{
    {QStringLiteral("Black"), 0xFFFFFFFF},
    {QStringLiteral("White"), 0xFF000000},
    {QStringLiteral("Red"), 0xFF000000},
    {QStringLiteral("Purple"), 0xFFFFFFFF},
    {QStringLiteral("Yellow"), 0xFF000000},
    {QStringLiteral("Blue"), 0xFFFFFFFF},
    {QStringLiteral("Green"), 0xFF000000},
}};

const NestbayColors::Table kBorder{{
    {QStringLiteral("Black"), 0xFFFFFFFF},
    {QStringLiteral("White"), 0xFF000000},
    {QStringLiteral("Red"), 0xFFFFFFFF},
    {QStringLiteral("Purple"), 0xFFFFFFFF},
    {QStringLiteral("Yellow"), 0xFF000000},
    {QStringLiteral("Blue"), 0xFFFFFFFF},
    {QStringLiteral("Green"), 0xFFFFFFFF},
}};

QColor lookUp(const NestbayColors::Table& table, const QString& name, QRgb fallback) {
  const QString wanted = name.toLower();
  for (const NestbayColorItem& item : table) {
    if (item.name.toLower() == wanted) {
      // fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb ignores.
      return QColor::fromRgba(item.color);
    }
  }
  return QColor::fromRgba(fallback);
}

// The number's low 32 bits, or the reason it is not a number.
struct Parsed {
  // Zero is also a valid result, so success is told by the empty error, not by this value.
  std::uint32_t low32 = 0;
  QString error;
};

int digitValue(QChar c, int base) {
  const char16_t u = c.unicode();
  int v = -1;
  if (u >= u'0' && u <= u'9') {
    v = u - u'0';
  } else if (u >= u'a' && u <= u'f') {
    v = u - u'a' + 10;
  } else if (u >= u'A' && u <= u'F') {
    v = u - u'A' + 10;
  }
  // A digit too large for the base is refused too: "a" is 10 in base 16 but -1 in base 10.
  return v < base ? v : -1;
}

Parsed parseInteger(const QString& source) {
  const QString text = source.trimmed();
  const auto invalid = [&source](const char* why) {
    // Kept to one log line whatever the text holds.
    QString shown = source;
    shown.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\r'), QLatin1String("\\r"));
    return Parsed{0, QStringLiteral("Invalid number (%1): \"%2\"").arg(QLatin1String(why), shown)};
  };

  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
    negative = text[i] == QLatin1Char('-');
    ++i;
  }
  int base = 10;
  // Asks for at least one character after the prefix; a bare "0x" is read as decimal and refused
  // at the "x".
  if (i + 2 < text.size() && text[i] == QLatin1Char('0') &&
      (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
    base = 16;
    i += 2;
  }
  // Reached by an empty or blank text and by a lone sign.
  if (i >= text.size()) {
    return invalid("no digits");
  }
  // Hexadecimal may use all 64 bits; decimal must fit a signed 64-bit integer.
  const std::uint64_t limit = base == 16 ? std::numeric_limits<std::uint64_t>::max()
                              : negative ? std::uint64_t{1} << 63
                                         : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = digitValue(text[i], base);
    if (digit < 0) {
      return invalid("not a digit");
    }
    // Tested before multiplying, so the sum cannot wrap. For positive decimals the limit ends in
    // 807: after 922337203685477580 a 7 is still accepted and an 8 is refused.
    if (magnitude > (limit - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base)) {
      return invalid("out of range");
    }
    magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
  }
  // Two's complement, as a 64-bit integer would hold it.
  const std::uint64_t bits = negative ? ~magnitude + 1 : magnitude;
  // The cast drops the upper half: "-1" gives 0xFFFFFFFF, and "0x1FF0000FF" gives 0xFF0000FF,
  // opaque blue.
  return Parsed{static_cast<std::uint32_t>(bits), {}};
}

double freshUnitReal() {
  // A new generator per draw, seeded by the system rather than by us.
  return QRandomGenerator::securelySeeded().generateDouble();
}

}  // namespace

QColor NestbayColors::getBackgroundColor(const QString& name) { return lookUp(kBackground, name, kFallbackBackground); }

QColor NestbayColors::getTextColorFromBackgroundColor(const QString& name) {
  return lookUp(kText, name, kFallbackText);
}

QColor NestbayColors::getBoardWidgetBorderColor(const QString& name) { return lookUp(kBorder, name, kFallbackBorder); }


std::optional<QColor> getColorFromString(const QString& text) {
  const Parsed parsed = parseInteger(text);
  if (!parsed.error.isEmpty()) {
    log(parsed.error);
    return std::nullopt;
  }
  return QColor::fromRgba(parsed.low32);
}

QColor randomBackgroundColor() { return randomBackgroundColor(freshUnitReal); }

QColor randomBackgroundColor(const UnitRealSource& draw) {
  // Held to [0, 1) so that a careless source cannot make white or overflow the conversion.
  double r = draw();
  r = r >= 0.0 ? std::min(r, std::nextafter(1.0, 0.0)) : 0.0;  // NaN too
  // The conversion cuts off the fraction: 0.5 gives 8388607.5, so 0x7FFFFF, and the colour
  // 0xFF7FFFFF. The largest draw allowed gives 0xFFFFFE.
  const auto value = static_cast<QRgb>(r * 16777215.0);
  return QColor::fromRgba(0xFF000000u | (value & 0x00FFFFFFu));
}

}  // namespace nestbay
