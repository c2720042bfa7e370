// Pixel work of the QR worker: the five-point cross filter and the
// binarisation at the mean. Internal to the library (hidden symbols); tests,
// benchmarks and fuzz targets compile QrFilters.cc in themselves.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TavoCamImgSDK {

class Bitmap;

// out[x] = (up[x] + down[x] + mid[x-1] + mid[x] + mid[x+1]) / 5 for
// x = 1 .. width-2; out[0] and out[width-1] are not written. `out` must not
// overlap the three source rows.
void CrossFilterRow(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out, int width);

// p[i] = p[i] < mean ? 0 : 255 (a pixel at the mean becomes white).
void BinariseRow(uint8_t* p, size_t n, int mean);

// Filters a grey bitmap in place; the outer rows and columns keep their
// values, every result is computed from the original pixels. Logs its time.
// Null, non-grey or pixel-less bitmaps are left alone.
void cross_filter(Bitmap* bitmap);

// Sets a grey bitmap to 0 below its integer mean brightness and 255 from the
// mean up; logs its time. Null or pixel-less bitmaps are left alone.
void Binarise(Bitmap* bitmap);

}  // namespace TavoCamImgSDK
