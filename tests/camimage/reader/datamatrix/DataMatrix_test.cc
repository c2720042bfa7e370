// Data Matrix from module grid to payload, against the symbols zint makes.
#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "reader/common/GridSampler.h"
#include "reader/common/Homography.h"
#include "reader/datamatrix/Encodation.h"
#include "reader/datamatrix/Placement.h"
#include "reader/datamatrix/Read.h"

namespace TavoCamImgSDK {
namespace reader {
namespace {

struct Grid {
  int rows = 0, cols = 0;
  std::vector<uint8_t> dark;
};

// zint's symbol for `text` (`size`: zint's size number, 0 for the smallest
// that holds it).
Grid Make(const std::string& text, int size = 0, int mode = DATA_MODE) {
  struct Delete {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
  };
  std::unique_ptr<zint_symbol, Delete> s(ZBarcode_Create());
  s->symbology = BARCODE_DATAMATRIX;
  s->option_2 = size;
  s->input_mode = mode;
  Grid g;
  if (ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())) >=
      ZINT_ERROR)
    return g;
  g.rows = s->rows;
  g.cols = s->width;
  g.dark.resize(static_cast<size_t>(g.rows) * g.cols);
  for (int r = 0; r < g.rows; ++r)
    for (int c = 0; c < g.cols; ++c)
      g.dark[static_cast<size_t>(r) * g.cols + c] = (s->encoded_data[r][c >> 3] >> (c & 7)) & 1;
  return g;
}

bool Read(const Grid& g, DataMatrixContent* content, int* corrected = nullptr, std::vector<int>* codewords = nullptr) {
  std::vector<int> data;
  int fixed = 0;
  if (!DataMatrixData(g.dark, g.rows, g.cols, &data, &fixed)) return false;
  if (corrected != nullptr) *corrected = fixed;
  if (codewords != nullptr) *codewords = data;
  return DecodeDataMatrix(data, content);
}

// Every square and rectangular size: the table, the placement (corner
// shapes included), the block interleaving.
TEST(DataMatrix, EverySizeReadsBack) {
  ASSERT_EQ(DataMatrixSizes().size(), 30u);
  for (int size = 1; size <= 30; ++size) {
    SCOPED_TRACE(size);
    const Grid g = Make("Hi", size);
    ASSERT_GT(g.rows, 0);
    ASSERT_NE(DataMatrixSizeOf(g.rows, g.cols), nullptr);
    DataMatrixContent c;
    int corrected = -1;
    ASSERT_TRUE(Read(g, &c, &corrected));
    EXPECT_EQ(c.bytes, "Hi");
    EXPECT_EQ(corrected, 0);
  }
  EXPECT_EQ(DataMatrixSizeOf(10, 12), nullptr);
  EXPECT_TRUE(DataMatrixCodewords(std::vector<uint8_t>(100), 10, 12).empty());
  EXPECT_TRUE(DataMatrixCodewords(std::vector<uint8_t>(99), 10, 10).empty());
}

// Payloads for which zint picks each encodation; the latch codewords show
// that every one was met.
TEST(DataMatrix, EveryEncodation) {
  const std::string payloads[] = {
      "123456",
      "Hello, World!",
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",  // C40
      "abcdefghijklmnopqrstuvwxyz hello there",  // Text
      "Tavo 1.3 Data Matrix",  // Text, its unlatch the last data codeword, alone
      "ABC>*\rDEF123>*XYZ\r",  // X12
      "A.B/C?D!E:F;G<H=I>J@K[L\\M]N^O_P",  // EDIFACT
      "EDIFACT: ABC.DEF/GHI:JKL?MNO",
      "\x01\x02\x03 ctrl",
      "\x80\xff\xfe binary \x90\x91",  // Base 256
      std::string("a\0b\0c", 5),
      "lowercase upper MIX 1234 ~`{}|",
      std::string(300, 'x'),  // a Base 256 or C40 run past 249
      std::string(600, '\xe9'),
      "1234567890123456789012345678901234567890",
  };
  std::set<int> latches;
  for (const std::string& p : payloads) {
    SCOPED_TRACE(p);
    const Grid g = Make(p);
    ASSERT_GT(g.rows, 0);
    DataMatrixContent c;
    std::vector<int> codewords;
    ASSERT_TRUE(Read(g, &c, nullptr, &codewords));
    EXPECT_EQ(c.bytes, p);
    EXPECT_FALSE(c.gs1);
    if (!codewords.empty()) latches.insert(codewords[0]);
    for (int w : codewords)
      if (w == 230 || w == 231 || w == 238 || w == 239 || w == 240) latches.insert(w);
  }
  for (int latch : {230, 231, 238, 239, 240}) EXPECT_TRUE(latches.count(latch)) << latch;
}

// FNC1 first: GS1; the separator after a variable-length field: 0x1D.
TEST(DataMatrix, Gs1) {
  const Grid g = Make("[01]09501101530003[10]ABC123[21]XYZ", 0, GS1_MODE);
  ASSERT_GT(g.rows, 0);
  DataMatrixContent c;
  ASSERT_TRUE(Read(g, &c));
  EXPECT_TRUE(c.gs1);
  EXPECT_EQ(c.bytes,
            "010950110153000310ABC123\x1d"
            "21XYZ");
}

// A module changed damages one codeword at most: up to half the check
// words' count of them always read back (24 x 24: 24 check words).
TEST(DataMatrix, DamagedModulesWithinTheCheckWords) {
  const std::string payload = "DATA MATRIX 24 X 24";
  const Grid good = Make(payload, 8);
  ASSERT_EQ(good.rows, 24);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> inner(1, 22);
  for (int trial = 0; trial < 20; ++trial) {
    Grid g = good;
    for (int k = 0; k < 12; ++k) g.dark[static_cast<size_t>(inner(rng)) * 24 + inner(rng)] ^= 1;
    DataMatrixContent c;
    int corrected = 0;
    ASSERT_TRUE(Read(g, &c, &corrected)) << trial;
    EXPECT_EQ(c.bytes, payload);
    EXPECT_LE(corrected, 12);
  }
}

// `g` drawn into a w x h picture through the homography that takes its
// corners to `quad` (top-left, top-right, bottom-right, bottom-left; pixel
// edges at integers): dark 30 on light 220, a quiet zone of `quiet`
// modules, `ground` beyond it, with noise.
std::vector<uint8_t> Slanted(const Grid& g, int w, int h, const Point quad[4], unsigned seed, int ground = 220,
                             int quiet = 2) {
  const Homography back = Homography::FromUnitSquare(quad).Inverse();
  std::vector<uint8_t> p(static_cast<size_t>(w) * h);
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, 6);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double sum = 0;
      for (int k = 0; k < 16; ++k) {  // 4 x 4 points over the pixel
        const Point uv = back.Map(x + (k % 4 + 0.5) / 4, y + (k / 4 + 0.5) / 4);
        const double u = uv.x * g.cols, v = uv.y * g.rows;
        const bool in = u >= -quiet && v >= -quiet && u < g.cols + quiet && v < g.rows + quiet;
        const bool dark = u >= 0 && v >= 0 && u < g.cols && v < g.rows &&
                          g.dark[static_cast<size_t>(static_cast<int>(v)) * g.cols + static_cast<int>(u)];
        sum += !in ? ground : dark ? 30 : 220;
      }
      p[static_cast<size_t>(y) * w + x] =
          static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, sum / 16 + noise(rng)))));
    }
  }
  return p;
}

