#include "BlurDetector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "scene.h"

using analysistest::Grey;
using analysistest::SetPixel;
using TavoCamImgSDK::Bitmap;
using TavoCamImgSDK::BlurDetector;
using TavoCamImgSDK::TavoCamImgRect;

namespace {

std::vector<int> Results(const BlurDetector& d) {
  const int* p = d.GetSubRectLaplaceAveVal();
  return p ? std::vector<int>(p, p + d.GetSubRectNum()) : std::vector<int>{};
}

}  // namespace

TEST(BlurDetectorTest, UniformPictureIsZeroEverywhere) {
  auto b = Grey(64, 48, std::vector<uint8_t>(64 * 48, 137));
  BlurDetector d;
  EXPECT_EQ(nullptr, d.GetSubRectLaplaceAveVal());
  EXPECT_EQ(0, d.GetSubRectNum());
  d.Detect(b.get());
  EXPECT_EQ(std::vector<int>(4, 0), Results(d));
}

TEST(BlurDetectorTest, SinglePoints) {
  struct Case {
    int w, h, column, row, x, y;
    std::vector<int> expected;
  };
  const Case cases[] = {
      // (1020 + 4 x 255) / (32 x 32)
      {64, 64, 2, 2, 10, 10, {1, 0, 0, 0}},
      // Last column of cell 0: its right neighbour is in cell 1's skipped column.
      {64, 64, 2, 2, 31, 10, {1, 0, 0, 0}},
      // Centre 1020, right and lower neighbours 255 each (left/upper are skipped), / 9.
      {10, 10, 3, 3, 1, 1, {170, 0, 0, 0, 0, 0, 0, 0, 0}},
      // The tenth row and column belong to no cell.
      {10, 10, 3, 3, 9, 9, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Last row of the bitmap is left out; only its upper neighbour counts: 255 / 16.
      {4, 4, 1, 1, 1, 3, {15}},
      // A point in the last column wraps into the next row's first pixel
      // (skipped column): 1020 + left and lower neighbours = 1530 / 16.
      {4, 4, 1, 1, 3, 1, {95}},
      // The same at (W-1, H-2): the motion detector leaves that pixel out
      // (its lower-right neighbour is past the buffer); blur measures it.
      {4, 4, 1, 1, 3, 2, {95}},
  };
  for (const Case& c : cases) {
    auto b = Grey(c.w, c.h);
    SetPixel(*b, c.x, c.y, 255);
    BlurDetector d;
    d.SetSubRectNum(c.column, c.row);
    d.Detect(b.get());
    EXPECT_EQ(c.expected, Results(d)) << c.w << "x" << c.h << " point " << c.x << "," << c.y;
  }
}

TEST(BlurDetectorTest, BottomEdgeOnExactMultiplesStaysInBuffer) {
  // Height and width exact multiples of the grid: the last visited row would
  // look one row past the pixels. Content everywhere, so a stray read shows.
  for (int size : {2, 3, 4, 16, 17, 64}) {
    std::vector<uint8_t> px(static_cast<size_t>(size) * size);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 37);
    auto b = Grey(size, size, px);
    for (int g : {1, 2}) {
      BlurDetector d;
      d.SetSubRectNum(g, g);
      d.Detect(b.get());
      ASSERT_EQ(g * g, d.GetSubRectNum());
    }
  }
}

TEST(BlurDetectorTest, ReusedDetectorOverwritesAndIgnoresUnusableBitmaps) {
  auto sharp = Grey(64, 64);
  SetPixel(*sharp, 10, 10, 255);
  auto flat = Grey(64, 64);
  BlurDetector d;
  d.Detect(sharp.get());
  const int* first = d.GetSubRectLaplaceAveVal();
  EXPECT_EQ(1, first[0]);
  d.Detect(flat.get());
  EXPECT_EQ(first, d.GetSubRectLaplaceAveVal());  // no new allocation
  EXPECT_EQ(0, first[0]);

  d.Detect(sharp.get());
  std::vector<uint8_t> rgba(64 * 64 * 4, 0);
  Bitmap colour(64, 64, ClrFmt_RGBA, rgba.data());
  d.Detect(&colour);
  d.Detect(nullptr);
  EXPECT_EQ(1, d.GetSubRectLaplaceAveVal()[0]);  // previous values kept
}

