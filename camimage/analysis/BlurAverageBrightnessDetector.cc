/*
 * Adds one figure to the grid sharpness of the base class, the mean of the bitmap's leading width
 * x height bytes, so a single Detect call fills both.
 */
#include "BlurAverageBrightnessDetector.h"

#include <cstdint>

#include "core/BitmapChecks.h"
#include "kernels/AnalysisRows.h"

namespace TavoCamImgSDK {

BlurAverageBrightnessDetector::BlurAverageBrightnessDetector() : nAverageBrightness(0) {}

BlurAverageBrightnessDetector::~BlurAverageBrightnessDetector() = default;

void BlurAverageBrightnessDetector::Detect(Bitmap* bitmap) {
  BlurDetector::Detect(bitmap);
  // Cleared first, so a bitmap without pixels reads 0 and not the previous picture's mean.
  nAverageBrightness = 0;
  if (!HasPixels(bitmap)) return;
  // Rows are packed, so width x height leading bytes are one flat run.
  const uint64_t n = static_cast<uint64_t>(bitmap->GetWidth()) * static_cast<uint64_t>(bitmap->GetHeight());
  nAverageBrightness = static_cast<int>(kernels::SumBytes(bitmap->GetDataAddrReadOnly(), static_cast<size_t>(n)) / n);
}

int BlurAverageBrightnessDetector::GetAverageBrightness() const { return nAverageBrightness; }

}  // namespace TavoCamImgSDK
