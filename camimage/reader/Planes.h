// The planes the passes give zbar, made from the picture or a crop of it:
// halved, sharpened, smoothed along upright bars, stretched, inverted,
// thresholded, resampled. Internal; the row loops are in kernels/.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/ReaderEngine.h"

namespace TavoCamImgSDK {
namespace reader {

// Owned scratch plane.
struct Buffer {
  std::vector<uint8_t> bytes;
  Plane plane;
  void Resize(int w, int h) {
    bytes.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    plane = {bytes.data(), w, h};
  }
};

void Halve(const Plane& in, Buffer* out);
// p + (p - the 3x3 mean), the border rows and columns kept.
void Sharpen(const Plane& in, Buffer* out);
// Each pixel the mean of its column's 2k+1 pixels around it.
void SmoothColumns(Buffer* b, int k);
// Contrast stretched in place: the 1st and 99th percentiles to 0 and 255.
void Stretch(Buffer* b);
void Invert(const Plane& in, Buffer* out);
// Each pixel black or white against the mean of its (2r+1)^2 window.
void Threshold(const Plane& in, int r, int offset, Buffer* out);
// A w x h crop sampled along (ux, uy) per column and (vx, vy) per row from
// (ox, oy).
void Resample(const Plane& src, double ox, double oy, double ux, double uy, double vx, double vy, int w, int h,
              Buffer* out);

}  // namespace reader
}  // namespace TavoCamImgSDK
