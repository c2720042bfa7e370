// Where a code lies in a picture: CodeReader's results and QrProcessor's
// passes give its corners as CodePoints.
#pragma once

#include <cstdint>

namespace TavoCamImgSDK {

// A point in the input's pixel coordinates (x right, y down; a pixel's
// centre at integers).
struct CodePoint {
  int32_t x;  // column, 0 at the left
  int32_t y;  // row, 0 at the top
};

}  // namespace TavoCamImgSDK
