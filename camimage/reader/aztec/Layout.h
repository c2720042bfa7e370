// Where an Aztec symbol keeps its bits: the sizes by layer count, the mode
// message's modules in the ring about the bullseye, the orientation marks at
// that ring's corners, and the data layers' modules in their spiral order.
// Takes a square module grid as the symbol reads (orientation marks upright,
// row 0 at the top); hands on bits.
#pragma once

#include <cstdint>
#include <vector>

namespace TavoCamImgSDK {
namespace reader {

constexpr int kAztecMaxLayers = 32;

// Modules on a side: compact 11 + 4 L (L 0 to 4, 0 a rune), full range
// 15 + 4 L plus the reference lines (L 1 to 32); 0 for none.
int AztecSize(bool compact, int layers);
// Bits per codeword: 6, 8, 10 or 12 by the layer count.
int AztecCodewordBits(int layers);
// Bits the data layers hold.
int AztecLayerBits(bool compact, int layers);

// Mode message modules about the middle (cx, cy), in order (compact 28, full
// range 40): clockwise from the top-left, each side skipping the corner
// marks (and a full range side's reference module).
void AztecModeModules(bool compact, int cx, int cy, std::vector<int>* xs, std::vector<int>* ys);
// The twelve orientation modules (three at each ring corner: before, at and
// after the corner, clockwise from the top-left) and their colours as the
// symbol stands.
void AztecOrientationModules(bool compact, int cx, int cy, int xs[12], int ys[12]);
extern const uint8_t kAztecOrientation[12];

// The data layers' modules (x + y * size), outermost layer first, in the
// order their bits are read; empty for a size that is none.
std::vector<int> AztecLayerModules(bool compact, int layers);

}  // namespace reader
}  // namespace TavoCamImgSDK
