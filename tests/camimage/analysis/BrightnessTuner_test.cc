/*
 * Checks how the tuner measures a bitmap's mean brightness and how it scales pixels towards a
 * target. The bitmaps wrap buffers owned by the tests and corrections write into those buffers, so
 * results are read straight from the arrays after a call. Several tests recompute the arithmetic
 * themselves, with its truncations and 16-bit wrap, so a change in rounding order shows up here.
 * Status 0 also covers pictures with nothing to measure or change, while 7 rejects a null, an
 * unsupported format or a reference without pixels.
 */
#include "BrightnessTuner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using TavoCamImgSDK::Bitmap;
using TavoCamImgSDK::BrightnessTuner;

namespace {

// Starts from -1, which no mean can equal. A rejected measurement leaves the output as it was, so
// a failure also breaks the caller's comparison.
int Measure(const Bitmap& b) {
  int v = -1;
  EXPECT_EQ(0, BrightnessTuner::GetAverageBrightness(&b, v));
  return v;
}

}  // namespace

TEST(BrightnessTunerTest, GreyMeanTruncates) {
  std::vector<uint8_t> px = {10, 20, 30, 40};
  Bitmap b(2, 2, ClrFmt_Gray, px.data());
  EXPECT_EQ(25, Measure(b));
  // The new list has the same length, so the vector keeps its storage and b sees the new values
  // without being rebuilt.
  px = {1, 2, 2, 2};  // 7 / 4
  EXPECT_EQ(1, Measure(b));
}

TEST(BrightnessTunerTest, RgbaLumaIgnoresAlpha) {
  struct Case {
    uint8_t r, g, b;
    int luma;
  };
  // The weights 77, 151 and 28 add up to 256, so white keeps 255. Pure red gives 77 * 255 >> 8 =
  // 76, and the shift drops the fraction: blue comes to 27.9 and is expected as 27.
  for (const Case& c : {Case{255, 0, 0, 76}, Case{255, 255, 255, 255}, Case{0, 0, 255, 27}, Case{0, 255, 0, 150}}) {
    for (uint8_t alpha : {0, 255}) {
      uint8_t px[4] = {c.r, c.g, c.b, alpha};
      Bitmap b(1, 1, ClrFmt_RGBA, px);
      EXPECT_EQ(c.luma, Measure(b)) << int{c.r} << "," << int{c.g} << "," << int{c.b};
    }
  }
}

TEST(BrightnessTunerTest, RgbaMeanOfVariedPixels) {
  // Odd pixel count, so the vector body and its tail both run.
  const int w = 131, h = 7;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  uint32_t s = 99;
  // The fixed seed gives the same pixels on each run. Higher bits are taken because the low bits
  // of such a generator repeat after a short period.
  for (auto& v : px) v = static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 23);
  uint64_t sum = 0;
  // Each pixel's luma is truncated before it is added. Shifting only the total would keep the
  // fractions and could give a larger mean.
  for (int i = 0; i < w * h; ++i) sum += (77 * px[4 * i] + 151 * px[4 * i + 1] + 28 * px[4 * i + 2]) >> 8;
  Bitmap b(w, h, ClrFmt_RGBA, px.data());
  EXPECT_EQ(static_cast<int>(static_cast<float>(sum) / static_cast<float>(w * h)), Measure(b));
}

TEST(BrightnessTunerTest, LargePictureMeasuresExactly) {
// A float running sum would drift here (sum far above 2^24).
#if TAVO_SMALL_TESTS
  const int w = 1000, h = 800;
#else
  const int w = 4000, h = 3000;
#endif
  std::vector<uint8_t> px(size_t{w} * h);
  // Equal numbers of 19 and 21 average exactly 20. At 4000 x 3000 the sum reaches 240,000,000,
  // where neighbouring floats are 16 apart, so adding 19 or 21 would be rounded.
  for (size_t i = 0; i < px.size(); ++i) px[i] = (i % 2) ? 21 : 19;
  Bitmap b(w, h, ClrFmt_Gray, px.data());
  EXPECT_EQ(20, Measure(b));
  std::vector<uint8_t> rgba(size_t{w} * h * 4, 60);
  Bitmap c(w, h, ClrFmt_RGBA, rgba.data());
  EXPECT_EQ(60, Measure(c));
}

