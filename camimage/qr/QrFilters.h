// Pixel work of the QR worker: the five-point cross filter and the
// binarisation at the mean. Internal to the library (hidden symbols); tests,
// benchmarks and fuzz targets compile QrFilters.cc and kernels/QrRows.cc in
// themselves.
#pragma once

namespace TavoCamImgSDK {

class Bitmap;

// Filters a grey bitmap in place; the outer rows and columns keep their
// values, every result is computed from the original pixels. Logs its time.
// Null, non-grey or pixel-less bitmaps are left alone.
void cross_filter(Bitmap* bitmap);

// Sets a grey bitmap to 0 below its integer mean brightness and 255 from the
// mean up; logs its time. Null or pixel-less bitmaps are left alone.
void Binarise(Bitmap* bitmap);

}  // namespace TavoCamImgSDK
