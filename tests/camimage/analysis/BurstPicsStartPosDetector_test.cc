#include "BurstPicsStartPosDetector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BlurAverageBrightnessDetector.h"
#include "log_capture.h"
#include "scene.h"

using analysistest::Grey;
using analysistest::SetPixel;
using TavoCamImgSDK::BlurAverageBrightnessDetector;
using TavoCamImgSDK::BlurDetector;
using TavoCamImgSDK::BurstPicsStartPosDetector;
using TavoCamImgSDK::SmartPoint;

namespace {

// A detector that measured a picture of mean grey level `brightness` (at most
// 105) whose cell results add up to `sum`. Each cell of the top grid row holds
// a 3 x 3 area with one raised point of v: 4v + v + v over 9 gives k for
// v = ceil(3k / 2), k <= 100. The 20 grid rows keep the points from moving the
// mean.
SmartPoint<BlurDetector> Measured(int sum, int brightness = 50, bool night = false) {
  const int m = sum > 100 ? (sum + 99) / 100 : 1;
  auto b = Grey(3 * m, 60, std::vector<uint8_t>(static_cast<size_t>(3 * m) * 60, static_cast<uint8_t>(brightness)));
  int left = sum;
  for (int c = 0; c < m; ++c) {
    const int k = left < 100 ? left : 100;
    left -= k;
    SetPixel(*b, 3 * c + 1, 1, static_cast<uint8_t>(brightness + (3 * k + 1) / 2));
  }
  SmartPoint<BlurDetector> d(night ? new BlurAverageBrightnessDetector : new BlurDetector);
  d->SetSubRectNum(m, 20);
  d->Detect(b.get());
  return d;
}

struct Outcome {
  int status, effective, best;
  bool operator==(const Outcome& o) const { return status == o.status && effective == o.effective && best == o.best; }
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "{" << o.status << ", " << o.effective << ", " << o.best << "}";
}

Outcome Ordinary(BurstPicsStartPosDetector& burst) {
  Outcome o{};
  o.status = burst.CalculateBurstPicsPos(o.effective, o.best);
  return o;
}

Outcome Night(BurstPicsStartPosDetector& burst) {
  Outcome o{};
  o.status = burst.CalculateBurstPicsPos_NightScene(o.effective, o.best);
  return o;
}

}  // namespace

TEST(BurstPicsStartPosDetectorTest, HelperMeasuresWhatItPromises) {
  for (int sum : {0, 1, 7, 100, 151, 420}) {
    SmartPoint<BlurDetector> d = Measured(sum, 61, true);
    int s = 0;
    for (int k = 0; k < d->GetSubRectNum(); ++k) s += d->GetSubRectLaplaceAveVal()[k];
    EXPECT_EQ(sum, s);
    EXPECT_EQ(61, static_cast<BlurAverageBrightnessDetector*>(d.Get())->GetAverageBrightness());
  }
}

TEST(BurstPicsStartPosDetectorTest, OrdinaryScene) {
  struct Case {
    std::vector<int> sums;
    Outcome expected;
  };
  const Case cases[] = {
      {{100, 120, 200, 210}, {0, 2, 1}},  // ratio 2.1: sharpest before the jump
      {{100, 110, 400, 420}, {0, 2, 3}},  // ratio 4.2: sharpest after it
      {{100, 105, 110}, {0, 0, 2}},  // no jump
      {{100, 150}, {0, 1, 0}},  // ratio exactly 1.5
      {{101, 151}, {0, 1, 1}},  // 50 >= 101 >> 1; ratio 1.495
      {{100, 300}, {0, 1, 0}},  // ratio exactly 3.0
      {{100, 301}, {0, 1, 1}},
      {{200, 90, 95}, {0, 1, 2}},  // downward jump, ratio 0.475
      {{10, 0, 0}, {0, 1, 0}},  // nothing after the jump beats 0
      {{0, 0, 0}, {0, 1, 0}},  // 0 >= 0: jump at 1; no finite ratio
      {{0, 5}, {0, 1, 1}},  // minBefore 0: infinite ratio
      {{7, 7}, {0, 0, 0}},  // equal sums: the first wins
  };
  for (const Case& c : cases) {
    BurstPicsStartPosDetector burst;
    for (int s : c.sums) {
      SmartPoint<BlurDetector> d = Measured(s);
      burst.AddPicture(d);
    }
    EXPECT_EQ(c.expected, Ordinary(burst)) << "first sums " << c.sums[0] << ", " << c.sums[1];
  }
}

