// Average brightness of a picture (mean luma of RGBA, mean level of grey) and
// its correction towards a target by a fixed-point gain.
#pragma once

#include "Bitmap.h"
#include "TavoCamImgExport.h"

namespace TavoCamImgSDK {

// Statuses: 0 done, 7 a null bitmap or a format other than ClrFmt_RGBA and
// ClrFmt_Gray (then nothing is measured or written), or a reference without
// pixels. A bitmap without pixels (zero area, or storage lost in a failed
// Scale) measures 0 and is left as it is by the corrections, with status 0;
// as a reference it cannot be measured (7, the picture left unchanged).
class TAVO_API BrightnessTuner {
 public:
  BrightnessTuner();
  virtual ~BrightnessTuner();

  // RGBA luma is (77 R + 151 G + 28 B) >> 8; alpha is ignored. The result is
  // the mean truncated to int; the sum is exact, so large pictures measure as
  // precisely as small ones.
  static int GetAverageBrightness(const Bitmap* bitmap, int& brightness);
  // Multiplies every colour value (never alpha) by 1 + k/128 with
  // k = (target - current) * 128 / current cut to 16 bits; results outside
  // 0..254 become 255. current == 0 leaves the pixels as they are.
  static int SetAverageBrightnessAs(int target, int current, Bitmap* bitmap);
  // Target taken from the reference; the reference's status is returned first
  // (7 also for a reference without pixels).
  static int SetAverageBrightnessAs(const Bitmap* reference, Bitmap* bitmap);
  static int SetAverageBrightnessAs(int target, Bitmap* bitmap);  // measures, then corrects to target
};

}  // namespace TavoCamImgSDK
