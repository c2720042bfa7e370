// A Data Matrix symbol read from a crop: found, sampled at each of its
// likeliest sizes, corrected and decoded. Takes a crop with one symbol about
// its middle; hands on the payload and the symbol's corners.
#pragma once

#include "reader/ReaderEngine.h"
#include "reader/datamatrix/Encodation.h"

namespace TavoCamImgSDK {
namespace reader {

// False when no symbol reads there. Dark on light first, then light on dark
// (*inverted says which read, when given); with `both` false, dark on light
// only. At most three sizes are sampled each way, at two placings of the
// top-right corner, so a read costs at most twelve grids of the largest size
// tried.
bool ReadDataMatrix(const Plane& crop, DataMatrixContent* content, Point corners[4], bool* inverted = nullptr,
                    bool both = true);

}  // namespace reader
}  // namespace TavoCamImgSDK
