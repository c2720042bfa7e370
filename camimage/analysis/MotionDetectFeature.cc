#include "MotionDetectFeature.h"

#include <algorithm>
#include <cstdint>

#include "analysis/AnalysisGrid.h"
#include "kernels/AnalysisRows.h"
#include "Log.h"
#include "TimeUtils.h"

namespace TavoCamImgSDK {

namespace {

using kernels::kMaxSpan;
using kernels::SobelRow;

// Sobel points of row y over columns x0..x1-1 (neighbourhood inside the buffer).
uint32_t SobelSpan(const uint8_t* px, size_t stride, int y, int x0, int x1) {
  const uint8_t* b = px + static_cast<size_t>(y) * stride;
  uint32_t count = 0;
  for (size_t x = static_cast<size_t>(x0); x < static_cast<size_t>(x1);) {
    const size_t n = std::min(static_cast<size_t>(x1) - x, kMaxSpan);
    count += SobelRow(b - stride + x, b + x, b + stride + x, n);
    x += n;
  }
  return count;
}

}  // namespace

MotionDetectFeature::MotionDetectFeature()
    : nSubRectColumn(5), nSubRectRow(5), nSubRectNum(25), pSubRectSobelPointNum(nullptr), nTotalSobelPointNum(0) {}

MotionDetectFeature::~MotionDetectFeature() {
  delete[] pSubRectSobelPointNum;
}

void MotionDetectFeature::Detect(Bitmap* bitmap) {
  nTotalSobelPointNum = 0;
  if (bitmap == nullptr || bitmap->GetFormat() != ClrFmt_Gray) return;
  const int cells = analysis::GridCells(nSubRectColumn, nSubRectRow);
  // The array always holds at least nSubRectNum entries, so it only has to
  // grow when the grid does.
  if (pSubRectSobelPointNum == nullptr || cells > nSubRectNum) {
    delete[] pSubRectSobelPointNum;
    pSubRectSobelPointNum = nullptr;
    pSubRectSobelPointNum = new unsigned int[static_cast<size_t>(cells)];
  }
  nSubRectNum = cells;
  std::fill(pSubRectSobelPointNum, pSubRectSobelPointNum + cells, 0u);
  const uint8_t* px = analysis::FirstPlaneBytes(bitmap);
  if (cells == 0 || px == nullptr) return;

  const int w = bitmap->GetWidth();
  const int h = bitmap->GetHeight();
  const size_t stride = static_cast<size_t>(w);
  const int cellW = w / nSubRectColumn;
  const int cellH = h / nSubRectRow;
  uint64_t total = 0;
  for (int r = 0; r < nSubRectRow; ++r) {
    const int y0 = r * cellH + 1;
    // Row h-1 has no row below it.
    const int y1 = std::min((r + 1) * cellH, h - 1);
    for (int c = 0; c < nSubRectColumn; ++c) {
      const int x0 = c * cellW + 1;
      const int x1 = (c + 1) * cellW;
      if (x1 <= x0) continue;
      uint32_t count = 0;
      for (int y = y0; y < y1; ++y) {
        // In row h-2 the last column's lower-right neighbour would be one
        // byte past the buffer.
        const int end = (y == h - 2 && x1 == w) ? x1 - 1 : x1;
        count += SobelSpan(px, stride, y, x0, end);
      }
      pSubRectSobelPointNum[r * nSubRectColumn + c] = count;
      total += count;
    }
  }
  nTotalSobelPointNum = static_cast<int>(total);
}

void MotionDetectFeature::Detect_AutoScale(Bitmap* bitmap) {
  if (bitmap == nullptr) return;
  const int t0 = TimeUtils::GetCurrentMillion();
  // The longer side becomes 640 (64-bit products); a failed scale leaves the
  // bitmap without pixels, which Detect then counts as 0.
  bitmap->ScaleToNoMoreThan(640);
  Detect(bitmap);
  Log::i("TavoCameraImageSDK", "Detect_AutoScale, time = %d ms", TimeUtils::GetCurrentMillion() - t0);
}

void MotionDetectFeature::SetSubRectNum(int column, int row) {
  nSubRectColumn = column;
  nSubRectRow = row;
}

int MotionDetectFeature::GetSubRectColumn() const { return nSubRectColumn; }
int MotionDetectFeature::GetSubRectRow() const { return nSubRectRow; }
int MotionDetectFeature::GetSubRectNum() const { return nSubRectNum; }
unsigned int* MotionDetectFeature::GetSubRectSobelPointNum() const { return pSubRectSobelPointNum; }
int MotionDetectFeature::GetTotalSobelPointNum() const { return nTotalSobelPointNum; }

}  // namespace TavoCamImgSDK
