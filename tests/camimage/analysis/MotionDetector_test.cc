/*
 * Checks how a series of frames becomes a moved flag and a degree from 0 to 100. A feature first
 * reduces each frame to edge counts per grid cell, and the detector compares those counts, so the
 * bitmaps may be gone by the time it calculates. Drawn points with known counts let the expected
 * degree be worked out by hand, and textured scenes cover a more natural case. The threshold
 * decides the flag but does not alter the degree.
 */
#include "MotionDetector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "scene.h"

using analysistest::Grey;
using analysistest::SetPixel;
using TavoCamImgSDK::MotionDetectFeature;
using TavoCamImgSDK::MotionDetector;
using TavoCamImgSDK::SmartPoint;

namespace {

// A feature that counted 8 x points[k] in cell k of a columns x rows grid:
// each point is an isolated bright pixel whose eight neighbours all count.
SmartPoint<MotionDetectFeature> Counted(int columns, int rows, const std::vector<int>& points) {
  const int cell = 32;  // up to 7 x 7 points, 4 apart, inside the visited part
  auto b = Grey(columns * cell, rows * cell);
  for (int k = 0; k < columns * rows; ++k) {
    const int x0 = (k % columns) * cell, y0 = (k / columns) * cell;
    // Point i goes to column i % 7 and row i / 7, at offsets 2 to 26, so its ring covers 1 to 27
    // and stays inside the cell. At 4 pixels apart the rings do not overlap, which keeps the
    // counts exact multiples of 8.
    for (int i = 0; i < points[k]; ++i) SetPixel(*b, x0 + 2 + 4 * (i % 7), y0 + 2 + 4 * (i / 7), 255);
  }
  SmartPoint<MotionDetectFeature> f(new MotionDetectFeature);
  // The grid has to be set before Detect, which fills the counts for the grid in force at that
  // moment.
  f->SetSubRectNum(columns, rows);
  f->Detect(b.get());
  return f;
}

struct Decision {
  int status;
  bool moved;
  int degree;
  bool operator==(const Decision& o) const { return status == o.status && moved == o.moved && degree == o.degree; }
};

std::ostream& operator<<(std::ostream& os, const Decision& d) {
  return os << "{" << d.status << ", " << d.moved << ", " << d.degree << "}";
}

// The result starts with values the calculation would not produce by itself: true shows whether
// the flag is really cleared, and -7 shows whether the degree was written.
Decision Decide(MotionDetector& m) {
  MotionDetector::Result r{true, -7};
  const int status = m.Calculate(r);
  return {status, r.bMoved, r.nMoveDegree};
}

}  // namespace

TEST(MotionDetectorTest, HelperCountsWhatItPromises) {
  SmartPoint<MotionDetectFeature> f = Counted(2, 2, {0, 1, 3, 49});
  const unsigned* c = f->GetSubRectSobelPointNum();
  EXPECT_EQ((std::vector<unsigned>{0, 8, 24, 392}), std::vector<unsigned>(c, c + 4));
}

TEST(MotionDetectorTest, Decisions) {
  const std::vector<int> even(25, 2);
  std::vector<int> oneHalved = even;
  oneHalved[12] = 1;  // similarity 50: worst window 350 -> 87, degree 13
  std::vector<int> threeTwo(25, 3);
  std::vector<int> threeTwoB = threeTwo;
  threeTwoB[0] = 2;  // 24 vs 16 points: 100 - 800 / 24 = 67; window 367 -> 91
  struct Case {
    int columns, rows;
    std::vector<int> a, b;
    int threshold;
    Decision expected;
  };
  // The degree is 100 minus the truncated mean similarity of the worst 2 x 2 window, and the flag
  // needs a degree strictly above the threshold: 13 moves at 10 but not at 13. Cells that are
  // empty in both frames count as alike, so blank pictures give 0.
  const Case cases[] = {
      {5, 5, even, even, 20, {0, false, 0}},
      {5, 5, even, oneHalved, 20, {0, false, 13}},
      {5, 5, even, oneHalved, 10, {0, true, 13}},
      {5, 5, even, oneHalved, 13, {0, false, 13}},
      {5, 5, threeTwo, threeTwoB, 8, {0, true, 9}},
      {5, 5, std::vector<int>(25, 0), std::vector<int>(25, 0), 20, {0, false, 0}},
      {5, 5, even, even, 150, {0, true, 0}},  // above 100 always moves
      {5, 5, even, even, -1, {0, true, 0}},  // so does a negative one
      {1, 5, {2, 2, 2, 2, 2}, {0, 0, 0, 0, 0}, 20, {0, false, 0}},  // no 2 x 2 window
      {5, 1, {2, 2, 2, 2, 2}, {0, 0, 0, 0, 0}, 20, {0, false, 0}},
      {2, 2, {2, 2, 2, 2}, {0, 0, 0, 0}, 20, {0, true, 100}},
  };
  for (const Case& c : cases) {
    MotionDetector m;
    m.SetMoveThreashold(c.threshold);
    EXPECT_EQ(c.threshold, m.GetMoveThreashold());
    SmartPoint<MotionDetectFeature> a = Counted(c.columns, c.rows, c.a);
    SmartPoint<MotionDetectFeature> b = Counted(c.columns, c.rows, c.b);
    m.AddPicture(a);
    m.AddPicture(b);
    m.SetInterestedPoint(0.5f, 0.5f);
    EXPECT_EQ(c.expected, Decide(m)) << c.columns << "x" << c.rows << " threshold " << c.threshold;
    EXPECT_EQ(c.expected, Decide(m));  // nothing changes between calls
  }
}

