/*
 * Reduces a grey bitmap to one Sobel kernel sum per grid cell and their total; MotionDetector
 * compares the per-cell values between neighbouring pictures.
 */
#include "MotionDetectFeature.h"

#include <cstdint>

#include "analysis/SubRectGrid.h"

namespace TavoCamImgSDK {

// The count is already 25 while the array is still null, so readers must check the pointer before
// trusting the count.
MotionDetectFeature::MotionDetectFeature()
    : nSubRectColumn(5), nSubRectRow(5), nSubRectNum(25), pSubRectSobelPointNum(nullptr), nTotalSobelPointNum(0) {}

MotionDetectFeature::~MotionDetectFeature() { delete[] pSubRectSobelPointNum; }

void MotionDetectFeature::Detect(Bitmap* bitmap) {
  // Cleared before the checks, so a rejected bitmap leaves a total of 0, while the per-cell values
  // of an earlier detection remain.
  nTotalSobelPointNum = 0;
  if (bitmap == nullptr || bitmap->GetFormat() != ClrFmt_Gray) return;
  if (analysis::FitGrid(pSubRectSobelPointNum, nSubRectNum, nSubRectColumn, nSubRectRow) == 0) return;

  uint64_t total = 0;
  const analysis::SubRectGrid grid(bitmap, nSubRectColumn, nSubRectRow);
  grid.ForEachCell<analysis::SobelRows>([&](int cell, uint64_t count) {
    pSubRectSobelPointNum[cell] = static_cast<unsigned int>(count);
    total += count;
  });
  nTotalSobelPointNum = static_cast<int>(total);
}

void MotionDetectFeature::Detect_AutoScale(Bitmap* bitmap) { analysis::DetectAutoScaled(*this, bitmap); }

// Takes effect at the next Detect; until then the column and row getters may disagree with
// GetSubRectNum.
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