TEST(BlurDetectorTest, LargerGridRegrowsResults) {
  auto b = Grey(64, 64);
  SetPixel(*b, 40, 40, 255);
  BlurDetector d;
  d.Detect(b.get());
  d.SetSubRectNum(4, 4);
  EXPECT_EQ(4, d.GetSubRectNum());  // follows at the next Detect
  d.Detect(b.get());
  ASSERT_EQ(16, d.GetSubRectNum());
  // (1020 + 4 x 255) / (16 x 16) in cell (2, 2).
  EXPECT_EQ(7, d.GetSubRectLaplaceAveVal()[10]);

  // A larger count from CreateSubRects is covered too; earlier values stay.
  d.CreateSubRects(64, 64, 6, 6);
  ASSERT_EQ(36, d.GetSubRectNum());
  const std::vector<int> all = Results(d);
  EXPECT_EQ(7, all[10]);
  EXPECT_EQ(0, all[35]);
  EXPECT_EQ(4, d.GetSubRectColumn());
  EXPECT_EQ(4, d.GetSubRectRow());
}

TEST(BlurDetectorTest, CreateSubRectsCounts) {
  BlurDetector d;
  d.CreateSubRects(100, 50, 3, 2);
  EXPECT_EQ(6, d.GetSubRectNum());
  EXPECT_EQ(2, d.GetSubRectColumn());
  EXPECT_EQ(2, d.GetSubRectRow());
  EXPECT_EQ(nullptr, d.GetSubRectLaplaceAveVal());  // nothing measured yet
  d.CreateSubRects(100, 50, 0, 2);
  EXPECT_EQ(0, d.GetSubRectNum());
  d.CreateSubRects(100, 50, -2, -3);
  EXPECT_EQ(0, d.GetSubRectNum());
  d.CreateSubRects(0, 0, 4, 4);
  EXPECT_EQ(16, d.GetSubRectNum());
}

TEST(BlurDetectorTest, EmptyGridsAndCells) {
  struct Case {
    int w, h, column, row, cells;
  };
  const Case cases[] = {
      {16, 16, 0, 2, 0}, {16, 16, 2, 0, 0},   {16, 16, -1, -1, 0}, {3, 16, 5, 2, 10},
      {16, 1, 2, 3, 6},  {1, 1, 16, 16, 256}, {0, 0, 2, 2, 4},
  };
  for (const Case& c : cases) {
    auto b = Grey(c.w, c.h, std::vector<uint8_t>(static_cast<size_t>(c.w) * c.h, 9));
    if (c.w * c.h > 0) SetPixel(*b, 0, 0, 255);
    BlurDetector d;
    d.SetSubRectNum(c.column, c.row);
    d.Detect(b.get());
    EXPECT_EQ(c.cells, d.GetSubRectNum()) << c.w << "x" << c.h << " grid " << c.column << "x" << c.row;
    EXPECT_EQ(std::vector<int>(c.cells, 0), Results(d));
  }
}

TEST(BlurDetectorTest, AutoScaleSizesAndLog) {
  struct Case {
    int w, h, ew, eh;
  };
  for (const Case& c : {Case{1280, 720, 640, 360}, Case{100, 50, 640, 320}, Case{480, 640, 480, 640},
                        Case{1280, 722, 640, 361}, Case{64, 64, 640, 640}}) {
    auto b = Grey(c.w, c.h, analysistest::TexturedScene(c.w, c.h));
    tavotest::LogCapture cap;
    BlurDetector d;
    d.Detect_AutoScale(b.get());
    EXPECT_EQ(c.ew, b->GetWidth());
    EXPECT_EQ(c.eh, b->GetHeight());
    EXPECT_GT(d.GetSubRectLaplaceAveVal()[0], 0);
    const auto lines = cap.Texts("TavoCameraImageSDK");
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(analysistest::IsAutoScaleLine(lines[0])) << lines[0];
  }
}

TEST(BlurDetectorTest, AutoScaleOfThinOrNullBitmap) {
  auto thin = Grey(1, 1000, std::vector<uint8_t>(1000, 200));
  BlurDetector d;
  d.Detect_AutoScale(thin.get());  // asks for a width of 0: the scale fails
  EXPECT_EQ(nullptr, thin->GetDataAddrReadOnly());
  EXPECT_EQ(std::vector<int>(4, 0), Results(d));

  tavotest::LogCapture cap;
  d.Detect_AutoScale(nullptr);
  EXPECT_TRUE(cap.Lines().empty());
}

