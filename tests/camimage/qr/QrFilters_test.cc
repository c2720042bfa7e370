/*
 * Checks the two grey-picture filters, cross_filter and Binarise, byte for byte on small bitmaps.
 * Each test builds a bitmap from a pixel list, filters it in place and reads the buffer back to
 * compare it with hand-worked values or a plain reference loop. Two tests also capture the log,
 * because a filter run is expected to leave one timing line. The last test calls the row kernel
 * directly, with means a byte picture could not produce.
 */
#include "QrFilters.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "Bitmap.h"
#include "kernels/QrRows.h"
#include "log_capture.h"
#include "qr_test_util.h"

namespace {

using TavoCamImgSDK::Bitmap;

// std::copy checks no bounds, so the list must hold no more than w * h bytes; rows are taken to
// follow each other without padding.
std::unique_ptr<Bitmap> Grey(int w, int h, const std::vector<uint8_t>& pixels) {
  auto b = std::make_unique<Bitmap>(w, h, ClrFmt_Gray);
  std::copy(pixels.begin(), pixels.end(), b->GetDataAddr());
  return b;
}

std::vector<uint8_t> Pixels(const Bitmap& b) {
  return std::vector<uint8_t>(b.GetDataAddrReadOnly(), b.GetDataAddrReadOnly() + b.GetSize());
}

TEST(CrossFilter, ThreeByThreeChangesOnlyTheCentre) {
  auto b = Grey(3, 3,
                {200, 0, 90,  //
                 0, 10, 4,  //
                 17, 0, 255});
  TavoCamImgSDK::cross_filter(b.get());
  // The centre becomes (0 + 0 + 0 + 4 + 10) / 5 = 14 / 5 = 2; the large corner values would raise
  // it if they were counted.
  EXPECT_EQ(Pixels(*b), (std::vector<uint8_t>{200, 0, 90, 0, 2, 4, 17, 0, 255}));
}

TEST(CrossFilter, StripsOfOneOrTwoPixelsStayAsTheyAre) {
  // With a side of one or two pixels, every pixel lies on the border and none has all four
  // neighbours.
  const int sizes[][2] = {{1, 1}, {1, 6}, {2, 6}, {6, 1}, {6, 2}, {2, 2}};
  std::mt19937 rng(3);
  for (const auto& s : sizes) {
    std::vector<uint8_t> px(static_cast<size_t>(s[0] * s[1]));
    for (auto& v : px) v = static_cast<uint8_t>(rng());
    auto b = Grey(s[0], s[1], px);
    TavoCamImgSDK::cross_filter(b.get());
    EXPECT_EQ(Pixels(*b), px) << s[0] << "x" << s[1];
  }
}

// Every output comes from the original pixels, never from rows already
// filtered; sums reach 1275 without wrapping.
TEST(CrossFilter, MatchesTheFivePointMeanOfTheOriginal) {
  const int sizes[][2] = {{3, 7}, {17, 5}, {64, 33}, {66, 4}, {67, 4}, {131, 5}, {1080, 12}};
  std::mt19937 rng(7);
  for (const auto& s : sizes) {
    const int w = s[0], h = s[1];
    std::vector<uint8_t> src(static_cast<size_t>(w * h));
    // Forcing about a quarter of the pixels to 255 makes sums above one byte common.
    for (auto& v : src) v = rng() % 4 == 0 ? 255 : static_cast<uint8_t>(rng());
    // Starting from a copy leaves the border expected unchanged, as the loops cover only 1 to h -
    // 2 and 1 to w - 2.
    std::vector<uint8_t> want = src;
    for (int y = 1; y < h - 1; ++y)
      for (int x = 1; x < w - 1; ++x) {
        auto at = [&](int xx, int yy) { return int{src[static_cast<size_t>(yy * w + xx)]}; };
        want[static_cast<size_t>(y * w + x)] =
            static_cast<uint8_t>((at(x, y - 1) + at(x, y + 1) + at(x - 1, y) + at(x + 1, y) + at(x, y)) / 5);
      }
    auto b = Grey(w, h, src);
    TavoCamImgSDK::cross_filter(b.get());
    EXPECT_EQ(Pixels(*b), want) << w << "x" << h;
  }
  auto white = Grey(4, 4, std::vector<uint8_t>(16, 255));
  TavoCamImgSDK::cross_filter(white.get());
  EXPECT_EQ(Pixels(*white), std::vector<uint8_t>(16, 255));
}

TEST(CrossFilter, LogsItsTimeAndIgnoresUnusableBitmaps) {
  tavotest::LogCapture cap;
  auto b = Grey(3, 3, std::vector<uint8_t>(9, 1));
  TavoCamImgSDK::cross_filter(b.get());
  TavoCamImgSDK::cross_filter(nullptr);
  Bitmap rgba(3, 3, ClrFmt_RGBA);
  TavoCamImgSDK::cross_filter(&rgba);
  const auto texts = cap.Texts("QXdebugMsg");
  // Three calls but one line: the null and RGBA calls must return without logging.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(qrtest::IsTimeLine(texts[0], "QrProcessor::cross_filter, time = ")) << texts[0];
}

TEST(Binarise, ThresholdIsTheIntegerMeanAndTheMeanTurnsWhite) {
  tavotest::LogCapture cap;
  // Mean 100: 99 below it, 100 on it.
  auto b = Grey(4, 2, {99, 100, 101, 100, 0, 200, 100, 100});
  TavoCamImgSDK::Binarise(b.get());
  EXPECT_EQ(Pixels(*b), (std::vector<uint8_t>{0, 255, 255, 255, 0, 255, 255, 255}));
  // Mean 33.25 truncates to 33.
  auto t = Grey(4, 1, {32, 33, 34, 34});
  // An untruncated 33.25 would turn the 33 black.
  TavoCamImgSDK::Binarise(t.get());
  EXPECT_EQ(Pixels(*t), (std::vector<uint8_t>{0, 255, 255, 255}));
  // A flat picture is all at its mean: all white.
  auto flat = Grey(2, 2, {0, 0, 0, 0});
  TavoCamImgSDK::Binarise(flat.get());
  EXPECT_EQ(Pixels(*flat), std::vector<uint8_t>(4, 255));
  const auto texts = cap.Texts("QXdebugMsg");
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_TRUE(qrtest::IsTimeLine(texts[0], "QrProcessor::binaryzation, time = ")) << texts[0];
}

// The row kernel takes any int mean: outside 1..255 every byte falls on one side.
TEST(Binarise, RowKernelWithMeansBeyondTheByteRange) {
  const std::vector<uint8_t> bytes{0, 1, 127, 254, 255};
  for (int mean : {-5, 0, 1, 128, 255, 256, 1000}) {
    std::vector<uint8_t> row = bytes;
    TavoCamImgSDK::kernels::BinariseRow(row.data(), row.size(), mean);
    // Means -5 and 0 leave all bytes white, 1 blackens only the 0, 255 spares only the 255, and
    // 256 and 1000 blacken everything.
    for (size_t i = 0; i < row.size(); ++i) EXPECT_EQ(row[i], bytes[i] < mean ? 0 : 255) << "mean " << mean;
  }
}

}  // namespace
