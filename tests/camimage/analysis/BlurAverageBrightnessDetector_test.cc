#include "BlurAverageBrightnessDetector.h"

#include <gtest/gtest.h>

#include <vector>

#include "SmartPoint.h"
#include "scene.h"

using analysistest::Grey;
using TavoCamImgSDK::Bitmap;
using TavoCamImgSDK::BlurAverageBrightnessDetector;
using TavoCamImgSDK::BlurDetector;
using TavoCamImgSDK::SmartPoint;

TEST(BlurAverageBrightnessDetectorTest, MeanGreyLevel) {
  auto b = Grey(4, 2, {10, 20, 30, 40, 50, 60, 70, 80});
  BlurAverageBrightnessDetector d;
  EXPECT_EQ(0, d.GetAverageBrightness());
  d.Detect(b.get());
  EXPECT_EQ(45, d.GetAverageBrightness());
  EXPECT_NE(nullptr, d.GetSubRectLaplaceAveVal());  // the sharpness part ran too
}

TEST(BlurAverageBrightnessDetectorTest, DetectsThroughTheBaseSlot) {
  SmartPoint<BlurDetector> holder(new BlurAverageBrightnessDetector);
  auto b = Grey(100, 50, std::vector<uint8_t>(5000, 90));
  holder->Detect_AutoScale(b.get());
  EXPECT_EQ(90, static_cast<BlurAverageBrightnessDetector*>(holder.Get())->GetAverageBrightness());
}

TEST(BlurAverageBrightnessDetectorTest, UnusableBitmapsGiveZero) {
  auto b = Grey(2, 2, {100, 100, 100, 100});
  BlurAverageBrightnessDetector d;
  d.Detect(b.get());
  ASSERT_EQ(100, d.GetAverageBrightness());
  d.Detect(nullptr);
  EXPECT_EQ(0, d.GetAverageBrightness());

  d.Detect(b.get());
  auto empty = Grey(0, 7);
  d.Detect(empty.get());
  EXPECT_EQ(0, d.GetAverageBrightness());

  d.Detect(b.get());
  auto thin = Grey(1, 1000, std::vector<uint8_t>(1000, 200));
  d.Detect_AutoScale(thin.get());  // the scale fails and takes the pixels
  EXPECT_EQ(0, d.GetAverageBrightness());

  // Unknown format: no bytes per pixel, so no bytes to read.
  std::vector<uint8_t> mem(16, 50);
  Bitmap odd(4, 4, static_cast<eTavoCamImgClrFmt>(0), mem.data());
  d.Detect(b.get());
  d.Detect(&odd);
  EXPECT_EQ(0, d.GetAverageBrightness());
}

TEST(BlurAverageBrightnessDetectorTest, NonGreyTakesLeadingBytes) {
  // 2 x 1 RGBA: the first 2 bytes (R and G of pixel 0) are averaged.
  std::vector<uint8_t> px = {10, 30, 255, 255, 255, 255, 255, 255};
  Bitmap b(2, 1, ClrFmt_RGBA, px.data());
  BlurAverageBrightnessDetector d;
  d.Detect(&b);
  EXPECT_EQ(20, d.GetAverageBrightness());
  EXPECT_EQ(nullptr, d.GetSubRectLaplaceAveVal());  // no sharpness for colour
}

TEST(BlurAverageBrightnessDetectorTest, BrightLargePictureDoesNotOverflow) {
  // 255 x 12 million is far past a 32-bit sum.
#if TAVO_SMALL_TESTS
  const int w = 1000, h = 750;
#else
  const int w = 4000, h = 3000;
#endif
  auto b = Grey(w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h, 255));
  BlurAverageBrightnessDetector d;
  d.Detect(b.get());
  EXPECT_EQ(255, d.GetAverageBrightness());
}
