#include "reader/aztec/Layout.h"

#include <cstdlib>

namespace TavoCamImgSDK {
namespace reader {

const uint8_t kAztecOrientation[12] = {1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0};

int AztecSize(bool compact, int layers) {
  if (compact) return layers >= 0 && layers <= 4 ? 11 + 4 * layers : 0;
  if (layers < 1 || layers > kAztecMaxLayers) return 0;
  const int base = 14 + 4 * layers;
  return base + 1 + 2 * ((base / 2 - 1) / 15);
}

int AztecCodewordBits(int layers) { return layers <= 2 ? 6 : layers <= 8 ? 8 : layers <= 22 ? 10 : 12; }

int AztecLayerBits(bool compact, int layers) {
  int bits = 0;
  for (int i = 0; i < layers; ++i) bits += 8 * ((compact ? 9 : 12) + 4 * (layers - i));
  return bits;
}

void AztecModeModules(bool compact, int cx, int cy, std::vector<int>* xs, std::vector<int>* ys) {
  xs->clear();
  ys->clear();
  const int r = compact ? 5 : 7;
  for (int side = 0; side < 4; ++side) {
    for (int t = -r + 2; t <= r - 2; ++t) {
      if (!compact && t == 0) continue;
      // Top left to right, right down, bottom right to left, left up.
      const int x = side == 0 ? t : side == 1 ? r : side == 2 ? -t : -r;
      const int y = side == 0 ? -r : side == 1 ? t : side == 2 ? r : -t;
      xs->push_back(cx + x);
      ys->push_back(cy + y);
    }
  }
}

void AztecOrientationModules(bool compact, int cx, int cy, int xs[12], int ys[12]) {
  const int r = compact ? 5 : 7;
  // Corner k's unit offsets and the clockwise direction along the ring there.
  static const int kCorner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  static const int kAfter[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  for (int k = 0; k < 4; ++k) {
    const int x = cx + kCorner[k][0] * r, y = cy + kCorner[k][1] * r;
    const int before = (k + 3) % 4;
    xs[3 * k] = x - kAfter[before][0];
    ys[3 * k] = y - kAfter[before][1];
    xs[3 * k + 1] = x;
    ys[3 * k + 1] = y;
    xs[3 * k + 2] = x + kAfter[k][0];
    ys[3 * k + 2] = y + kAfter[k][1];
  }
}

std::vector<int> AztecLayerModules(bool compact, int layers) {
  std::vector<int> out;
  const int size = AztecSize(compact, layers);
  if (size == 0 || layers < 1) return out;
  // The layers are laid out as if without reference lines; `at` maps that
  // frame's coordinate to the symbol's, stepping over them.
  const int base = (compact ? 11 : 14) + 4 * layers;
  std::vector<int> at;
  for (int i = 0; i < size; ++i)
    if (compact || std::abs(i - size / 2) % 16 != 0) at.push_back(i);
  if (static_cast<int>(at.size()) != base) return out;
  out.reserve(static_cast<size_t>(AztecLayerBits(compact, layers)));
  for (int i = 0; i < layers; ++i) {
    const int low = 2 * i, high = base - 1 - 2 * i, run = base - 2 - 4 * i;
    // Each side two modules deep, outer first: down the left, along the
    // bottom, up the right, back along the top.
    for (int side = 0; side < 4; ++side) {
      for (int j = 0; j < run; ++j) {
        for (int k = 0; k < 2; ++k) {
          int x = 0, y = 0;
          switch (side) {
            case 0: x = low + k, y = low + j; break;
            case 1: x = low + j, y = high - k; break;
            case 2: x = high - k, y = high - j; break;
            default: x = high - j, y = low + k; break;
          }
          out.push_back(at[static_cast<size_t>(x)] + at[static_cast<size_t>(y)] * size);
        }
      }
    }
  }
  return out;
}

}  // namespace reader
}  // namespace TavoCamImgSDK