TEST(MotionDetectorTest, WorstPairOfASeries) {
  const std::vector<int> even(25, 2);
  std::vector<int> halved = even;
  halved[0] = 1;  // corner: one window 350 -> 87
  MotionDetector m;
  // Equal frames give 0 and only a pair across the change gives 13. An average over the pairs
  // would be lower, so 13 shows that the worst pair is reported.
  for (const auto& counts : {even, even, halved, halved}) {
    SmartPoint<MotionDetectFeature> f = Counted(5, 5, counts);
    m.AddPicture(f);
  }
  EXPECT_EQ(4, m.GetPicturesNum());
  EXPECT_EQ((Decision{0, false, 13}), Decide(m));
}

TEST(MotionDetectorTest, FewerThanTwoFramesAndLogs) {
  MotionDetector m;
  tavotest::LogCapture cap;
  EXPECT_EQ((Decision{1, false, -7}), Decide(m));  // degree untouched
  SmartPoint<MotionDetectFeature> f = Counted(5, 5, std::vector<int>(25, 1));
  m.AddPicture(f);
  EXPECT_EQ(2, f.RefCount());
  EXPECT_EQ((Decision{1, false, -7}), Decide(m));
  // Two entries of one feature are enough for a calculation, and identical counts give degree 0.
  m.AddPicture(f);  // the same holder twice
  EXPECT_EQ((Decision{0, false, 0}), Decide(m));
  const auto lines = cap.Texts("TavoCameraImageSDK");
  ASSERT_EQ(6u, lines.size());
  EXPECT_EQ("MotionDetector::Calculate, nPicsNum = 0", lines[0]);
  // Index 4 relies on exactly four lines being logged before the third calculation, so an added or
  // removed log line shifts it.
  EXPECT_EQ("MotionDetector::Calculate, nPicsNum = 2", lines[4]);
  EXPECT_EQ(0u, lines[5].rfind("MotionDetector::Calculate, time = ", 0));
  m.ClearPictures();
  // Clearing drops both entries' shares, which leaves f as the only owner.
  EXPECT_EQ(1, f.RefCount());
  EXPECT_EQ(0, m.GetPicturesNum());
  m.SetMoveThreashold(5);
  // The threshold is a setting and not part of the series, so it has to survive clearing.
  m.ClearPictures();
  EXPECT_EQ(5, m.GetMoveThreashold());
}

TEST(MotionDetectorTest, BrokenPreconditionsDoNotFault) {
  // Empty holders, never-detected features, different grids and a grid
  // changed after detection: nothing is read past what a feature holds.
  SmartPoint<MotionDetectFeature> empty;
  SmartPoint<MotionDetectFeature> fresh(new MotionDetectFeature);
  SmartPoint<MotionDetectFeature> small = Counted(2, 2, {1, 1, 1, 1});
  SmartPoint<MotionDetectFeature> big = Counted(6, 6, std::vector<int>(36, 1));
  SmartPoint<MotionDetectFeature> regridded = Counted(2, 2, {1, 1, 1, 1});
  // The feature now asks for 1600 cells while its counts still come from a 2 x 2 detection, so the
  // grid size alone is no bound for reading them.
  regridded->SetSubRectNum(40, 40);
  const std::vector<std::vector<SmartPoint<MotionDetectFeature>>> series = {
      {empty, big}, {big, empty}, {fresh, big}, {big, small}, {small, big}, {regridded, big}, {big, regridded},
  };
  for (const auto& frames : series) {
    MotionDetector m;
    // frames is const, so the loop copies each holder to pass a non-const one. The copy shares the
    // feature.
    for (auto f : frames) m.AddPicture(f);
    const Decision d = Decide(m);
    // These mixes have no agreed degree; only the status and the range 0 to 100 are fixed.
    EXPECT_EQ(0, d.status);
    EXPECT_GE(d.degree, 0);
    EXPECT_LE(d.degree, 100);
  }
}

TEST(MotionDetectorTest, DisplacedObjectMoves) {
#if TAVO_SMALL_TESTS
  const int w = 320, h = 240;
#else
  const int w = 1280, h = 960;
#endif
  // A plain wall with a textured poster; in the last frame the poster has
  // moved by a third of the frame.
  auto frame = [&](int x0) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h, 120);
    analysistest::PasteObject(px, w, h, x0, h / 3, w / 4);
    return Grey(w, h, px);
  };
  MotionDetector m;
  // The first two frames are equal, so the motion lies in the last step. At 1280 wide the poster
  // shifts by 426 pixels.
  for (int x0 : {w / 8, w / 8, w / 8 + w / 3}) {
    // Each frame gets a new bitmap because the automatic scaling can shrink the one it is given.
    auto b = frame(x0);
    SmartPoint<MotionDetectFeature> f(new MotionDetectFeature);
    f->Detect_AutoScale(b.get());
    m.AddPicture(f);
  }
  MotionDetector::Result r{};
  ASSERT_EQ(0, m.Calculate(r));
  EXPECT_TRUE(r.bMoved);
  EXPECT_GT(r.nMoveDegree, 50);

  // The same textured scene twice does not move.
  MotionDetector still;
  const auto scene = analysistest::TexturedScene(w, h, 5);
  for (int i = 0; i < 2; ++i) {
    auto b = Grey(w, h, scene);
    SmartPoint<MotionDetectFeature> f(new MotionDetectFeature);
    f->Detect_AutoScale(b.get());
    still.AddPicture(f);
  }
  // r still holds the moved result from above, so false and 0 have to be written by this call.
  ASSERT_EQ(0, still.Calculate(r));
  EXPECT_FALSE(r.bMoved);
  EXPECT_EQ(0, r.nMoveDegree);
}
