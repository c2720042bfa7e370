// The census alone: for each kind of code, polarity, the smallest module it
// sees, turned and at each edge of the frame, some candidate of the right
// kind holds the whole code; a frame without a code gives none.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "reader/Census.h"
#include "reader_test_util.h"

namespace TavoCamImgSDK {
namespace reader {
namespace {

using readertest::Grey;

struct CensusCase {
  std::string name;
  Grey code;
  bool bars;
  double scale, degrees, cx, cy;
  bool inverted;
};

TEST(Census, ProposesEachCodeWhole) {
  const Grey qr = readertest::QrModules("https://example.com/census");
  const Grey ean = readertest::Ean13("4006381333931", 40);
  const Grey c39 = readertest::Code39("TAVO39", 30);
  const Grey c128 = readertest::Code128("Tavo-128", 30);
  const Grey shortCode = readertest::Code128("A1B", 25);
  std::vector<CensusCase> cases = {
      {"qr 3px", qr, false, 3, 0, 320, 240, false},
      {"qr 2px", qr, false, 2, 0, 320, 240, false},
      {"qr 3px turned 30", qr, false, 3, 30, 320, 240, false},
      {"qr 3px turned 45", qr, false, 3, 45, 300, 250, false},
      {"qr 4px light on dark", qr, false, 4, 0, 320, 240, true},
      {"qr 3px light on dark turned 20", qr, false, 3, 20, 320, 240, true},
      {"qr 12px large", qr, false, 12, 0, 320, 240, false},
      {"qr at left edge", qr, false, 3, 0, 50, 240, false},
      {"qr at right edge", qr, false, 3, 0, 590, 240, false},
      {"qr at top edge", qr, false, 3, 0, 320, 50, false},
      {"qr at bottom edge", qr, false, 3, 0, 320, 430, false},
      {"ean13 2px", ean, true, 2, 0, 320, 240, false},
      {"ean13 2px turned 30", ean, true, 2, 30, 320, 240, false},
      {"ean13 2px turned 90", ean, true, 2, 90, 320, 240, false},
      {"ean13 3px turned 135", ean, true, 3, 135, 320, 240, false},
      {"ean13 2px light on dark", ean, true, 2, 0, 320, 240, true},
      {"ean13 at left edge", ean, true, 2, 0, 100, 240, false},
      {"ean13 at right edge", ean, true, 2, 0, 540, 240, false},
      {"ean13 at top edge", ean, true, 2, 0, 320, 50, false},
      {"ean13 at bottom edge", ean, true, 2, 0, 320, 430, false},
      {"code39 2px", c39, true, 2, 0, 320, 240, false},
      {"code39 2px turned 60", c39, true, 2, 60, 320, 240, false},
      {"code128 2px", c128, true, 2, 0, 320, 240, false},
      {"code128 2px turned 15", c128, true, 2, 15, 320, 240, false},
      {"code128 3 characters 2px", shortCode, true, 2, 0, 320, 240, false},
  };
  Census census;
  std::vector<Candidate> out;
  for (const CensusCase& c : cases) {
    SCOPED_TRACE(c.name);
    Grey f = readertest::Scene(640, 480, 7);
    const uint8_t ink = c.inverted ? 235 : 20, paper = c.inverted ? 25 : 230;
    const auto corners = readertest::Draw(&f, c.code, c.scale, c.degrees, c.cx, c.cy, ink, paper, 6);
    readertest::AddNoise(&f, 3, 5);
    census.Run({f.p.data(), f.w, f.h}, &out);
    EXPECT_TRUE(census.AnySign());
    bool whole = false;
    for (const Candidate& k : out) {
      if (k.bars != c.bars || (!c.bars && k.inverted != c.inverted)) continue;
      bool in = true;
      for (const auto& p : corners) in = in && p.x >= k.x0 - 2 && p.x <= k.x1 + 2 && p.y >= k.y0 - 2 && p.y <= k.y1 + 2;
      whole = whole || in;
    }
    EXPECT_TRUE(whole) << out.size() << " candidates";
  }
}

TEST(Census, NothingInAFrameWithoutACode) {
  Census census;
  std::vector<Candidate> out;
  for (unsigned seed : {1u, 2u, 3u}) {
    Grey f = readertest::Scene(1280, 720, seed);
    readertest::AddNoise(&f, 4, seed);
    census.Run({f.p.data(), f.w, f.h}, &out);
    EXPECT_TRUE(out.empty()) << seed;

    EXPECT_FALSE(census.AnySign()) << seed;
  }
  // Too small for a cell: nothing, and nothing read outside the plane.
  const Grey tiny(5, 3, 128);
  census.Run({tiny.p.data(), tiny.w, tiny.h}, &out);
  EXPECT_TRUE(out.empty());
}

// Random blocks hold many runs of 1:1:3:1:1, along rows, columns and
// diagonals, and three of them can stand as a code's finders do; zbar's QR
// decoder spends a great deal on such crops. Without timing patterns
// between them they are no code. (Two finders alone, the blur fallback,
// are not checked so.)
TEST(Census, NoQrCodeInRandomBlocks) {
  Census census;
  std::vector<Candidate> out;
  for (int block : {3, 4, 6, 8, 11}) {
    for (unsigned seed : {1u, 2u}) {
      Grey f(1280, 720, 0);
      std::mt19937 rng(seed * 100 + static_cast<unsigned>(block));
      const int bw = (f.w + block - 1) / block;
      std::vector<uint8_t> cells(static_cast<size_t>(bw) * ((f.h + block - 1) / block));
      for (uint8_t& c : cells) c = rng() & 1 ? 40 : 200;
      for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) f.p[static_cast<size_t>(y) * f.w + x] = cells[(y / block) * bw + x / block];
      census.Run({f.p.data(), f.w, f.h}, &out);
      for (const Candidate& c : out) EXPECT_TRUE(c.bars || c.weak) << "block " << block << " seed " << seed;
    }
  }
}

}  // namespace
}  // namespace reader
}  // namespace TavoCamImgSDK
