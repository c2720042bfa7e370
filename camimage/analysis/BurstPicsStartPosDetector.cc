/*
 * Finds where a burst of pictures settles and which picture in it is best, from the sharpness
 * results of their detectors. Pictures are added first; a calculation then folds each detector's
 * cell values into one sum per picture and searches those sums for a jump between neighbours. The
 * night variant looks for a brightness step before it falls back on the jump. The sums live in the
 * item list and are 0 until a calculation has run, so the minimum and maximum queries are only
 * meaningful afterwards.
 */
#include "BurstPicsStartPosDetector.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "BlurAverageBrightnessDetector.h"
#include "Log.h"
#include "core/Status.h"

namespace TavoCamImgSDK {

struct BurstPicsStartPosDetectorItem {
  SmartPoint<BlurDetector> detector;
  int nSumLaplace;
};

struct BurstPicsStartPosDetectorImpl {
  std::vector<BurstPicsStartPosDetectorItem> pItems;
};

namespace {

constexpr const char* kTag = "TavoCameraImageSDK";

// Signed 32-bit addition that wraps instead of overflowing.
int AddWrapping(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

// Adds the detector's cell results to each sum and logs the new sums.
void AccumulateSums(std::vector<BurstPicsStartPosDetectorItem>& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    BurstPicsStartPosDetectorItem& item = items[i];
    const BlurDetector* d = item.detector.Get();
    const int* results = d ? d->GetSubRectLaplaceAveVal() : nullptr;
    if (results != nullptr) {
      for (int k = 0; k < d->GetSubRectNum(); ++k) item.nSumLaplace = AddWrapping(item.nSumLaplace, results[k]);
    }
    Log::i(kTag, "nSumLaplace[%d] = %d", static_cast<int>(i), item.nSumLaplace);
  }
}

// First position p with |S[p] - S[p-1]| >= S[p-1] / 2 (arithmetic shift), or
// 0 for none.
int FindJump(const std::vector<BurstPicsStartPosDetectorItem>& items) {
  // With S[p-1] = 1000 a next sum of 1400 is no jump (400 < 500), while 1600 or 400 is (600 >=
  // 500), so drops count as well as rises. After a sum of 0 the limit is 0 too, and the next
  // position always qualifies. The difference is taken in 64 bits because two int sums can lie
  // further apart than an int holds.
  for (size_t j = 0; j + 1 < items.size(); ++j) {
    const int64_t d = int64_t{items[j + 1].nSumLaplace} - items[j].nSumLaplace;
    if ((d < 0 ? -d : d) >= (items[j].nSumLaplace >> 1)) return static_cast<int>(j + 1);
  }
  return 0;
}

// Brightness of a picture, or -1 when its detector does not measure it.
int BrightnessOf(const BurstPicsStartPosDetectorItem& item) {
  // The cast also yields null for an empty holder, so a missing detector and a plain BlurDetector
  // both give -1.
  const auto* d = dynamic_cast<const BlurAverageBrightnessDetector*>(item.detector.Get());
  return d ? d->GetAverageBrightness() : -1;
}

// The steps both calculations share: outputs at -1, the count logged, at
// least two pictures, the sums, then `search` (given n) sets the outputs; the
// outputs are logged last. kOk done, kTooFewPictures fewer than two pictures.
template <typename Search>
int RunCalculation(std::vector<BurstPicsStartPosDetectorItem>& items, int& nEffectivePos, int& nBestPos,
                   Search search) {
  nEffectivePos = -1;
  nBestPos = -1;
  const unsigned int n = static_cast<unsigned int>(items.size());
  Log::i(kTag, "CalculateBurstPicsPos, nPicsNum = %d", static_cast<int>(n));
  int status = kTooFewPictures;
  if (n >= 2) {
    // Must come before the search, which reads nSumLaplace and not the detectors' own results.
    AccumulateSums(items);
    search(n);
    status = kOk;
  }
  Log::i(kTag, "nEffectivePos = %d", nEffectivePos);
  Log::i(kTag, "nBestPos = %d", nBestPos);
  return status;
}

}  // namespace

BurstPicsStartPosDetector::BurstPicsStartPosDetector() : pImpl(new BurstPicsStartPosDetectorImpl) {
  pImpl->pItems.reserve(8);
}

BurstPicsStartPosDetector::~BurstPicsStartPosDetector() { delete pImpl; }

void BurstPicsStartPosDetector::AddPicture(SmartPoint<BlurDetector>& picture) {
  // The sum starts at 0; the detector's results are first read when a calculation runs, not here.
  pImpl->pItems.push_back(BurstPicsStartPosDetectorItem{picture, 0});
  Log::i(kTag, "AddPicture");
}

void BurstPicsStartPosDetector::ClearPictures() {
  pImpl->pItems.clear();
  Log::i(kTag, "ClearPictures");
}

int BurstPicsStartPosDetector::GetPicturesNum() {
  Log::i(kTag, "GetPicturesNum");
  return static_cast<int>(pImpl->pItems.size());
}

void BurstPicsStartPosDetector::GetMinLaplace(unsigned int from, unsigned int to, unsigned int& min,
                                              unsigned int* index) {
  unsigned int max = 0;
  unsigned int unused = 0;
  GetMinAndMaxLaplace(from, to, min, index, max, &unused);
}

void BurstPicsStartPosDetector::GetMaxLaplace(unsigned int from, unsigned int to, unsigned int& max,
                                              unsigned int* index) {
  unsigned int min = 0;
  unsigned int unused = 0;
  GetMinAndMaxLaplace(from, to, min, &unused, max, index);
}

void BurstPicsStartPosDetector::GetMinAndMaxLaplace(unsigned int from, unsigned int to, unsigned int& min,
                                                    unsigned int* minIndex, unsigned int& max, unsigned int* maxIndex) {
  // An empty range leaves these values and writes no index. A sum of 0 never exceeds max either,
  // so over all-zero sums *maxIndex keeps what the caller put there; callers should preset it.
  min = 4294967295u;
  max = 0;
  const std::vector<BurstPicsStartPosDetectorItem>& items = pImpl->pItems;
  // Held to the list: a range past its end reads nothing more.
  const size_t end = std::min<size_t>(to, items.size());
  for (size_t i = from; i < end; ++i) {
    // A sum that wrapped below zero becomes 2^31 or more here and so ranks above every
    // non-negative one.
    const unsigned int s = static_cast<unsigned int>(items[i].nSumLaplace);
    // Strict comparisons here and for max keep the first of equal sums.
    if (s < min) {
      min = s;
      if (minIndex != nullptr) *minIndex = static_cast<unsigned int>(i);
    }
    if (s > max) {
      max = s;
      if (maxIndex != nullptr) *maxIndex = static_cast<unsigned int>(i);
    }
  }
}

int BurstPicsStartPosDetector::CalculateBurstPicsPos(int& nEffectivePos, int& nBestPos) {
  std::vector<BurstPicsStartPosDetectorItem>& items = pImpl->pItems;
  return RunCalculation(items, nEffectivePos, nBestPos, [&](unsigned int n) {
    // A jump is never at position 0, which is why 0 can stand for none.
    const int p = FindJump(items);
    if (p == 0) {
      unsigned int max = 0;
      unsigned int best = 0;
      GetMaxLaplace(0, n, max, &best);
      nEffectivePos = 0;
      nBestPos = static_cast<int>(best);
    } else {
      unsigned int minBefore = 0, maxBefore = 0, minIndexBefore = 0, maxIndexBefore = 0;
      // The ranges are half-open, [0, p) and [p, n). Since p lies in 1..n-1, both sides hold at
      // least one picture.
      GetMinAndMaxLaplace(0, static_cast<unsigned int>(p), minBefore, &minIndexBefore, maxBefore, &maxIndexBefore);
      unsigned int maxAfter = 0, maxIndexAfter = 0;
      GetMaxLaplace(static_cast<unsigned int>(p), n, maxAfter, &maxIndexAfter);
      nEffectivePos = p;
      // A zero minBefore gives no finite ratio (0/0 or x/0): the sharpest
      // after the jump is taken, as for a ratio out of range.
      bool before = false;
      if (minBefore != 0) {
        // Sums 400, 500, 900, 1000 jump at p = 2. The ratio is 1000 / 400 = 2.5, within range, so
        // the sharpest before the jump, index 1, is best. Were the last sum 1300, the ratio of
        // 3.25 would pick index 3.
        const float ratio = static_cast<float>(maxAfter) / static_cast<float>(minBefore);
        before = ratio >= 1.5f && ratio <= 3.0f;
      }
      nBestPos = static_cast<int>(before ? maxIndexBefore : maxIndexAfter);
    }
  });
}

// Takes the first brightness step between neighbours as the effective position; the jump search
// runs only when no pair has one.
int BurstPicsStartPosDetector::CalculateBurstPicsPos_NightScene(int& nEffectivePos, int& nBestPos) {
  std::vector<BurstPicsStartPosDetectorItem>& items = pImpl->pItems;
  return RunCalculation(items, nEffectivePos, nBestPos, [&](unsigned int n) {
    for (unsigned int a = 0; a + 1 < n; ++a) {
      const int c = BrightnessOf(items[a]);
      const int e = BrightnessOf(items[a + 1]);
      const int64_t top = std::max(c, e);
      // A pair with an unmeasured picture is skipped, and so is one where both are 0, which would
      // divide by zero below.
      if (c < 0 || e < 0 || top == 0) continue;
      // Percentage of the brighter picture, truncated: 100 to 89 gives 11 and is a step, while 64
      // to 57 gives 700 / 64 = 10 and is not.
      const int64_t change = 100 * (e > c ? int64_t{e} - c : int64_t{c} - e) / top;
      if (change > 10) {
        Log::i(kTag, "UnderExposure before %d", static_cast<int>(a));
        unsigned int max = 0;
        unsigned int best = 0;
        // Starts after the step, so pictures before it cannot be chosen however sharp they are.
        GetMaxLaplace(a + 1, n, max, &best);
        nEffectivePos = static_cast<int>(a + 1);
        nBestPos = static_cast<int>(best);
        return;  // a brightness step wins; no jump search
      }
    }
    const int p = FindJump(items);
    if (p == 0) {
      nEffectivePos = 0;
      // With neither step nor jump the last picture is taken, unlike CalculateBurstPicsPos, which
      // takes the sharpest.
      nBestPos = static_cast<int>(n - 1);
    } else {
      unsigned int max = 0;
      unsigned int best = 0;
      // Covers the whole burst, so nBestPos may come before nEffectivePos.
      GetMaxLaplace(0, n, max, &best);
      nEffectivePos = p;
      nBestPos = static_cast<int>(best);
    }
  });
}

}  // namespace TavoCamImgSDK
