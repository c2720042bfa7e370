#include "MotionDetectFeature.h"

#include <gtest/gtest.h>

#include <vector>

#include "log_capture.h"
#include "scene.h"

using analysistest::Grey;
using analysistest::SetPixel;
using TavoCamImgSDK::Bitmap;
using TavoCamImgSDK::MotionDetectFeature;

namespace {

std::vector<unsigned> Counts(const MotionDetectFeature& f) {
  const unsigned* p = f.GetSubRectSobelPointNum();
  return p ? std::vector<unsigned>(p, p + f.GetSubRectNum()) : std::vector<unsigned>{};
}

// Left part 0, right part `step`, edge between columns x0 - 1 and x0.
std::unique_ptr<Bitmap> Step(int w, int h, int x0, uint8_t step) {
  auto b = Grey(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = x0; x < w; ++x) SetPixel(*b, x, y, step);
  return b;
}

}  // namespace

TEST(MotionDetectFeatureTest, Defaults) {
  MotionDetectFeature f;
  EXPECT_EQ(5, f.GetSubRectColumn());
  EXPECT_EQ(5, f.GetSubRectRow());
  EXPECT_EQ(25, f.GetSubRectNum());
  EXPECT_EQ(nullptr, f.GetSubRectSobelPointNum());
  EXPECT_EQ(0, f.GetTotalSobelPointNum());
}

TEST(MotionDetectFeatureTest, StepEdgeThreshold) {
  // Two cells of 10 x 10 (column 20 is in none); visited rows 1..8 (row 9 is
  // the bitmap's last). The two columns beside the edge give |Gx| = 4 x step.
  struct Case {
    uint8_t step;
    unsigned expected;
  };
  for (const Case& c : {Case{55, 0}, Case{56, 16}, Case{255, 16}, Case{0, 0}}) {
    auto b = Step(21, 10, 5, c.step);
    MotionDetectFeature f;
    f.SetSubRectNum(2, 1);
    f.Detect(b.get());
    EXPECT_EQ((std::vector<unsigned>{c.expected, 0}), Counts(f)) << int{c.step};
    EXPECT_EQ(static_cast<int>(c.expected), f.GetTotalSobelPointNum());
  }
}

TEST(MotionDetectFeatureTest, IsolatedPointLightsItsRing) {
  // A point of 255 on black: all eight neighbours reach 510, the point 0.
  auto b = Grey(50, 50);
  SetPixel(*b, 12, 12, 255);  // cell (1, 1) spans 10..19
  MotionDetectFeature f;
  f.Detect(b.get());
  std::vector<unsigned> expected(25, 0);
  expected[6] = 8;
  EXPECT_EQ(expected, Counts(f));
  EXPECT_EQ(8, f.GetTotalSobelPointNum());
}

TEST(MotionDetectFeatureTest, EdgesOfTheBufferAreNotReadPast) {
  // Heights one over a multiple of the row count with widths that are exact
  // multiples (the lower-right neighbour of (W-1, H-2) would be one past the
  // end), and exact multiples both ways (the last row has no row below).
  struct Case {
    int w, h;
  };
  for (const Case& c : {Case{640, 361}, Case{10, 11}, Case{10, 10}, Case{5, 6}, Case{5, 5}, Case{3, 3}}) {
    std::vector<uint8_t> px(static_cast<size_t>(c.w) * c.h);
    for (size_t i = 0; i < px.size(); ++i) px[i] = (i * 97) % 251;
    auto b = Grey(c.w, c.h, px);
    MotionDetectFeature f;
    f.Detect(b.get());
    EXPECT_EQ(25u, Counts(f).size());
  }
  // A right part reaching the last column: that column's right neighbours
  // are the next row's first pixels (0), so it counts as an edge too, except
  // at (W-1, H-2), whose lower-right neighbour would be past the end: 16 + 7.
  {
    auto s = Step(10, 10, 5, 100);
    MotionDetectFeature f;
    f.SetSubRectNum(1, 1);
    f.Detect(s.get());
    EXPECT_EQ(std::vector<unsigned>{23}, Counts(f));
  }
  // The last row is left out: a point on it only lights the row above.
  auto b = Grey(5, 5);
  SetPixel(*b, 2, 4, 255);
  MotionDetectFeature f;
  f.SetSubRectNum(1, 1);
  f.Detect(b.get());
  EXPECT_EQ(std::vector<unsigned>{3}, Counts(f));
}

