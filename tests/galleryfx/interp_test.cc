#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "galleryfx.h"

namespace {

// Every step in double, then rounded to float: exact products and correctly
// rounded sums, whatever the compiler does with float expressions.
float Mul(float a, float b) { return static_cast<float>(static_cast<double>(a) * b); }
float Add(float a, float b) { return static_cast<float>(static_cast<double>(a) + b); }
float Sub(float a, float b) { return static_cast<float>(static_cast<double>(a) - b); }
float Lerp(float e0, float e1, float f) { return Add(Mul(e0, Sub(1.0f, f)), Mul(e1, f)); }

// What a compiler that fuses the second product into the sum would compute.
float FusedLerp(float e0, float e1, float f) { return std::fma(e1, f, Mul(e0, Sub(1.0f, f))); }

template <typename LerpFn>
int32_t Reference(LerpFn lerp, const uint8_t* table, int32_t index, const int32_t* corners, float f0, float f1,
                  float f2) {
  float c[8];
  for (int k = 0; k < 8; ++k) c[k] = table[index + corners[k]];
  const float b0 = lerp(lerp(c[0], c[1], f0), lerp(c[2], c[3], f0), f1);
  const float b1 = lerp(lerp(c[4], c[5], f0), lerp(c[6], c[7], f0), f1);
  return static_cast<int32_t>(lerp(b0, b1, f2));
}

// A 2x2x2 cube of distinct values, stored like a colour table (x fastest).
struct Cube {
  uint8_t table[8] = {10, 20, 30, 40, 50, 60, 70, 80};
  int32_t corners[8] = {0, 1, 2, 3, 4, 5, 6, 7};
};

TEST(Interp, CornersFollowTheirWeights) {
  Cube cube;
  struct Case {
    float f0, f1, f2;
    int32_t want;
  } cases[] = {
      {0, 0, 0, 10}, {1, 0, 0, 20}, {0, 1, 0, 30}, {0, 0, 1, 50},
      {1, 1, 1, 80}, {1, 1, 0, 40}, {1, 0, 1, 60}, {0, 1, 1, 70},
  };
  for (const Case& c : cases) {
    // f2 comes before f1 in the argument list.
    EXPECT_EQ(interp(cube.table, 0, cube.corners, c.f0, c.f2, c.f1), c.want) << c.f0 << " " << c.f1 << " " << c.f2;
  }
}

TEST(Interp, HalfWeightsTruncate) {
  const uint8_t table[8] = {0, 0, 0, 0, 0, 0, 0, 255};
  const int32_t corners[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(interp(table, 0, corners, 0.5f, 0.5f, 0.5f), 31);  // 31.875
}

TEST(Interp, IndexAndCornerOffsetsAddUp) {
  // Corners scattered over a larger table, reached from a non-zero index,
  // one of them through a negative offset.
  uint8_t table[64] = {};
  const int32_t corners[8] = {-5, 1, 9, 10, 20, 21, 29, 30};
  const int32_t index = 12;
  for (int k = 0; k < 8; ++k) table[index + corners[k]] = static_cast<uint8_t>(100 + k);
  EXPECT_EQ(interp(table, index, corners, 0, 0, 0), 100);
  EXPECT_EQ(interp(table, index, corners, 1, 1, 1), 107);
  EXPECT_EQ(interp(table, index, corners, 1, 0, 1), 103);  // f0 and f1
}

TEST(Interp, MatchesSinglePrecisionReference) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_real_distribution<float> weight(0.0f, 1.0f);
  uint8_t table[256];
  for (uint8_t& v : table) v = static_cast<uint8_t>(byte(rng));
#ifdef TAVO_SMALL_TESTS
  const int runs = 40000;
#else
  const int runs = 200000;
#endif
  int fusedDiffers = 0;
  for (int i = 0; i < runs; ++i) {
    int32_t corners[8];
    for (int32_t& c : corners) c = byte(rng) - 64;
    // Flat cells, whose exact result is a whole number, show a fused
    // multiply-add most often (one ulp below truncates one lower).
    if (i % 4 == 0) std::fill(corners + 1, corners + 8, corners[0]);
    const int32_t index = 64;
    // Some weights land exactly on cell borders, where rounding differs most.
    float f[3];
    for (float& w : f) w = (byte(rng) & 3) == 0 ? static_cast<float>(byte(rng)) / 255.0f : weight(rng);
    const int32_t want = Reference(Lerp, table, index, corners, f[0], f[1], f[2]);
    ASSERT_EQ(interp(table, index, corners, f[0], f[2], f[1]), want)
        << "f0=" << f[0] << " f1=" << f[1] << " f2=" << f[2];
    fusedDiffers += want != Reference(FusedLerp, table, index, corners, f[0], f[1], f[2]);
  }
  // The cases do tell a contracted build apart.
  EXPECT_GT(fusedDiffers, runs / 2000);
}

TEST(Interp, OutOfRangeResultsSaturate) {
  Cube cube;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(interp(cube.table, 0, cube.corners, nan, 0, 0), 0);
  EXPECT_EQ(interp(cube.table, 0, cube.corners, 1e30f, 0, 0), INT32_MAX);
  EXPECT_EQ(interp(cube.table, 0, cube.corners, -1e30f, 0, 0), INT32_MIN);
  // Weights a little outside [0, 1] still extrapolate normally.
  EXPECT_EQ(interp(cube.table, 0, cube.corners, 2.0f, 0, 0), 30);
  EXPECT_EQ(interp(cube.table, 0, cube.corners, -1.0f, 0, 0), 0);
}

}  // namespace