TEST(BrightnessTunerTest, GainTable) {
  struct Case {
    int target, current;
    uint8_t in, out;
  };
  // With k = (target - current) * 128 / current, a pixel becomes v + k * v / 128. For 50/100, k is
  // -64: 101 loses 50 and gives 51, while 1 stays 1 because -64 / 128 truncates to 0.
  const Case cases[] = {
      {100, 50, 60, 120}, {100, 50, 200, 255}, {100, 50, 127, 254}, {50, 100, 101, 51},
      {50, 100, 1, 1},    {255, 1, 1, 255},    {255, 1, 0, 0},      {-10, 100, 100, 255},  // negative -> 255
      {300, 1, 1, 255},  // k wraps negative: 1 + (-27264 / 128) < 0 -> 255
      {300, 1, 0, 0},     {20, 10, 127, 254},
  };
  for (const Case& c : cases) {
    uint8_t px = c.in;
    Bitmap b(1, 1, ClrFmt_Gray, &px);
    EXPECT_EQ(0, BrightnessTuner::SetAverageBrightnessAs(c.target, c.current, &b));
    EXPECT_EQ(c.out, px) << c.target << "/" << c.current << " on " << int{c.in};
  }
}

TEST(BrightnessTunerTest, EveryValueMatchesTheFormula) {
  // Gains near 1 take a 16-bit path and the rest a table; both must give
  // v + trunc(k v / 128), with anything outside 0..254 stored as 255.
  const int pairs[][2] = {{100, 100}, {101, 100}, {99, 100}, {255, 128}, {256, 128}, {1, 100},
                          {0, 100},   {-5, 100},  {255, 1},  {300, 1},   {513, 1},   {200, 60},
                          {10, 255},  {254, 255}, {127, 64}, {100, 3},   {-1, 1},    {1, -1}};
  std::vector<uint8_t> grey(256), rgba(256 * 4);
  for (const auto& tc : pairs) {
    const int target = tc[0], current = tc[1];
    // Corrections happen in place, so both buffers are refilled for each pair. Alpha runs opposite
    // to the colour, which exposes a gain applied to the wrong byte.
    for (int v = 0; v < 256; ++v) {
      grey[v] = static_cast<uint8_t>(v);
      for (int c = 0; c < 4; ++c) rgba[v * 4 + c] = static_cast<uint8_t>(c == 3 ? 255 - v : v);
    }
    Bitmap g(16, 16, ClrFmt_Gray, grey.data());
    Bitmap c(16, 16, ClrFmt_RGBA, rgba.data());
    ASSERT_EQ(0, BrightnessTuner::SetAverageBrightnessAs(target, current, &g));
    ASSERT_EQ(0, BrightnessTuner::SetAverageBrightnessAs(target, current, &c));
    // The quotient is cut to 16 bits and then read as signed: 300/1 gives 38272, which becomes
    // -27264.
    const int k = static_cast<int16_t>(static_cast<uint16_t>((target - current) * 128 / current));
    for (int v = 0; v < 256; ++v) {
      // Division truncates towards zero, where an arithmetic shift would round down: k = -64 and v
      // = 1 must give 0, not -1.
      const int r = v + (k * v) / 128;
      const int expected = (r >= 0 && r <= 254) ? r : 255;
      ASSERT_EQ(expected, grey[v]) << target << "/" << current << " v " << v;
      ASSERT_EQ(expected, rgba[v * 4]) << target << "/" << current << " v " << v;
      ASSERT_EQ(expected, rgba[v * 4 + 2]);
      ASSERT_EQ(255 - v, rgba[v * 4 + 3]);
    }
  }
}

TEST(BrightnessTunerTest, SixteenBitFactorWraps) {
  // (513 - 1) * 128 = 65536 keeps no low bits: a factor of 0, no change.
  uint8_t px = 77;
  Bitmap b(1, 1, ClrFmt_Gray, &px);
  EXPECT_EQ(0, BrightnessTuner::SetAverageBrightnessAs(513, 1, &b));
  EXPECT_EQ(77, px);
}

TEST(BrightnessTunerTest, CurrentZeroLeavesPixels) {
  uint8_t px[4] = {1, 2, 3, 4};
  Bitmap b(2, 2, ClrFmt_Gray, px);
  // The current brightness is the divisor of the gain, so 0 allows no factor. The call still
  // reports 0.
  EXPECT_EQ(0, BrightnessTuner::SetAverageBrightnessAs(200, 0, &b));
  EXPECT_EQ(3, px[2]);
}

