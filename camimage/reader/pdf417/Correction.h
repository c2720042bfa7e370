// A PDF417 symbol's codewords corrected and split: Reed-Solomon over
// GF(929) with 2^(level+1) check words for EC level 0-8, erasures where a
// codeword was not read, then the length descriptor. Takes the codewords
// row by row; hands on the data codewords after the length descriptor.
#pragma once

#include <vector>

namespace TavoCamImgSDK {
namespace reader {

// `words`: every codeword of the symbol (rows x columns, check words
// last), -1 for one not read (an erasure). False when the damage is more
// than the check words correct (erasures + 2 errors up to checks - 2:
// two are kept for detection), or the length descriptor names no data
// (0, or past the check words). *corrected counts the codewords changed.
bool Pdf417Data(const std::vector<int>& words, int ec_level, std::vector<int>* data, int* corrected);

}  // namespace reader
}  // namespace TavoCamImgSDK