TEST(BurstPicsStartPosDetectorTest, NightScene) {
  struct Case {
    std::vector<int> brightness;
    std::vector<int> sums;
    Outcome expected;
    bool stepLogged;
  };
  const Case cases[] = {
      // 100 / 41 = 2; 1900 / 60 = 31 > 10: step after 1, sharpest from 2 on.
      {{40, 41, 60, 61}, {100, 300, 90, 95}, {0, 2, 3}, true},
      {{100, 90}, {100, 100}, {0, 0, 1}, false},  // change exactly 10: no step, no jump
      {{100, 89}, {100, 100}, {0, 1, 1}, true},  // change 11
      {{50, 50, 50, 50, 50}, {100, 101, 102, 103, 104}, {0, 0, 4}, false},
      {{50, 50, 50}, {100, 300, 200}, {0, 1, 1}, false},  // jump: sharpest of all
      {{0, 0, 0}, {100, 100, 100}, {0, 0, 2}, false},  // zero brightness: no step
  };
  for (const Case& c : cases) {
    BurstPicsStartPosDetector burst;
    for (size_t i = 0; i < c.sums.size(); ++i) {
      SmartPoint<BlurDetector> d = Measured(c.sums[i], c.brightness[i], true);
      burst.AddPicture(d);
    }
    tavotest::LogCapture cap;
    EXPECT_EQ(c.expected, Night(burst)) << "brightness " << c.brightness[0] << ", " << c.brightness[1];
    bool logged = false;
    for (const std::string& t : cap.Texts("TavoCameraImageSDK")) logged |= t.rfind("UnderExposure before ", 0) == 0;
    EXPECT_EQ(c.stepLogged, logged);
  }
}

TEST(BurstPicsStartPosDetectorTest, LogsAndRepeatedCalculations) {
  BurstPicsStartPosDetector burst;
  tavotest::LogCapture cap;
  SmartPoint<BlurDetector> a = Measured(100);
  SmartPoint<BlurDetector> b = Measured(120);
  burst.AddPicture(a);
  burst.AddPicture(b);
  EXPECT_EQ(2, a.RefCount());
  EXPECT_EQ(2, burst.GetPicturesNum());
  EXPECT_EQ((Outcome{0, 0, 1}), Ordinary(burst));
  EXPECT_EQ((Outcome{0, 0, 1}), Ordinary(burst));  // on doubled sums
  const std::vector<std::string> expected = {
      "AddPicture",
      "AddPicture",
      "GetPicturesNum",
      "CalculateBurstPicsPos, nPicsNum = 2",
      "nSumLaplace[0] = 100",
      "nSumLaplace[1] = 120",
      "nEffectivePos = 0",
      "nBestPos = 1",
      "CalculateBurstPicsPos, nPicsNum = 2",
      "nSumLaplace[0] = 200",
      "nSumLaplace[1] = 240",
      "nEffectivePos = 0",
      "nBestPos = 1",
  };
  EXPECT_EQ(expected, cap.Texts("TavoCameraImageSDK"));

  cap.Clear();
  burst.ClearPictures();
  EXPECT_EQ(1, a.RefCount());
  burst.AddPicture(a);
  EXPECT_EQ((Outcome{1, -1, -1}), Night(burst));
  EXPECT_EQ((std::vector<std::string>{"ClearPictures", "AddPicture", "CalculateBurstPicsPos, nPicsNum = 1",
                                      "nEffectivePos = -1", "nBestPos = -1"}),
            cap.Texts("TavoCameraImageSDK"));
  burst.ClearPictures();
  EXPECT_EQ((Outcome{1, -1, -1}), Ordinary(burst));
}