TEST(MotionDetectFeatureTest, ReuseRegrowAndIgnoredBitmaps) {
  auto b = Grey(50, 50);
  SetPixel(*b, 12, 12, 255);
  MotionDetectFeature f;
  f.Detect(b.get());
  f.SetSubRectNum(10, 10);
  f.Detect(b.get());
  ASSERT_EQ(100, f.GetSubRectNum());
  // Cells of 5: the ring now falls across several cells; they add up to the total.
  unsigned total = 0;
  for (unsigned v : Counts(f)) total += v;
  EXPECT_EQ(static_cast<unsigned>(f.GetTotalSobelPointNum()), total);

  f.SetSubRectNum(5, 5);
  f.Detect(b.get());
  const std::vector<unsigned> before = Counts(f);
  EXPECT_EQ(8u, before[6]);
  std::vector<uint8_t> rgba(50 * 50 * 4, 0);
  Bitmap colour(50, 50, ClrFmt_RGBA, rgba.data());
  f.Detect(&colour);
  EXPECT_EQ(0, f.GetTotalSobelPointNum());
  EXPECT_EQ(before, Counts(f));  // per-cell counts kept
  f.Detect(b.get());
  f.Detect(nullptr);
  EXPECT_EQ(0, f.GetTotalSobelPointNum());
  EXPECT_EQ(before, Counts(f));
}

TEST(MotionDetectFeatureTest, EmptyGridsAndCells) {
  struct Case {
    int w, h, column, row, cells;
  };
  for (const Case& c : {Case{16, 16, 0, 3, 0}, Case{16, 16, -2, -2, 0}, Case{4, 16, 5, 5, 25}, Case{1, 1, 16, 16, 256},
                        Case{0, 0, 5, 5, 25}}) {
    auto b = Grey(c.w, c.h, std::vector<uint8_t>(static_cast<size_t>(c.w) * c.h, 200));
    MotionDetectFeature f;
    f.SetSubRectNum(c.column, c.row);
    f.Detect(b.get());
    EXPECT_EQ(c.cells, f.GetSubRectNum());
    EXPECT_EQ(std::vector<unsigned>(c.cells, 0), Counts(f));
    EXPECT_EQ(0, f.GetTotalSobelPointNum());
  }
}

TEST(MotionDetectFeatureTest, AutoScale) {
  auto b = Grey(1280, 722, analysistest::TexturedScene(1280, 722));
  MotionDetectFeature f;
  tavotest::LogCapture cap;
  f.Detect_AutoScale(b.get());
  EXPECT_EQ(640, b->GetWidth());
  EXPECT_EQ(361, b->GetHeight());
  EXPECT_GT(f.GetTotalSobelPointNum(), 0);
  const auto lines = cap.Texts("TavoCameraImageSDK");
  ASSERT_EQ(1u, lines.size());
  EXPECT_TRUE(analysistest::IsAutoScaleLine(lines[0])) << lines[0];

  auto thin = Grey(1, 1000, std::vector<uint8_t>(1000, 3));
  f.Detect_AutoScale(thin.get());  // the scale fails and takes the pixels
  EXPECT_EQ(std::vector<unsigned>(25, 0), Counts(f));
  EXPECT_EQ(0, f.GetTotalSobelPointNum());

  cap.Clear();
  f.Detect_AutoScale(nullptr);
  EXPECT_TRUE(cap.Lines().empty());
}
