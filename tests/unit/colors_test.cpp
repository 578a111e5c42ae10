// The tile palette, background colour texts and random background colours.

#include "common/nestbay_colors.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace nestbay {
namespace {

using testing::LogCapture;

// rgba() holds alpha in the top byte, so the text reads AARRGGBB. Number formatting drops leading
// zeros, so it is padded back to eight digits: 0x00FF0000 prints as "FF0000" and becomes
// "00FF0000".
QString hex(const QColor& c) { return QString::number(c.rgba(), 16).toUpper().rightJustified(8, QLatin1Char('0')); }

// Colours are written in the form hex() returns, upper case with alpha first, because expectRow
// compares them as text. Text and frame are separate columns since they can differ: Red and Green
// take black text but a white frame.
struct PaletteRow {
  const char* name;
  const char* fill;
  const char* text;
  const char* frame;
};

// Looks the same name up in three functions. The checks are EXPECTs, so a wrong fill does not hide
// a wrong text or frame colour, and the quoted name makes stray blanks visible in the failure
// message.
void expectRow(const PaletteRow& row) {
  const QString name = QString::fromUtf8(row.name);
  EXPECT_EQ(hex(NestbayColors::getBackgroundColor(name)), row.fill) << "fill of \"" << row.name << '"';
  EXPECT_EQ(hex(NestbayColors::getTextColorFromBackgroundColor(name)), row.text) << "text of \"" << row.name << '"';
  EXPECT_EQ(hex(NestbayColors::getBoardWidgetBorderColor(name)), row.frame) << "frame of \"" << row.name << '"';
}

TEST(NestbayColorsTest, EveryPaletteWordGivesItsFillTextAndFrame) {
  const PaletteRow rows[] = {
      {"Black", "8A000000", "FFFFFFFF", "FFFFFFFF"},  {"White", "B3FFFFFF", "FF000000", "FF000000"},
      {"Red", "FFFF5252", "FF000000", "FFFFFFFF"},    {"Purple", "FFE040FB", "FFFFFFFF", "FFFFFFFF"},
      {"Yellow", "FFFFFF00", "FF000000", "FF000000"}, {"Blue", "FF448AFF", "FFFFFFFF", "FFFFFFFF"},
      {"Green", "FF69F0AE", "FF000000", "FFFFFFFF"},
  };
  for (const PaletteRow& row : rows) {
    expectRow(row);
  }
}

TEST(NestbayColorsTest, CaseDoesNotMatterButEverythingElseDoes) {
  const PaletteRow rows[] = {
      {"green", "FF69F0AE", "FF000000", "FFFFFFFF"},
      {"GREEN", "FF69F0AE", "FF000000", "FFFFFFFF"},
      {"yElLoW", "FFFFFF00", "FF000000", "FF000000"},
      // No trimming, no prefix match: these fall back to the translucent black row.
      {" Green", "8A000000", "FFFFFFFF", "FFFFFFFF"},
      {"Green ", "8A000000", "FFFFFFFF", "FFFFFFFF"},
      {"", "8A000000", "FFFFFFFF", "FFFFFFFF"},
      {"Gree", "8A000000", "FFFFFFFF", "FFFFFFFF"},
      {"Orange", "8A000000", "FFFFFFFF", "FFFFFFFF"},
  };
  for (const PaletteRow& row : rows) {
    expectRow(row);
  }
}

TEST(ColorFromStringTest, NumbersReadAsArgbFromTheirLow32Bits) {
  const std::pair<const char*, const char*> cases[] = {
      {"4294198070", "FFF44336"},          // opaque red
      {"16711680", "00FF0000"},            // below 0x01000000: fully transparent
      {"0xFFF44336", "FFF44336"},
      {"0XfFf44336", "FFF44336"},
      {"+4294198070", "FFF44336"},
      {"-1", "FFFFFFFF"},                  // two's complement
      {"-0x1", "FFFFFFFF"},
      {"-16777216", "FF000000"},
      {"0", "00000000"},
      {"4294967296", "00000000"},          // only the low 32 bits count
      {"0x1FF000080", "FF000080"},
      {"9223372036854775807", "FFFFFFFF"}, // the largest decimal
      {"0xFFFFFFFFFFFFFFFF", "FFFFFFFF"},
      {" 4294198070\n", "FFF44336"},       // surrounding blanks
  };
  // One capture spans the whole loop, so the check at the end covers all the accepted texts:
  // reading a valid number must log nothing.
  LogCapture logs;
  for (const auto& [text, argb] : cases) {
    const std::optional<QColor> color = getColorFromString(QString::fromUtf8(text));
    // Must be an ASSERT, as the next line dereferences the optional and that is undefined when it
    // is empty.
    ASSERT_TRUE(color.has_value()) << text;
    EXPECT_EQ(hex(*color), argb) << text;
  }
  EXPECT_TRUE(logs.lines().isEmpty()) << logs.lines().join('\n').toStdString();
}

TEST(ColorFromStringTest, ATextThatIsNoNumberLogsOneLineAndGivesNoColour) {
  const char* cases[] = {
      "Blue",
      "",
      "   ",
      "+",
      "-",
      "0x",
      "0xG1",
      "12a",
      "1 2",
      "1.5",
      "1e3",
      "--1",
      "+-1",
      "0x-1",
      "#FFF44336",
      "9223372036854775808",   // past the largest decimal
      "0x10000000000000000",   // past 64 bits
      "１２",                  // full-width digits are not digits here
      "line\nbreak",
  };
  for (const char* text : cases) {
    // A new capture for each text starts the count again, so the single line expected below
    // belongs to this text alone.
    LogCapture logs;
    EXPECT_FALSE(getColorFromString(QString::fromUtf8(text)).has_value()) << text;
    // Stops the test when nothing was logged, because first() on an empty list is not allowed.
    ASSERT_EQ(logs.lines().size(), 1) << text;
    // Matters for the "line\nbreak" entry: the rejected text must not split its own log entry in
    // two.
    EXPECT_FALSE(logs.lines().first().contains(QLatin1Char('\n'))) << text;
  }
}

TEST(ColorFromStringTest, TheLogLineNamesTheText) {
  LogCapture logs;
  getColorFromString(QStringLiteral("Blue"));
  ASSERT_EQ(logs.lines().size(), 1);
  EXPECT_TRUE(logs.lines().first().contains(QStringLiteral("\"Blue\""))) << logs.lines().first().toStdString();
}

TEST(RandomBackgroundColorTest, TheDrawScalesToRgbBelowWhite) {
  // The expected value is the draw times 0xFFFFFF, cut down to an integer, with full alpha. A draw
  // below 0 or NaN counts as 0, and 1.0 gives the same 0xFFFFFE as the largest double below 1, so
  // pure white is not reached.
  const std::pair<double, QRgb> cases[] = {
      {0.0, 0xFF000000},
      {0.5, 0xFF7FFFFF},                         // int(8388607.5)
      {0.25, 0xFF3FFFFF},                        // int(4194303.75)
      {std::nextafter(1.0, 0.0), 0xFFFFFFFE},    // the largest draw
      {1.0, 0xFFFFFFFE},                         // out of range: held below 1
      {-0.1, 0xFF000000},
      {std::nan(""), 0xFF000000},
  };
  for (const auto& [r, argb] : cases) {
    // The injected source replaces the random generator and makes the result exact. The
    // init-capture r = r is needed because C++17 does not let a lambda capture a structured
    // binding directly.
    EXPECT_EQ(randomBackgroundColor([r = r] { return r; }).rgba(), argb) << r;
  }
}

TEST(RandomBackgroundColorTest, FreshDrawsAreOpaqueAndVary) {
  std::set<QRgb> seen;
  for (int i = 0; i < 200; ++i) {
    const QColor c = randomBackgroundColor();
    ASSERT_EQ(c.alpha(), 255);
    // The mask removes alpha, leaving the 24 colour bits that must differ from white.
    ASSERT_NE(c.rgb() & 0xFFFFFFu, 0xFFFFFFu);
    // The set drops duplicates, so its size is the number of different colours; the bound below
    // still allows four repeats.
    seen.insert(c.rgba());
  }
  // 200 draws from 16.7 million values: a repeat is rare, a stuck or shared seed is not.
  EXPECT_GT(seen.size(), 195u);
}

}  // namespace
}  // namespace nestbay
