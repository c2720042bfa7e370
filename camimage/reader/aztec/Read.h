// An Aztec symbol read from a crop, or from its module grid: found, its
// layers sampled, corrected and decoded. Runes (an 11 x 11 core alone) read
// as their value in decimal, with AztecContent::rune set.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/ReaderEngine.h"
#include "reader/aztec/Encodation.h"

namespace TavoCamImgSDK {
namespace reader {

// False when no symbol reads there. Dark on light first, then light on dark
// (*inverted says which read, when given); with `both` false, dark on light
// only. `corners`: the symbol's outer
// corners as it reads (top-left, top-right, bottom-right, bottom-left). At
// most kAztecMaxCandidates bullseyes are tried each way; each has its outer
// edges found from two starts (the bullseye's parallelogram, and the outline
// 196 rays from the middle find), twice from each (about 8 x size scan lines
// of 52 samples each time), and samples three grids at most (through those
// edges, then through the bullseye alone), so a read costs at most 36 grids
// of up to 151 x 151.
bool ReadAztec(const Plane& crop, AztecContent* content, Point corners[4], bool* inverted = nullptr, bool both = true);

// A module grid of `size` x `size` (1 dark, row by row) as the symbol
// reads. *corrected, when given, counts the codewords changed.
bool ReadAztecGrid(const std::vector<uint8_t>& dark, int size, AztecContent* content, int* corrected = nullptr);

}  // namespace reader
}  // namespace TavoCamImgSDK
