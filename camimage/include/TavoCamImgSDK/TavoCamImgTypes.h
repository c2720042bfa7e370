// Pixel formats and rectangles shared by every class of the library.
#pragma once

// Global on purpose: callers name the formats without the namespace.
enum eTavoCamImgClrFmt : int {
  ClrFmt_RGBA = 1,  // four bytes R, G, B, A
  ClrFmt_Gray = 2,  // one 8-bit luma byte
};

namespace TavoCamImgSDK {

// Columns left..right-1 and rows top..bottom-1 (right and bottom exclusive).
struct TavoCamImgRect {
  int left;  // first column
  int top;  // first row
  int right;  // column after the last
  int bottom;  // row after the last
};

}  // namespace TavoCamImgSDK
