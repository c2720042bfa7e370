/*
 * Scores sharpness as the mean Laplace kernel response in each cell of a grid laid over a grey
 * bitmap. Detect sizes the results array for the requested grid, has SubRectGrid walk the cells
 * and stores one mean per cell; GetBestPicIndex later adds up those means to compare pictures.
 * SetSubRectNum changes only the request, so the cell count and results still describe the earlier
 * grid until the next Detect.
 */
#include "BlurDetector.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "Log.h"
#include "analysis/SubRectGrid.h"
#include "core/BitmapChecks.h"

namespace TavoCamImgSDK {

BlurDetector::BlurDetector()
    : nSubRectColumn(2), nSubRectRow(2), nSubRectNum(0), pSubRects(nullptr), pSubRectLaplaceAveVal(nullptr) {}

BlurDetector::~BlurDetector() {
  delete[] pSubRects;
  delete[] pSubRectLaplaceAveVal;
}

void BlurDetector::Detect(Bitmap* bitmap) {
  // A null or non-grey bitmap returns before anything is touched, so the results of an earlier
  // detection stay in place.
  if (bitmap == nullptr || bitmap->GetFormat() != ClrFmt_Gray) return;
  if (analysis::FitGrid(pSubRectLaplaceAveVal, nSubRectNum, nSubRectColumn, nSubRectRow) == 0) return;

  const analysis::SubRectGrid grid(bitmap, nSubRectColumn, nSubRectRow);
  // The area is 0 when the grid is finer than the bitmap, such as 5 columns over 3 pixels; those
  // cells get 0 instead of a division by zero.
  const uint64_t area = grid.CellArea();
  grid.ForEachCell<analysis::LaplaceRows>(
      [&](int cell, uint64_t sum) { pSubRectLaplaceAveVal[cell] = area == 0 ? 0 : static_cast<int>(sum / area); });
}

void BlurDetector::Detect_AutoScale(Bitmap* bitmap) { analysis::DetectAutoScaled(*this, bitmap); }

void BlurDetector::SetSubRectNum(int column, int row) {
  nSubRectColumn = column;
  nSubRectRow = row;
}

int BlurDetector::GetSubRectColumn() const { return nSubRectColumn; }
int BlurDetector::GetSubRectRow() const { return nSubRectRow; }
int BlurDetector::GetSubRectNum() const { return nSubRectNum; }
int* BlurDetector::GetSubRectLaplaceAveVal() const { return pSubRectLaplaceAveVal; }

void BlurDetector::CreateSubRects(int width, int height, int column, int row) {
  const int cells = analysis::GridCells(column, row);
  delete[] pSubRects;
  pSubRects = nullptr;
  if (cells > 0) {
    pSubRects = new TavoCamImgRect[static_cast<size_t>(cells)]();
    const int cellW = width / column;
    const int cellH = height / row;
    for (int r = 0; r < row; ++r) {
      for (int c = 0; c < column; ++c) {
        // Right and bottom are exclusive, and leftover pixels fall in no cell: a width of 101 in 2
        // columns gives 0..50 and 50..100.
        pSubRects[r * column + c] = TavoCamImgRect{c * cellW, r * cellH, (c + 1) * cellW, (r + 1) * cellH};
      }
    }
  }
  // Readers take GetSubRectNum() entries of the results: keep it covered.
  if (pSubRectLaplaceAveVal != nullptr) analysis::FitResults(pSubRectLaplaceAveVal, nSubRectNum, cells);
  // Set only after FitResults, which needs the old count to know how many entries to copy.
  nSubRectNum = cells;
}

int BlurDetector::CalculateLaplaceAvgVal(const Bitmap* bitmap, const TavoCamImgRect* rect) {
  if (!IsGreyWithPixels(bitmap) || rect == nullptr) return 0;
  const int w = bitmap->GetWidth();
  const int h = bitmap->GetHeight();
  if (rect->left < 0 || rect->top < 0 || rect->left > rect->right || rect->top > rect->bottom || rect->right > w ||
      rect->bottom > h) {
    return 0;
  }
  const uint64_t area =
      static_cast<uint64_t>(rect->right - rect->left) * static_cast<uint64_t>(rect->bottom - rect->top);
  if (area == 0) return 0;
  // A one-pixel border is left out, so every neighbour is inside the rectangle.
  const uint64_t sum =
      analysis::SumArea<analysis::LaplaceRows>(bitmap->GetDataAddrReadOnly(), static_cast<size_t>(w), rect->left + 1,
                                               rect->right - 1, rect->top + 1, rect->bottom - 1);
  // The divisor is the full area although the border is not summed: a 10 x 10 rectangle sums 64
  // pixels and divides by 100.
  return static_cast<int>(sum / area);
}

int BlurDetector::GetBestPicIndex(const BlurDetector* detectors, int count) {
  if (detectors == nullptr || count <= 0) return 0;
  int best = 0;
  int64_t bestSum = 0;
  for (int i = 0; i < count; ++i) {
    const BlurDetector& d = detectors[i];
    int64_t sum = 0;
    if (d.pSubRectLaplaceAveVal != nullptr) {
      for (int k = 0; k < d.nSubRectNum; ++k) sum += d.pSubRectLaplaceAveVal[k];
    }
    Log::i("BlurDetector", "nSumLaplace[%d] = %d", i, static_cast<int>(std::min<int64_t>(sum, INT_MAX)));
    // Strictly greater, so the earliest of equal sums wins, and index 0 is returned when no
    // detector has a positive sum.
    if (sum > bestSum) {
      best = i;
      bestSum = sum;
    }
  }
  return best;
}

}  // namespace TavoCamImgSDK
