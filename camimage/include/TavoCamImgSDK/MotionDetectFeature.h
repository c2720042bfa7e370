// Edge counts of an 8-bit grey frame: per cell of a grid (5 x 5 unless set
// otherwise), the pixels whose Sobel magnitude |Gx| + |Gy| exceeds 220.
#pragma once

#include "Bitmap.h"
#include "TavoCamImgExport.h"

namespace TavoCamImgSDK {

// Counting rules worth knowing:
// - A visited pixel whose 3 x 3 neighbourhood would reach outside the pixel
//   buffer is left out: the bitmap's last row, and the pixel just above the
//   last one when the right column is visited.
// - A grid whose column or row count is not positive (or whose cell count
//   does not fit an int) has no cells: GetSubRectNum() becomes 0.
// - A grey bitmap without pixels (zero area, or storage lost in a failed
//   Scale) counts 0 everywhere; null and non-grey bitmaps only reset the total.
// - Whenever GetSubRectSobelPointNum() is not null it holds at least
//   GetSubRectNum() entries: a detection on a larger grid regrows it.
// Copying is disabled: the feature owns its array.
class TAVO_API MotionDetectFeature {
 public:
  MotionDetectFeature();
  virtual ~MotionDetectFeature();
  MotionDetectFeature(const MotionDetectFeature&) = delete;
  MotionDetectFeature& operator=(const MotionDetectFeature&) = delete;

  // Counts the Sobel edge points of every cell of the grid on a grey bitmap.
  virtual void Detect(Bitmap* bitmap);
  // Rescales the caller's bitmap in place to 640 on its longer side, then
  // detects. A null bitmap is left alone and nothing is logged.
  void Detect_AutoScale(Bitmap* bitmap);

  // Takes effect at the next Detect.
  void SetSubRectNum(int column, int row);
  int GetSubRectColumn() const;  // columns of the grid
  int GetSubRectRow() const;  // rows of the grid
  int GetSubRectNum() const;  // cells of the grid
  // Owned by the feature; null before the first grey detection.
  unsigned int* GetSubRectSobelPointNum() const;
  int GetTotalSobelPointNum() const;  // edge points of all cells together

 private:
  int nSubRectColumn;
  int nSubRectRow;
  int nSubRectNum;
  unsigned int* pSubRectSobelPointNum;
  int nTotalSobelPointNum;
};

}  // namespace TavoCamImgSDK
