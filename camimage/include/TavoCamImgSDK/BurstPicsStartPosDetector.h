// Effective start and best picture of a burst, from the pictures' sharpness
// (and, for night scenes, brightness) measured by blur detectors.
#pragma once

#include "BlurDetector.h"
#include "SmartPoint.h"
#include "TavoCamImgExport.h"

namespace TavoCamImgSDK {

struct BurstPicsStartPosDetectorImpl;

// Each calculation adds the detectors' current cell results to the pictures'
// running sums (a second calculation without ClearPictures works on doubled
// sums). An empty holder, or a detector that never measured, adds 0.
// In the night-scene calculation a picture whose detector is not a
// BlurAverageBrightnessDetector (or whose holder is empty) has no brightness
// and forms no brightness step with its neighbours; two neighbours of
// brightness 0 form none either.
class TAVO_API BurstPicsStartPosDetector {
 public:
  BurstPicsStartPosDetector();
  ~BurstPicsStartPosDetector();
  BurstPicsStartPosDetector(const BurstPicsStartPosDetector&) = delete;
  BurstPicsStartPosDetector& operator=(const BurstPicsStartPosDetector&) = delete;

  // Appends a measured picture in shooting order; ownership is shared.
  void AddPicture(SmartPoint<BlurDetector>& picture);
  void ClearPictures();  // forgets the pictures, before the next burst
  int GetPicturesNum();  // pictures added since the last ClearPictures

  // Searches over the sums of pictures from..to-1 (to is held to the number
  // of pictures); strict comparisons, so the lowest index wins among equals.
  // min starts at 4294967295 and max at 0; an index is written only when a
  // sum beats the starting value.
  void GetMinLaplace(unsigned int from, unsigned int to, unsigned int& min, unsigned int* index);
  // The largest sum, searched as GetMinLaplace searches the smallest.
  void GetMaxLaplace(unsigned int from, unsigned int to, unsigned int& max, unsigned int* index);
  // Both searches in one pass.
  void GetMinAndMaxLaplace(unsigned int from, unsigned int to, unsigned int& min, unsigned int* minIndex,
                           unsigned int& max, unsigned int* maxIndex);

  // 0 done; 1 for fewer than two pictures, with both outputs -1.
  int CalculateBurstPicsPos(int& nEffectivePos, int& nBestPos);
  // The same for a night scene: a brightness step between neighbours is
  // looked for first; every picture must be a BlurAverageBrightnessDetector.
  int CalculateBurstPicsPos_NightScene(int& nEffectivePos, int& nBestPos);

 private:
  BurstPicsStartPosDetectorImpl* pImpl;
};

}  // namespace TavoCamImgSDK