TEST(BrightnessTunerTest, RgbaCorrectionKeepsAlpha) {
  std::vector<uint8_t> px(3 * 2 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = (i % 4 == 3) ? static_cast<uint8_t>(i * 7) : 60;
  const std::vector<uint8_t> before = px;
  Bitmap b(3, 2, ClrFmt_RGBA, px.data());
  // Without a current value the picture's own mean is used: 60 against a target of 120 gives k =
  // 128, which doubles the colours.
  EXPECT_EQ(0, BrightnessTuner::SetAverageBrightnessAs(120, &b));
  for (size_t i = 0; i < px.size(); ++i) EXPECT_EQ(i % 4 == 3 ? before[i] : 120, px[i]) << i;
}

TEST(BrightnessTunerTest, ReferenceForm) {
  uint8_t ref[2] = {100, 100};
  uint8_t px[2] = {40, 60};
  Bitmap r(2, 1, ClrFmt_Gray, ref);
  Bitmap b(2, 1, ClrFmt_Gray, px);
  // The means are 100 and 50, so k is 128 and each pixel doubles. Only the mean is matched; the
  // pixels keep their contrast.
  EXPECT_EQ(0, BrightnessTuner::SetAverageBrightnessAs(&r, &b));
  EXPECT_EQ(80, px[0]);
  EXPECT_EQ(120, px[1]);
}

TEST(BrightnessTunerTest, UnsupportedFormatAndNull) {
  uint8_t px[4] = {9, 9, 9, 9};
  Bitmap bad(2, 2, static_cast<eTavoCamImgClrFmt>(0), px);
  Bitmap grey(2, 2, ClrFmt_Gray, px);
  int v = 42;
  EXPECT_EQ(7, BrightnessTuner::GetAverageBrightness(&bad, v));
  EXPECT_EQ(7, BrightnessTuner::GetAverageBrightness(nullptr, v));
  EXPECT_EQ(42, v);
  EXPECT_EQ(7, BrightnessTuner::SetAverageBrightnessAs(100, 50, &bad));
  EXPECT_EQ(7, BrightnessTuner::SetAverageBrightnessAs(100, &bad));
  EXPECT_EQ(7, BrightnessTuner::SetAverageBrightnessAs(&bad, &grey));  // reference first
  EXPECT_EQ(7, BrightnessTuner::SetAverageBrightnessAs(&grey, &bad));
  EXPECT_EQ(7, BrightnessTuner::SetAverageBrightnessAs(100, 50, nullptr));
  // Both bitmaps share px, so this check covers the rejected writes through either of them.
  EXPECT_EQ(9, px[0]);
}

TEST(BrightnessTunerTest, NoPixels) {
  Bitmap empty(0, 5, ClrFmt_Gray);
  int v = 42;
  EXPECT_EQ(0, BrightnessTuner::GetAverageBrightness(&empty, v));
  EXPECT_EQ(0, v);
  Bitmap lost(1, 1000, ClrFmt_Gray);
  EXPECT_EQ(2, lost.Scale(0, 640));  // storage gone, size fields kept
  // Set back to 42 so that the 0 expected below has to be written by the call.
  v = 42;
  EXPECT_EQ(0, BrightnessTuner::GetAverageBrightness(&lost, v));
  EXPECT_EQ(0, v);
  EXPECT_EQ(0, BrightnessTuner::SetAverageBrightnessAs(100, 50, &lost));
  EXPECT_EQ(0, BrightnessTuner::SetAverageBrightnessAs(100, &lost));
}

// A reference without pixels has nothing to say: the picture is not turned
// black, and the call says the reference cannot be measured.
TEST(BrightnessTunerTest, ReferenceWithoutPixelsLeavesThePictureAndReturns7) {
  Bitmap lost(1, 1000, ClrFmt_Gray);
  ASSERT_EQ(2, lost.Scale(0, 640));
  Bitmap empty(0, 0, ClrFmt_RGBA);
  for (const Bitmap* reference : {static_cast<const Bitmap*>(&lost), static_cast<const Bitmap*>(&empty)}) {
    uint8_t grey[4] = {10, 20, 30, 40};
    uint8_t rgba[4] = {90, 80, 70, 255};
    Bitmap g(2, 2, ClrFmt_Gray, grey);
    Bitmap c(1, 1, ClrFmt_RGBA, rgba);
    // Taking a mean of 0 as the target would give k = -128 and turn each v into v - v = 0, so the
    // reference has to be rejected before pixels are written.
    EXPECT_EQ(7, BrightnessTuner::SetAverageBrightnessAs(reference, &g));
    EXPECT_EQ(7, BrightnessTuner::SetAverageBrightnessAs(reference, &c));
    EXPECT_EQ((std::vector<uint8_t>{10, 20, 30, 40}), std::vector<uint8_t>(grey, grey + 4));
    EXPECT_EQ((std::vector<uint8_t>{90, 80, 70, 255}), std::vector<uint8_t>(rgba, rgba + 4));
  }
  // A picture without pixels, measured against a real reference, is left as
  // it is with status 0, as before.
  uint8_t ref[1] = {100};
  Bitmap r(1, 1, ClrFmt_Gray, ref);
  EXPECT_EQ(0, BrightnessTuner::SetAverageBrightnessAs(&r, &lost));
}
