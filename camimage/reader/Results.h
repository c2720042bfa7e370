// Joining what the passes read into one list: the same code found twice is
// kept once, identical codes at different places each count. Internal.
#pragma once

#include "reader/ReaderEngine.h"

namespace TavoCamImgSDK {
namespace reader {

// Whether two boxes of one symbology and payload are one code; for bars,
// with `plane` given, boxes on one line across the bars are one code only
// when bars run between them.
bool SameCode(const Point a[4], const Point b[4], bool bars, const Plane* plane = nullptr);
// Of two boxes of one code, keeps the clearly longer one in `a`.
void KeepLonger(Point a[4], const Point b[4]);

}  // namespace reader
}  // namespace TavoCamImgSDK
