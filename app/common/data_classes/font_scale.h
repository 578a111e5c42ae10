#pragma once

#include <algorithm>

namespace nestbay {

// A font-size multiplier from outside, held to what a screen can show before any size is
// computed from it: a heading ten thousand times its size needs gigabytes of glyphs. NaN, zero
// and negatives mean the designed size.
inline constexpr double kMinFontScale = 0.25;
inline constexpr double kMaxFontScale = 8.0;

inline double boundFontScale(double multiplier) {
  if (!(multiplier > 0)) {
    return 1.0;
  }
  return std::clamp(multiplier, kMinFontScale, kMaxFontScale);
}

}  // namespace nestbay
