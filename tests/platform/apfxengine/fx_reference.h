// Pixel-by-pixel references of the stand-in engine's effects, written from
// the formulas in apfxengine.h.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "apfxengine.h"

namespace fxref {

using Pixel = uint8_t[4];

// The weights add up to 256, so the shift divides by their sum, and adding 128 rounds to nearest.
// White gives (65280 + 128) >> 8 = 255, so no clamp is needed.
inline void Grey(const uint8_t* s, uint8_t* d) {
  const int y = (77 * s[0] + 150 * s[1] + 29 * s[2] + 128) >> 8;
  d[0] = d[1] = d[2] = static_cast<uint8_t>(y);
  d[3] = s[3];
}

// The first two rows of weights add up to more than 256, hence the clamp: white would give 344 for
// red.
inline void Sepia(const uint8_t* s, uint8_t* d, int strength) {
  const int r = s[0], g = s[1], b = s[2];
  const int full[3] = {std::min(255, (101 * r + 197 * g + 48 * b) >> 8),
                       std::min(255, (89 * r + 176 * g + 43 * b) >> 8),
                       std::min(255, (70 * r + 137 * g + 34 * b) >> 8)};
  // Blends in quarters, rounding with + 2; strength 0 returns the source and 4 the full tone. For
  // grey 100 at strength 2, red is (200 + 135 * 2 + 2) >> 2 = 118.
  for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * (4 - strength) + full[c] * strength + 2) >> 2);
  d[3] = s[3];
}

inline void Negative(const uint8_t* s, uint8_t* d) {
  for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(255 - s[c]);
  d[3] = s[3];
}

// Grade table entry (i, j, k), channel ch.
inline uint8_t GradeEntry(int i, int j, int k, int ch) {
  // Indices run from 0 to 16, so the table has 17 points per axis and both ends are exact.
  const double x[3] = {i / 16.0, j / 16.0, k / 16.0};
  const double l = 0.299 * x[0] + 0.587 * x[1] + 0.114 * x[2];
  // Moves the channel 15% of the way towards the luma; greys are unaffected because x[ch] equals
  // l.
  double w = l + 0.85 * (x[ch] - l);
  if (ch == 0) w += 0.04;
  if (ch == 2) w *= 0.9;
  const double v = std::clamp(w, 0.0, 1.0);
  // The average of a straight line and a smoothstep curve, which keeps 0, 0.5 and 1 in place.
  return static_cast<uint8_t>(std::lround((0.5 * v + 0.5 * v * v * (3.0 - 2.0 * v)) * 255.0));
}

inline void Grade(const uint8_t* s, uint8_t* d) {
  int cell[3];
  float f[3];
  for (int c = 0; c < 3; ++c) {
    const float t = static_cast<float>(s[c]) * (16.0f / 255.0f);
    // Without the limit, 255 would fall into cell 16 and its upper neighbour would lie outside the
    // table. In cell 15 it gets a weight of 1 instead.
    cell[c] = std::min(static_cast<int>(t), 15);
    f[c] = t - static_cast<float>(cell[c]);
  }
  // Rounds each product to float before adding, so a compiler cannot fuse multiplication and
  // addition and change the last bit.
  auto lerp = [](float a, float b, float w) {
    return static_cast<float>(static_cast<double>(static_cast<float>(static_cast<double>(a) * (1.0f - w))) +
                              static_cast<double>(static_cast<float>(static_cast<double>(b) * w)));
  };
  for (int ch = 0; ch < 3; ++ch) {
    float e[8];
    // Bit 0 of k steps along red, bit 1 along green and bit 2 along blue; k = 5 is the corner one
    // up in red and blue.
    for (int k = 0; k < 8; ++k)
      e[k] = GradeEntry(cell[0] + (k & 1), cell[1] + ((k >> 1) & 1), cell[2] + ((k >> 2) & 1), ch);
    const float b0 = lerp(lerp(e[0], e[1], f[0]), lerp(e[2], e[3], f[0]), f[1]);
    const float b1 = lerp(lerp(e[4], e[5], f[0]), lerp(e[6], e[7], f[0]), f[1]);
    d[ch] = static_cast<uint8_t>(std::min(255, static_cast<int>(lerp(b0, b1, f[2]) + 0.5f)));
  }
  d[3] = s[3];
}

// Applies an effect to a packed RGBA picture.
inline std::vector<uint8_t> Apply(const std::vector<uint8_t>& src, int effect, int strength = 0) {
  std::vector<uint8_t> out(src.size());
  // Written as o + 4 <= size so that an empty picture cannot underflow. A trailing partial pixel
  // would stay zero.
  for (size_t o = 0; o + 4 <= src.size(); o += 4) {
    switch (effect) {
      case PFX_EFFECT_GREYSCALE: Grey(&src[o], &out[o]); break;
      case PFX_EFFECT_SEPIA: Sepia(&src[o], &out[o], strength); break;
      case PFX_EFFECT_NEGATIVE: Negative(&src[o], &out[o]); break;
      case PFX_EFFECT_GRADE: Grade(&src[o], &out[o]); break;
      default: std::copy(&src[o], &src[o] + 4, &out[o]); break;
    }
  }
  return out;
}

// The standard fixes the mt19937 sequence, so a seed gives the same pixels on each platform and a
// failure can be repeated.
inline std::vector<uint8_t> RandomPixels(size_t bytes, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(bytes);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

}  // namespace fxref