// `g` drawn at `scale` pixels a module, turned by `degrees` about the
// picture's middle, over a grey ground; *q gets the symbol's corners as the
// grid reads (pixel (x, y)'s value at (x, y)).
std::vector<uint8_t> Picture(const Grid& g, int w, int h, double scale, double degrees, unsigned seed, Point q[4],
                             int ground = 128, int quiet = 2) {
  const double a = degrees * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
  const double cx = w / 2.0, cy = h / 2.0, hw = g.cols / 2.0, hh = g.rows / 2.0;
  const auto at = [&](double u, double v) {
    const double x = (u - hw) * scale, y = (v - hh) * scale;
    return Point{cx + c * x - s * y, cy + s * x + c * y};
  };
  const Point quad[4] = {at(0, 0), at(g.cols, 0), at(g.cols, g.rows), at(0, g.rows)};
  for (int i = 0; i < 4; ++i) q[i] = {quad[i].x - 0.5, quad[i].y - 0.5};
  return Slanted(g, w, h, quad, seed, ground, quiet);
}

// The grid sampled off a picture, through the symbol's corners: turned to
// any angle, 3 to 6 pixels a module, in noise.
TEST(DataMatrix, SampledOffPictures) {
  const std::string payload = "Sampled 0123456789";
  const Grid g = Make(payload, 8);  // 24 x 24
  ASSERT_EQ(g.rows, 24);
  unsigned seed = 1;
  for (double scale : {3.0, 4.5, 6.0}) {
    for (double degrees : {0.0, 17.0, 90.0, 133.0, 270.0}) {
      SCOPED_TRACE(std::to_string(scale) + " px, " + std::to_string(degrees) + " degrees");
      Point q[4];
      const std::vector<uint8_t> picture = Picture(g, 260, 260, scale, degrees, seed++, q);
      Grid sampled;
      sampled.rows = sampled.cols = 24;
      ASSERT_TRUE(SampleGrid({picture.data(), 260, 260}, q, 24, 24, &sampled.dark));
      DataMatrixContent content;
      ASSERT_TRUE(Read(sampled, &content));
      EXPECT_EQ(content.bytes, payload);
    }
  }
  // Corners off the plane, or making no quad; sides out of range.
  const std::vector<uint8_t> flat(64 * 64, 128);
  std::vector<uint8_t> dark;
  const Plane plane{flat.data(), 64, 64};
  const Point off[4] = {{-10, 0}, {30, 0}, {30, 30}, {-10, 30}};
  EXPECT_FALSE(SampleGrid(plane, off, 10, 10, &dark));
  const Point line[4] = {{0, 0}, {10, 10}, {20, 20}, {5, 5}};
  EXPECT_FALSE(SampleGrid(plane, line, 10, 10, &dark));
  const Point ok[4] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
  EXPECT_TRUE(SampleGrid(plane, ok, 10, 10, &dark));
  EXPECT_EQ(dark.size(), 100u);
  EXPECT_FALSE(SampleGrid(plane, ok, 0, 10, &dark));
  EXPECT_FALSE(SampleGrid(plane, ok, 10, kMaxGridSide + 1, &dark));
  EXPECT_TRUE(dark.empty());
}

