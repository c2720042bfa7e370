// Where a PDF417 symbol lies in a crop: its start pattern (81111113) and
// stop pattern (711311121) met on scan lines in four directions (every
// row holds the same two, so a line may cross rows at up to 22.5 degrees
// and still read them), the straight outer edges they make, the ends of
// their wide bars (the symbol's top and bottom), and the module width
// across the bars. Takes a crop with one symbol about its middle; hands on
// the symbol's corners as it reads and its likely column count.
#pragma once

#include "reader/ReaderEngine.h"

namespace TavoCamImgSDK {
namespace reader {

struct Pdf417Found {
  // Outer corners of the start and stop patterns: top-left, top-right,
  // bottom-right, bottom-left as the symbol reads.
  Point corners[4];
  double module = 0;  // pixels, across the bars
  int columns = 0;  // data columns the width holds (1 to 30)
  int level = 128;  // the grey level dark from light
};

// False when no symbol stands out there: fewer than three lines meeting
// the start pattern or the stop pattern, edges that make no line, or
// ends that make no quad. Work: at most 4 x 512 scan lines of at most
// 2048 samples, then 2 x 512 dense lines of as many over the patterns
// found, at most 4096 hits of each pattern kept, and two walks along the
// wide bars of at most 4096 steps.
bool DetectPdf417(const Plane& crop, Pdf417Found* out);

}  // namespace reader
}  // namespace TavoCamImgSDK
