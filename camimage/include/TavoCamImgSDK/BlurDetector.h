// Sharpness of an 8-bit grey picture: the mean magnitude of the 4-neighbour
// Laplacian in each cell of a grid (2 x 2 unless set otherwise).
#pragma once

#include "Bitmap.h"
#include "TavoCamImgExport.h"
#include "TavoCamImgTypes.h"

namespace TavoCamImgSDK {

// Measuring rules worth knowing:
// - A visited pixel whose neighbours would lie outside the pixel buffer (the
//   bitmap's last row, reached when the height is a multiple of the row
//   count) is left out; the divisor stays the whole cell area.
// - A grid whose column or row count is not positive (or whose cell count
//   does not fit an int) has no cells: GetSubRectNum() is 0. A cell of zero
//   width or height measures 0.
// - A grey bitmap without pixels (zero area, or storage lost in a failed
//   Scale) measures 0 in every cell; null and non-grey bitmaps are ignored.
// - Whenever GetSubRectLaplaceAveVal() is not null it holds at least
//   GetSubRectNum() entries: a detection on a larger grid regrows it, and so
//   does a CreateSubRects that raises the count (new entries read 0).
// Copying is disabled: the detector owns its arrays.
class TAVO_API BlurDetector {
 public:
  BlurDetector();
  virtual ~BlurDetector();
  BlurDetector(const BlurDetector&) = delete;
  BlurDetector& operator=(const BlurDetector&) = delete;

  // Measures every cell of the grid on a grey bitmap.
  virtual void Detect(Bitmap* bitmap);
  // Rescales the caller's bitmap in place to 640 on its longer side, then
  // detects. A null bitmap is left alone and nothing is logged.
  void Detect_AutoScale(Bitmap* bitmap);

  // Takes effect at the next Detect.
  void SetSubRectNum(int column, int row);
  int GetSubRectColumn() const;  // columns of the grid
  int GetSubRectRow() const;  // rows of the grid
  int GetSubRectNum() const;  // cells measured by the last detection
  // Owned by the detector; null before the first grey detection.
  int* GetSubRectLaplaceAveVal() const;

  // Grid of rectangles over a width x height area; the leftover at the right
  // and bottom is in none. A non-positive count builds no rectangles and sets
  // the cell count to 0. The column and row counts are not changed.
  void CreateSubRects(int width, int height, int column, int row);

  // Mean Laplacian magnitude inside rect, leaving out its one-pixel border.
  // 0 for a null or non-grey bitmap, one without pixels, a null rectangle, a
  // rectangle not within the bitmap, or one of zero area.
  static int CalculateLaplaceAvgVal(const Bitmap* bitmap, const TavoCamImgRect* rect);
  // Index of the detector with the largest sum of cell results; the first of
  // equals, 0 when none is above 0 or the array is null or empty.
  static int GetBestPicIndex(const BlurDetector* detectors, int count);

 private:
  int nSubRectColumn;
  int nSubRectRow;
  int nSubRectNum;
  TavoCamImgRect* pSubRects;
  int* pSubRectLaplaceAveVal;
};

}  // namespace TavoCamImgSDK
