// An Aztec symbol's module grid to its data bits: the mode message read and
// corrected (layers and data codeword count, or a rune's value), the layers'
// codewords corrected in the field their size takes, and the stuffed bits
// taken out. Takes the grid as the symbol reads; hands on the bits for the
// encodation decoder.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/common/BitStream.h"

namespace TavoCamImgSDK {
namespace reader {

struct AztecMode {
  bool compact = false;
  int layers = 0;  // 0 for a rune
  int data_words = 0;
  int rune = -1;  // the rune's value, 0 to 255
};

// The mode message's bits (28 compact, 40 full range) corrected; false when
// its check words cannot, or it names no symbol. A compact message that
// reads only with alternate bits flipped is a rune's.
bool ReadAztecMode(const std::vector<uint8_t>& bits, bool compact, AztecMode* mode);

// The data bits of the layers `mode` names in `dark` (size * size, row by
// row): codewords corrected (erasures where a codeword is all 0s or all
// 1s), stuffing taken out. *corrected counts the codewords changed.
bool AztecDataBits(const std::vector<uint8_t>& dark, const AztecMode& mode, BitStream* bits, int* corrected);

// The mode message of a grid of `size` (compact for 11 to 27, which the
// size alone tells apart) read at its middle.
bool AztecGridMode(const std::vector<uint8_t>& dark, int size, AztecMode* mode);

}  // namespace reader
}  // namespace TavoCamImgSDK
