#include "BlurDetector.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "analysis/AnalysisGrid.h"
#include "kernels/AnalysisRows.h"
#include "Log.h"
#include "TimeUtils.h"

namespace TavoCamImgSDK {

namespace {

using kernels::kMaxSpan;
using kernels::LaplaceRow;

// Laplacian sum over columns x0..x1-1 of rows y0..y1-1 (all with their four
// neighbours inside the buffer).
uint64_t LaplaceArea(const uint8_t* px, size_t stride, int x0, int x1, int y0, int y1) {
  uint64_t sum = 0;
  if (x1 <= x0) return 0;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* mid = px + static_cast<size_t>(y) * stride;
    for (size_t x = static_cast<size_t>(x0); x < static_cast<size_t>(x1);) {
      const size_t n = std::min(static_cast<size_t>(x1) - x, kMaxSpan);
      sum += LaplaceRow(mid - stride + x, mid + x, mid + stride + x, n);
      x += n;
    }
  }
  return sum;
}

}  // namespace

BlurDetector::BlurDetector()
    : nSubRectColumn(2), nSubRectRow(2), nSubRectNum(0), pSubRects(nullptr), pSubRectLaplaceAveVal(nullptr) {}

BlurDetector::~BlurDetector() {
  delete[] pSubRects;
  delete[] pSubRectLaplaceAveVal;
}

void BlurDetector::Detect(Bitmap* bitmap) {
  if (bitmap == nullptr || bitmap->GetFormat() != ClrFmt_Gray) return;
  const int cells = analysis::GridCells(nSubRectColumn, nSubRectRow);
  // The array always holds at least nSubRectNum entries, so it only has to
  // grow when the grid does.
  if (pSubRectLaplaceAveVal == nullptr || cells > nSubRectNum) {
    delete[] pSubRectLaplaceAveVal;
    pSubRectLaplaceAveVal = nullptr;
    pSubRectLaplaceAveVal = new int[static_cast<size_t>(cells)];
  }
  nSubRectNum = cells;
  if (cells == 0) return;

  const int w = bitmap->GetWidth();
  const int h = bitmap->GetHeight();
  const uint8_t* px = analysis::FirstPlaneBytes(bitmap);
  const int cellW = w / nSubRectColumn;
  const int cellH = h / nSubRectRow;
  const uint64_t area = static_cast<uint64_t>(cellW) * static_cast<uint64_t>(cellH);
  // The bitmap's last row has no row below it: it is left out.
  const int lastRow = h - 1;
  for (int r = 0; r < nSubRectRow; ++r) {
    const int y0 = r * cellH + 1;
    const int y1 = std::min((r + 1) * cellH, lastRow);
    for (int c = 0; c < nSubRectColumn; ++c) {
      uint64_t sum = 0;
      if (px != nullptr) sum = LaplaceArea(px, static_cast<size_t>(w), c * cellW + 1, (c + 1) * cellW, y0, y1);
      pSubRectLaplaceAveVal[r * nSubRectColumn + c] = area == 0 ? 0 : static_cast<int>(sum / area);
    }
  }
}

void BlurDetector::Detect_AutoScale(Bitmap* bitmap) {
  if (bitmap == nullptr) return;
  const int t0 = TimeUtils::GetCurrentMillion();
  // The longer side becomes 640 (64-bit products); a failed scale leaves the
  // bitmap without pixels, which Detect then measures as 0.
  bitmap->ScaleToNoMoreThan(640);
  Detect(bitmap);
  Log::i("TavoCameraImageSDK", "Detect_AutoScale, time = %d ms", TimeUtils::GetCurrentMillion() - t0);
}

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
        pSubRects[r * column + c] = TavoCamImgRect{c * cellW, r * cellH, (c + 1) * cellW, (r + 1) * cellH};
      }
    }
  }
  // Readers take GetSubRectNum() entries of the results: keep it covered.
  if (pSubRectLaplaceAveVal != nullptr && cells > nSubRectNum) {
    int* grown = new int[static_cast<size_t>(cells)]();
    std::copy(pSubRectLaplaceAveVal, pSubRectLaplaceAveVal + nSubRectNum, grown);
    delete[] pSubRectLaplaceAveVal;
    pSubRectLaplaceAveVal = grown;
  }
  nSubRectNum = cells;
}

int BlurDetector::CalculateLaplaceAvgVal(const Bitmap* bitmap, const TavoCamImgRect* rect) {
  if (bitmap == nullptr || bitmap->GetFormat() != ClrFmt_Gray || rect == nullptr) return 0;
  const int w = bitmap->GetWidth();
  const int h = bitmap->GetHeight();
  if (rect->left < 0 || rect->top < 0 || rect->left > rect->right || rect->top > rect->bottom || rect->right > w ||
      rect->bottom > h) {
    return 0;
  }
  const uint64_t area = static_cast<uint64_t>(rect->right - rect->left) * static_cast<uint64_t>(rect->bottom - rect->top);
  const uint8_t* px = analysis::FirstPlaneBytes(bitmap);
  if (area == 0 || px == nullptr) return 0;
  // A one-pixel border is left out, so every neighbour is inside the rectangle.
  const uint64_t sum = LaplaceArea(px, static_cast<size_t>(w), rect->left + 1, rect->right - 1, rect->top + 1, rect->bottom - 1);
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
    if (sum > bestSum) {
      best = i;
      bestSum = sum;
    }
  }
  return best;
}

}  // namespace TavoCamImgSDK