TEST(BurstPicsStartPosDetectorTest, ReadsDetectorsAtCalculation) {
  BurstPicsStartPosDetector burst;
  SmartPoint<BlurDetector> a = Measured(100);
  SmartPoint<BlurDetector> b(new BlurDetector);  // not measured yet: adds 0
  burst.AddPicture(a);
  burst.AddPicture(b);
  burst.AddPicture(a);  // duplicates allowed
  auto sharp = Grey(3, 60);
  SetPixel(*sharp, 1, 1, 150);  // 100
  b->SetSubRectNum(1, 20);
  b->Detect(sharp.get());
  EXPECT_EQ((Outcome{0, 0, 0}), Ordinary(burst));
}

TEST(BurstPicsStartPosDetectorTest, RangeSearches) {
  BurstPicsStartPosDetector burst;
  for (int s : {30, 10, 50, 10}) {
    SmartPoint<BlurDetector> d = Measured(s);
    burst.AddPicture(d);
  }
  Outcome ignored{};
  ignored.status = burst.CalculateBurstPicsPos(ignored.effective, ignored.best);  // fills the sums

  unsigned min = 0, max = 0, minIndex = 99, maxIndex = 99;
  burst.GetMinLaplace(3, 3, min, &minIndex);
  EXPECT_EQ(4294967295u, min);
  EXPECT_EQ(99u, minIndex);
  burst.GetMinAndMaxLaplace(0, 4, min, &minIndex, max, &maxIndex);
  EXPECT_EQ(10u, min);
  EXPECT_EQ(1u, minIndex);  // the first of equals
  EXPECT_EQ(50u, max);
  EXPECT_EQ(2u, maxIndex);
  // A range past the end is held to the list.
  burst.GetMaxLaplace(3, 1000, max, &maxIndex);
  EXPECT_EQ(10u, max);
  EXPECT_EQ(3u, maxIndex);
  burst.GetMinLaplace(1, 0xFFFFFFFFu, min, nullptr);
  EXPECT_EQ(10u, min);
  minIndex = 99;
  burst.GetMinAndMaxLaplace(7, 9, min, &minIndex, max, nullptr);
  EXPECT_EQ(4294967295u, min);
  EXPECT_EQ(0u, max);
  EXPECT_EQ(99u, minIndex);
}

TEST(BurstPicsStartPosDetectorTest, BrokenPreconditionsDoNotFault) {
  BurstPicsStartPosDetector burst;
  SmartPoint<BlurDetector> empty;
  SmartPoint<BlurDetector> plain = Measured(100, 40);
  SmartPoint<BlurDetector> night = Measured(100, 90, true);
  burst.AddPicture(empty);
  burst.AddPicture(plain);
  burst.AddPicture(night);
  // The empty holder adds 0; pictures without brightness form no step.
  EXPECT_EQ((Outcome{0, 1, 1}), Night(burst));
  EXPECT_EQ((Outcome{0, 1, 1}), Ordinary(burst));
}

TEST(BurstPicsStartPosDetectorTest, BlurredThenSharpBurst) {
#if TAVO_SMALL_TESTS
  const int w = 320, h = 240;
#else
  const int w = 1024, h = 768;
#endif
  // A focusing camera: three soft frames, then three sharp ones of the same
  // scene with a little noise of their own.
  BurstPicsStartPosDetector burst;
  const int radii[] = {4, 4, 3, 0, 0, 0};
  for (int i = 0; i < 6; ++i) {
    auto scene = analysistest::TexturedScene(w, h, 3);
    auto b = Grey(w, h, analysistest::BoxBlur(scene, w, h, radii[i]));
    SmartPoint<BlurDetector> d(new BlurDetector);
    d->Detect_AutoScale(b.get());
    burst.AddPicture(d);
  }
  const Outcome o = Ordinary(burst);
  EXPECT_EQ(0, o.status);
  EXPECT_EQ(3, o.effective);
  EXPECT_GE(o.best, 3);
}