// Found in a crop and read: sizes square and rectangular, one region and
// several, turned to any angle; the corners come back as the symbol reads.
TEST(DataMatrix, FoundAndReadInCrops) {
  struct Case {
    int size;  // zint's
    double scale;
  };
  const Case cases[] = {{1, 5}, {8, 4}, {10, 4}, {16, 3}, {26, 4}, {30, 4}};
  unsigned seed = 11;
  for (const Case& k : cases) {
    const std::string payload = k.size == 1 ? "123456" : "Crop " + std::to_string(k.size);
    const Grid g = Make(payload, k.size);
    ASSERT_GT(g.rows, 0);
    for (double degrees : {0.0, 23.0, 90.0, 145.0, 180.0, 310.0}) {
      SCOPED_TRACE(std::to_string(g.rows) + " x " + std::to_string(g.cols) + ", " + std::to_string(degrees) +
                   " degrees");
      const int side = static_cast<int>((std::max(g.rows, g.cols) + 12) * k.scale * 1.42);
      Point truth[4];
      const std::vector<uint8_t> picture = Picture(g, side, side, k.scale, degrees, seed++, truth, 200, 3);
      DataMatrixContent content;
      Point corners[4];
      ASSERT_TRUE(ReadDataMatrix({picture.data(), side, side}, &content, corners));
      EXPECT_EQ(content.bytes, payload);
      for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(corners[i].x, truth[i].x, 1.5 * k.scale) << i;
        EXPECT_NEAR(corners[i].y, truth[i].y, 1.5 * k.scale) << i;
      }
    }
  }
  // Light on dark, as etched marks read.
  {
    const Grid g = Make("Etched", 4);
    Point truth[4];
    std::vector<uint8_t> picture = Picture(g, 120, 120, 4, 37, 99, truth, 200, 3);
    for (uint8_t& v : picture) v = static_cast<uint8_t>(255 - v);
    DataMatrixContent content;
    Point corners[4];
    bool inverted = false;
    ASSERT_TRUE(ReadDataMatrix({picture.data(), 120, 120}, &content, corners, &inverted));
    EXPECT_EQ(content.bytes, "Etched");
    EXPECT_TRUE(inverted);
  }
  // Nothing there: a flat crop, and noise.
  std::vector<uint8_t> flat(100 * 100, 200);
  DataMatrixContent content;
  Point corners[4];
  EXPECT_FALSE(ReadDataMatrix({flat.data(), 100, 100}, &content, corners));
  std::mt19937 rng(2);
  for (uint8_t& v : flat) v = static_cast<uint8_t>(rng() & 255);
  EXPECT_FALSE(ReadDataMatrix({flat.data(), 100, 100}, &content, corners));
}

