// Blur detector that also takes the picture's mean grey level.
#pragma once

#include "BlurDetector.h"
#include "TavoCamImgExport.h"

namespace TavoCamImgSDK {

// The mean is taken over the first width x height bytes of the pixels, as
// grey levels, whatever the format (a non-grey bitmap still gets a mean but no
// sharpness). A null bitmap, or one whose pixels do not cover width x height
// bytes, gives 0. The sum is 64-bit, so any picture size is safe.
class TAVO_API BlurAverageBrightnessDetector : public BlurDetector {
 public:
  BlurAverageBrightnessDetector();
  ~BlurAverageBrightnessDetector() override;

  // Sharpness as BlurDetector::Detect, and the mean grey level.
  void Detect(Bitmap* bitmap) override;
  // Mean of the last detection, 0..255 (0 before any).
  int GetAverageBrightness() const;

 private:
  int nAverageBrightness;
};

}  // namespace TavoCamImgSDK
