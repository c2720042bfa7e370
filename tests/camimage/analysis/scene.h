// Picture-like grey test content made on the spot: a textured scene, an
// object that can be placed anywhere, and a box blur.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap.h"

namespace analysistest {

// Deterministic texture: blocks of pseudo-random grey with fine noise on top,
// a bit like foliage or a printed page.
inline std::vector<uint8_t> TexturedScene(int w, int h, uint32_t seed = 1) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h);
  uint32_t s = seed * 2654435761u + 12345u;
  auto next = [&s]() {
    s = s * 1664525u + 1013904223u;
    return s >> 24;
  };
  std::vector<uint8_t> blocks(static_cast<size_t>((w + 7) / 8) * ((h + 7) / 8));
  for (auto& b : blocks) b = static_cast<uint8_t>(40 + next() % 160);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int base = blocks[static_cast<size_t>(y / 8) * ((w + 7) / 8) + x / 8];
      const int noise = static_cast<int>(next() % 41) - 20;
      px[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(base + noise);
    }
  }
  return px;
}

// Pastes a high-contrast checkered square of side n with its top-left at (x0, y0).
inline void PasteObject(std::vector<uint8_t>& px, int w, int h, int x0, int y0, int n) {
  for (int y = y0; y < y0 + n && y < h; ++y) {
    for (int x = x0; x < x0 + n && x < w; ++x) {
      px[static_cast<size_t>(y) * w + x] = (((x - x0) / 4 + (y - y0) / 4) % 2) ? 250 : 5;
    }
  }
}

// Box blur of the given radius (0 leaves the picture as it is), clamped at the edges.
inline std::vector<uint8_t> BoxBlur(const std::vector<uint8_t>& px, int w, int h, int radius) {
  if (radius == 0) return px;
  std::vector<uint8_t> tmp(px.size()), out(px.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int sum = 0, n = 0;
      for (int d = -radius; d <= radius; ++d) {
        const int xx = x + d;
        if (xx >= 0 && xx < w) sum += px[static_cast<size_t>(y) * w + xx], ++n;
      }
      tmp[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(sum / n);
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int sum = 0, n = 0;
      for (int d = -radius; d <= radius; ++d) {
        const int yy = y + d;
        if (yy >= 0 && yy < h) sum += tmp[static_cast<size_t>(yy) * w + x], ++n;
      }
      out[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(sum / n);
    }
  }
  return out;
}

// Owning grey bitmap (exactly sized, so a sanitizer sees any over-read)
// holding a copy of px; an empty px leaves the pixels as allocated.
inline std::unique_ptr<TavoCamImgSDK::Bitmap> Grey(int w, int h, const std::vector<uint8_t>& px = {}) {
  auto b = std::make_unique<TavoCamImgSDK::Bitmap>(w, h, ClrFmt_Gray);
  if (b->GetDataAddr() != nullptr) {
    if (px.empty()) {
      std::memset(b->GetDataAddr(), 0, static_cast<size_t>(w) * h);
    } else {
      std::memcpy(b->GetDataAddr(), px.data(), static_cast<size_t>(w) * h);
    }
  }
  return b;
}

inline void SetPixel(TavoCamImgSDK::Bitmap& b, int x, int y, uint8_t v) {
  b.GetDataAddr()[static_cast<size_t>(y) * b.GetWidth() + x] = v;
}

// "Detect_AutoScale, time = N ms" with N an integer.
inline bool IsAutoScaleLine(const std::string& line) {
  const std::string head = "Detect_AutoScale, time = ", tail = " ms";
  if (line.size() <= head.size() + tail.size() || line.compare(0, head.size(), head) != 0 ||
      line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  std::string n = line.substr(head.size(), line.size() - head.size() - tail.size());
  if (n[0] == '-') n.erase(0, 1);
  return !n.empty() && n.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace analysistest