TEST(DataMatrix, FoundAndReadAtASlant) {
  const std::string payload = "Slanted view";
  const Grid g = Make(payload, 8);  // 24 x 24
  ASSERT_EQ(g.rows, 24);
  // Far side shorter by a quarter, each way; and turned as well.
  const Point quads[][4] = {
      {{70, 40}, {170, 40}, {190, 170}, {50, 170}},
      {{40, 50}, {170, 30}, {170, 190}, {40, 170}},
      {{60, 60}, {180, 40}, {200, 180}, {40, 160}},
      {{130, 30}, {200, 120}, {110, 200}, {40, 100}},
  };
  unsigned seed = 40;
  for (const auto& quad : quads) {
    SCOPED_TRACE(seed);
    const std::vector<uint8_t> picture = Slanted(g, 240, 240, quad, seed++);
    DataMatrixContent content;
    Point corners[4];
    ASSERT_TRUE(ReadDataMatrix({picture.data(), 240, 240}, &content, corners));
    EXPECT_EQ(content.bytes, payload);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(corners[i].x, quad[i].x - 0.5, 6) << i;
      EXPECT_NEAR(corners[i].y, quad[i].y - 0.5, 6) << i;
    }
  }
}

// Codewords that break the rules are refused, never read past.
TEST(DataMatrix, MalformedCodewords) {
  const std::vector<int> bad[] = {
      {0},  // not a codeword
      {65, 242},  // unused values
      {65, 253},
      {65, 254},  // an unlatch in ASCII
      {65, 256},  // out of range
      {231},  // Base 256 without its length
      {231, 200, 66},  // a length past the data
      {230, 255, 255},  // a C40 pair past the largest triple
      {65, 233, 1, 2, 3},  // structured append not first
      {65, 234},  // reader programming not first
      {235},  // an upper shift with nothing after it
      {241},  // an ECI without its designator
  };
  for (const std::vector<int>& data : bad) {
    DataMatrixContent c;
    EXPECT_FALSE(DecodeDataMatrix(data, &c)) << data.size();
  }
  // Pads end the data; a macro codeword wraps it in its header and trailer.
  DataMatrixContent c;
  ASSERT_TRUE(DecodeDataMatrix({66, 129, 100, 7}, &c));
  EXPECT_EQ(c.bytes, "A");
  ASSERT_TRUE(DecodeDataMatrix({236, 66, 129}, &c));
  EXPECT_EQ(c.bytes,
            "[)>\x1e"
            "05\x1d"
            "A\x1e\x04");
}

}  // namespace
}  // namespace reader
}  // namespace TavoCamImgSDK
