// Movement decision over a series of frames from their per-cell edge counts.
#pragma once

#include "MotionDetectFeature.h"
#include "SmartPoint.h"
#include "TavoCamImgExport.h"

namespace TavoCamImgSDK {

struct MotionDetectorImpl;

// Calculate compares neighbouring frames cell by cell over the first frame's
// grid. Nothing is read beyond what a feature holds: an empty holder, a
// feature that never detected, or one with fewer cells than the first counts
// as unchanged (similarity 100) in the cells it lacks, and 2 x 2 windows that
// fall outside the first frame's cell count are skipped.
class TAVO_API MotionDetector {
 public:
  // What Calculate found.
  struct Result {
    bool bMoved;  // movement above the threshold was found
    int nMoveDegree;  // 100 - lowest local similarity, in percent
  };

  MotionDetector();
  ~MotionDetector();
  MotionDetector(const MotionDetector&) = delete;
  MotionDetector& operator=(const MotionDetector&) = delete;

  // Appends a frame's features in order; ownership is shared.
  void AddPicture(SmartPoint<MotionDetectFeature>& picture);
  void ClearPictures();  // forgets the frames, before the next series
  int GetPicturesNum();  // frames added since the last ClearPictures
  // 0 when decided, 1 with bMoved false (nMoveDegree untouched) for fewer
  // than two frames.
  int Calculate(MotionDetector::Result& result);
  // Percent, 20 by default; not validated (above 100 or negative always
  // reports movement).
  void SetMoveThreashold(int threshold);
  int GetMoveThreashold() const;  // percent
  // Kept for callers; has no effect.
  void SetInterestedPoint(float x, float y);

 private:
  MotionDetectorImpl* pImpl;
};

}  // namespace TavoCamImgSDK
