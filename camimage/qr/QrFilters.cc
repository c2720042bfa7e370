#include "qr/QrFilters.h"

#include <cstring>
#include <utility>
#include <vector>

#include "Bitmap.h"
#include "BrightnessTuner.h"
#include "Log.h"
#include "TimeUtils.h"
#include "core/BitmapChecks.h"
#include "kernels/KernelClones.h"
#include "kernels/QrRows.h"

namespace TavoCamImgSDK {

namespace {

const char kTag[] = "QXdebugMsg";

}  // namespace

void cross_filter(Bitmap* bitmap) {
  if (!IsGreyWithPixels(bitmap)) return;
  const int start = TimeUtils::GetCurrentMillion();
  const int w = bitmap->GetWidth();
  const int h = bitmap->GetHeight();
#if TAVO_HAVE_NEON
  if (w >= 3 && h >= 3) {
    // Three saved rows: the filter of row y fills the third with the original
    // row y + 1 as it reads it, so no row is copied on its own.
    const size_t stride = static_cast<size_t>(w);
    std::vector<uint8_t> saved(3 * stride);
    uint8_t* prev = saved.data();
    uint8_t* cur = prev + stride;
    uint8_t* next = cur + stride;
    uint8_t* pixels = bitmap->GetDataAddr();
    std::memcpy(prev, pixels, stride);
    std::memcpy(cur, pixels + stride, stride);
    for (int y = 1; y < h - 1; ++y) {
      uint8_t* row = pixels + static_cast<size_t>(y) * stride;
      const uint8_t* below = row + stride;
      next[0] = below[0];
      next[stride - 1] = below[stride - 1];
      kernels::CrossFilterRowKeep(prev + 1, cur + 1, below + 1, row + 1, next + 1, stride - 2);
      uint8_t* done = prev;
      prev = cur;
      cur = next;
      next = done;
    }
  }
#else
  if (w >= 3 && h >= 3) {
    // Only the original rows y-1 and y are needed once row y is written, so
    // two saved rows stand in for a copy of the whole picture.
    const size_t stride = static_cast<size_t>(w);
    std::vector<uint8_t> saved(2 * stride);
    uint8_t* prev = saved.data();
    uint8_t* cur = saved.data() + stride;
    uint8_t* pixels = bitmap->GetDataAddr();
    std::memcpy(prev, pixels, stride);
    std::memcpy(cur, pixels + stride, stride);
    // The outer columns keep their values: the row kernel writes the inner
    // w - 2 pixels, reading one column beyond them on each side.
    for (int y = 1; y < h - 1; ++y) {
      uint8_t* row = pixels + static_cast<size_t>(y) * stride;
      kernels::CrossFilterRow(prev + 1, cur + 1, row + stride + 1, row + 1, stride - 2);
      std::swap(prev, cur);
      std::memcpy(cur, row + stride, stride);
    }
  }
#endif
  Log::i(kTag, "QrProcessor::cross_filter, time = %d", TimeUtils::GetCurrentMillion() - start);
}

void Binarise(Bitmap* bitmap) {
  if (!IsGreyWithPixels(bitmap)) return;
  const int start = TimeUtils::GetCurrentMillion();
  int mean = 0;
  BrightnessTuner::GetAverageBrightness(bitmap, mean);
  kernels::BinariseRow(bitmap->GetDataAddr(), static_cast<size_t>(bitmap->GetSize()), mean);
  Log::i(kTag, "QrProcessor::binaryzation, time = %d", TimeUtils::GetCurrentMillion() - start);
}

}  // namespace TavoCamImgSDK
