/*
 * Decides whether a series of pictures shows movement by comparing the Sobel values of
 * neighbouring pictures cell by cell. Calculate turns each pair of values into a similarity of
 * 0..100, averages it over 2 x 2 windows of cells and keeps the lowest average found; its distance
 * from 100 is the degree of movement. Features need their Detect run before Calculate, since cells
 * without values count as alike.
 */
#include "MotionDetector.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Log.h"
#include "TimeUtils.h"
#include "core/Status.h"

namespace TavoCamImgSDK {

struct MotionDetectorItem {
  SmartPoint<MotionDetectFeature> feature;
};

struct MotionDetectorImpl {
  std::vector<MotionDetectorItem> pItems;
  // The degree must exceed this: at 20, a lowest similarity of 79 is movement and 80 is not.
  int nMoveThreashold = 20;
};

namespace {

// Counts a feature holds, and how many of them.
struct Counts {
  const unsigned int* p = nullptr;
  int n = 0;
};

Counts CountsOf(const SmartPoint<MotionDetectFeature>& holder) {
  Counts c;
  const MotionDetectFeature* f = holder.Get();
  if (f != nullptr && f->GetSubRectSobelPointNum() != nullptr) {
    c.p = f->GetSubRectSobelPointNum();
    c.n = f->GetSubRectNum();
  }
  return c;
}

// 100 - 100 (hi - lo) / hi; 100 for two zero counts.
unsigned Similarity(unsigned a, unsigned b) {
  const uint64_t hi = std::max(a, b);
  const uint64_t lo = std::min(a, b);
  if (hi == 0) return 100;
  // Counts 80 and 60 give 100 - 2000 / 80 = 75, and a single zero count gives 0. The 64-bit
  // operands keep the product from overflowing.
  return static_cast<unsigned>(100 - (100 * (hi - lo)) / hi);
}

}  // namespace

MotionDetector::MotionDetector() : pImpl(new MotionDetectorImpl) { pImpl->pItems.reserve(8); }

MotionDetector::~MotionDetector() { delete pImpl; }

void MotionDetector::AddPicture(SmartPoint<MotionDetectFeature>& picture) {
  pImpl->pItems.push_back(MotionDetectorItem{picture});
}

void MotionDetector::ClearPictures() { pImpl->pItems.clear(); }

int MotionDetector::GetPicturesNum() { return static_cast<int>(pImpl->pItems.size()); }

int MotionDetector::Calculate(MotionDetector::Result& result) {
  const int t0 = TimeUtils::GetCurrentMillion();
  // With fewer than two pictures this is the only field written; nMoveDegree keeps the caller's
  // value.
  result.bMoved = false;
  const std::vector<MotionDetectorItem>& items = pImpl->pItems;
  const int n = static_cast<int>(items.size());
  Log::i("TavoCameraImageSDK", "MotionDetector::Calculate, nPicsNum = %d", n);
  int status = kTooFewPictures;
  if (n >= 2) {
    // The first picture's grid serves every pair. A null first feature gives N = 0, hence no
    // windows and a degree of 0.
    const MotionDetectFeature* first = items[0].feature.Get();
    const int C = first ? first->GetSubRectColumn() : 0;
    const int R = first ? first->GetSubRectRow() : 0;
    const int N = first ? std::max(first->GetSubRectNum(), 0) : 0;
    std::vector<unsigned> sim(static_cast<size_t>(N));
    unsigned minSimilarity = 100;
    for (int j = 0; j + 1 < n; ++j) {
      const Counts a = CountsOf(items[j].feature);
      const Counts b = CountsOf(items[j + 1].feature);
      for (int k = 0; k < N; ++k) {
        sim[k] = (k < a.n && k < b.n) ? Similarity(a.p[k], b.p[k]) : 100;
      }
      // The most four cells can add up to. It stays when no window fits, as in a single-row grid,
      // and the pair then counts as identical.
      unsigned windowMin = 400;
      // Windows reaching past the first frame's cell count are skipped; the
      // bounds keep the walk within N even for a grid set after detection.
      for (int64_t r = 0; r + 1 < R && (r + 1) * C < N; ++r) {
        for (int64_t c = 0; c + 1 < C; ++c) {
          const int64_t k = r * C + c;
          if (k + C + 1 >= N) break;
          const unsigned s = sim[k] + sim[k + 1] + sim[k + C] + sim[k + C + 1];
          windowMin = std::min(windowMin, s);
        }
      }
      // Cells of 100, 100, 60 and 40 sum to 300 and average 75, a degree of 25.
      minSimilarity = std::min(minSimilarity, windowMin / 4);
    }
    result.nMoveDegree = static_cast<int>(100 - minSimilarity);
    // Unsigned on purpose: a threshold above 100 or below 0 wraps the right
    // side to a huge value, so movement is always reported.
    result.bMoved = minSimilarity < 100u - static_cast<unsigned>(pImpl->nMoveThreashold);
    status = kOk;
  }
  Log::i("TavoCameraImageSDK", "MotionDetector::Calculate, time = %d ms", TimeUtils::GetCurrentMillion() - t0);
  return status;
}

void MotionDetector::SetMoveThreashold(int threshold) { pImpl->nMoveThreashold = threshold; }

int MotionDetector::GetMoveThreashold() const { return pImpl->nMoveThreashold; }

void MotionDetector::SetInterestedPoint(float, float) {}

}  // namespace TavoCamImgSDK