TEST(BlurDetectorTest, CalculateLaplaceAvgVal) {
  auto b = Grey(8, 8);
  SetPixel(*b, 3, 3, 255);
  struct Case {
    TavoCamImgRect rect;
    int expected;
  };
  const Case cases[] = {
      {{2, 2, 5, 5}, 1020 / 9},  // only the centre is visited
      {{1, 1, 6, 6}, (1020 + 4 * 255) / 25},
      {{0, 0, 8, 8}, (1020 + 4 * 255) / 64},
      {{3, 3, 3, 5}, 0},  // zero area
      {{0, 0, 2, 2}, 0},  // nothing visited
      {{-1, 0, 4, 4}, 0},  // not within the bitmap
      {{0, 0, 9, 8}, 0},
      {{5, 5, 4, 6}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, BlurDetector::CalculateLaplaceAvgVal(b.get(), &c.rect))
        << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom;
  }
  const TavoCamImgRect all{0, 0, 8, 8};
  EXPECT_EQ(0, BlurDetector::CalculateLaplaceAvgVal(nullptr, &all));
  EXPECT_EQ(0, BlurDetector::CalculateLaplaceAvgVal(b.get(), nullptr));
  std::vector<uint8_t> rgba(8 * 8 * 4, 0);
  Bitmap colour(8, 8, ClrFmt_RGBA, rgba.data());
  EXPECT_EQ(0, BlurDetector::CalculateLaplaceAvgVal(&colour, &all));
}

TEST(BlurDetectorTest, GetBestPicIndex) {
  // A 3 x 3 picture with one grid cell: a point of value v at the centre
  // contributes 4v, its right neighbour v (the last row is left out), / 9.
  auto measured = [](BlurDetector& d, uint8_t v) {
    auto b = Grey(3, 3);
    SetPixel(*b, 1, 1, v);
    d.SetSubRectNum(1, 1);
    d.Detect(b.get());
  };
  {
    BlurDetector d[3];
    measured(d[0], 9);  // 45 / 9 = 5
    measured(d[1], 17);  // 85 / 9 = 9
    measured(d[2], 17);
    tavotest::LogCapture cap;
    EXPECT_EQ(1, BlurDetector::GetBestPicIndex(d, 3));
    EXPECT_EQ((std::vector<std::string>{"nSumLaplace[0] = 5", "nSumLaplace[1] = 9", "nSumLaplace[2] = 9"}),
              cap.Texts("BlurDetector"));
  }
  {
    BlurDetector d[2];  // never measured: sums 0
    EXPECT_EQ(0, BlurDetector::GetBestPicIndex(d, 2));
    tavotest::LogCapture cap;
    EXPECT_EQ(0, BlurDetector::GetBestPicIndex(nullptr, 3));
    EXPECT_EQ(0, BlurDetector::GetBestPicIndex(d, 0));
    EXPECT_TRUE(cap.Lines().empty());
  }
}

TEST(BlurDetectorTest, ProgressiveBlurLowersSharpness) {
#if TAVO_SMALL_TESTS
  const int w = 320, h = 240;
#else
  const int w = 1280, h = 960;
#endif
  const auto scene = analysistest::TexturedScene(w, h, 7);
  const int radii[] = {2, 1, 0, 3, 5};  // the unblurred one in the middle
  BlurDetector d[5];
  for (int i = 0; i < 5; ++i) {
    auto b = Grey(w, h, analysistest::BoxBlur(scene, w, h, radii[i]));
    d[i].Detect_AutoScale(b.get());
  }
  auto sum = [](const BlurDetector& x) {
    int s = 0;
    for (int v : Results(x)) s += v;
    return s;
  };
  EXPECT_GT(sum(d[2]), sum(d[1]));
  EXPECT_GT(sum(d[1]), sum(d[0]));
  EXPECT_GT(sum(d[0]), sum(d[3]));
  EXPECT_GT(sum(d[3]), sum(d[4]));
  EXPECT_EQ(2, BlurDetector::GetBestPicIndex(d, 5));
}
