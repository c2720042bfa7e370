// A PDF417 symbol read: from a crop (found by its start and stop patterns,
// its rows read along scan lines across it) or from a module grid, the
// codewords voted into rows, corrected and decoded. Takes a crop with one
// symbol about its middle, or modules; hands on the payload and the
// symbol's corners.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/ReaderEngine.h"
#include "reader/pdf417/Compaction.h"

namespace TavoCamImgSDK {
namespace reader {

// False when no symbol reads there. Dark on light first, then light on dark
// (*inverted says which read, when given); with `both` false, dark on light
// only. corners: the outer corners of
// the start and stop patterns as the symbol reads (top-left, top-right,
// bottom-right, bottom-left). Work, each way: the detector's (see
// Detector.h), then for at most four column counts (the width's, its two
// neighbours, the indicators') at most 360 lines across the symbol of
// 4 x (17 x columns + 69) samples each, one vote per codeword.
bool ReadPdf417(const Plane& crop, Pdf417Content* content, Point corners[4], bool* inverted = nullptr,
                bool both = true);

// The same from modules: `dark` holds `lines` rows of `width` modules
// (1 dark), each line one pass across the symbol (a PDF417 row's module
// rows all given, or one each). At most 1024 lines are read.
bool ReadPdf417Modules(const std::vector<uint8_t>& dark, int lines, int width, Pdf417Content* content);

}  // namespace reader
}  // namespace TavoCamImgSDK
