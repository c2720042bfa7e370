// A seeded, picture-like scene for instruction counts: flat patches of
// different colours with hard edges between them and mild noise on top, so
// that kernels which branch on content see what a photo gives them. The same
// seed and size give the same bytes on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Xorshift32.h"

namespace armcost {

using Rng = tavo_tools::Xorshift32;

// Fills w x h pixels of `channels` bytes (1 grey, 4 RGBA with alpha 255).
// Bands 16..63 rows high hold patches 16..79 pixels wide, each of one colour;
// every byte gets noise of -3..+3. Cheap per byte on purpose: the scene is
// made inside the measured process, whose whole run qemu logs.
inline void FillScene(uint8_t* px, int w, int h, int channels, uint32_t seed) {
  Rng rng{seed * 2654435761u + 0x9e3779b9u};
  const size_t row = static_cast<size_t>(w) * channels;
  constexpr size_t kSlack = 1024;  // noise offsets per row
  std::vector<int8_t> noise(row + kSlack);
  for (size_t i = 0; i < noise.size(); ++i) {
    noise[i] = (channels == 4 && i % 4 == 3) ? 0 : static_cast<int8_t>(rng.Range(-3, 4));
  }
  std::vector<uint8_t> base(row);
  for (int y0 = 0; y0 < h;) {
    const int band = rng.Range(16, 64);
    for (int x0 = 0; x0 < w;) {
      const int patch = rng.Range(16, 80);
      uint8_t colour[4] = {static_cast<uint8_t>(rng.Range(20, 236)), static_cast<uint8_t>(rng.Range(20, 236)),
                           static_cast<uint8_t>(rng.Range(20, 236)), 255};
      for (int x = x0; x < x0 + patch && x < w; ++x) {
        for (int c = 0; c < channels; ++c) base[static_cast<size_t>(x) * channels + c] = colour[c];
      }
      x0 += patch;
    }
    for (int y = y0; y < y0 + band && y < h; ++y) {
      const int8_t* n = noise.data() + (rng.Next() % (kSlack / 4)) * 4;
      uint8_t* out = px + static_cast<size_t>(y) * row;
      for (size_t i = 0; i < row; ++i) {
        const int v = base[i] + n[i];
        out[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
    y0 += band;
  }
}

}  // namespace armcost
