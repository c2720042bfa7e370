// Aztec from module grid to payload, and found in pictures, against the
// symbols zint makes.
#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "reader/aztec/Codewords.h"
#include "reader/aztec/Encodation.h"
#include "reader/aztec/Layout.h"
#include "reader/aztec/Read.h"
#include "reader/common/Homography.h"

namespace TavoCamImgSDK {
namespace reader {
namespace {

struct Grid {
  int size = 0;
  std::vector<uint8_t> dark;
};

struct Options {
  int size = 0;  // zint's: 1-4 compact layers, 5-36 full range
  int ecc = 0;  // zint's level 1-4, 0 its default
  int mode = DATA_MODE;
  int symbology = BARCODE_AZTEC;
  int eci = 0;
};

Grid Make(const std::string& text, const Options& o = {}) {
  struct Delete {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
  };
  std::unique_ptr<zint_symbol, Delete> s(ZBarcode_Create());
  s->symbology = o.symbology;
  s->option_1 = o.ecc;
  s->option_2 = o.size;
  s->input_mode = o.mode;
  s->eci = o.eci;
  Grid g;
  if (ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())) >=
      ZINT_ERROR)
    return g;
  if (s->rows != s->width) return g;
  g.size = s->rows;
  g.dark.resize(static_cast<size_t>(g.size) * g.size);
  for (int r = 0; r < g.size; ++r)
    for (int c = 0; c < g.size; ++c)
      g.dark[static_cast<size_t>(r) * g.size + c] = (s->encoded_data[r][c >> 3] >> (c & 7)) & 1;
  return g;
}

// Every compact size and a spread of full range ones to the largest, at
// each error correction level, with payloads for every character set.
TEST(Aztec, SizesLevelsAndCharacterSetsReadBack) {
  const std::string payloads[] = {
      "HELLO WORLD",
      "lower case text",
      "MiXeD CaSe, with punctuation! (and more?)",
      "1234567890, 3.14159",
      "ctrl\x01\x02\x1b@\\^_`|~\x7f",
      "line\r\nbreak. then: this, that",
      std::string("\0\x80\xff\xfe binary \x90", 12),
      "ABC def 123 GHI jkl 456 #$%&'*+-/;<=>[]{}",
  };
  for (int size : {1, 2, 3, 4, 5, 6, 7, 8, 10, 14, 20, 27, 36}) {
    int made = 0;
    for (int ecc : {1, 4}) {
      for (const std::string& p : payloads) {
        SCOPED_TRACE("size " + std::to_string(size) + ", ecc " + std::to_string(ecc) + ": " + p);
        const Grid g = Make(p, {size, ecc});
        if (g.size == 0) continue;  // too long for the size
        ++made;
        AztecContent c;
        int corrected = -1;
        ASSERT_TRUE(ReadAztecGrid(g.dark, g.size, &c, &corrected));
        EXPECT_EQ(c.bytes, p);
        EXPECT_EQ(corrected, 0);
        EXPECT_EQ(c.compact, size <= 4);
        EXPECT_EQ(c.layers, size <= 4 ? size : size - 4);
      }
    }
    EXPECT_GE(made, 4) << size;
  }
}

// FNC1 first: GS1, and the separator after a variable-length field; an
// ECI designator; structured append's header; runes.
TEST(Aztec, Gs1EciAppendAndRunes) {
  {
    const Grid g = Make("[01]09501101530003[10]ABC123[21]XYZ", {0, 0, GS1_MODE});
    ASSERT_GT(g.size, 0);
    AztecContent c;
    ASSERT_TRUE(ReadAztecGrid(g.dark, g.size, &c));
    EXPECT_TRUE(c.gs1);
    EXPECT_EQ(c.bytes,
              "010950110153000310ABC123\x1d"
              "21XYZ");
  }
  {
    const Grid g = Make("\xd0\x9f\xd1\x80\xd0\xb8", {0, 0, DATA_MODE, BARCODE_AZTEC, 26});
    ASSERT_GT(g.size, 0);
    AztecContent c;
    ASSERT_TRUE(ReadAztecGrid(g.dark, g.size, &c));
    EXPECT_FALSE(c.gs1);
    EXPECT_EQ(c.ecis, std::vector<int>{26});
    EXPECT_EQ(c.bytes, "\xd0\x9f\xd1\x80\xd0\xb8");
  }
  for (const char* id : {"", "MSG7"}) {
    struct Delete {
      void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
    };
    std::unique_ptr<zint_symbol, Delete> s(ZBarcode_Create());
    s->symbology = BARCODE_AZTEC;
    s->structapp.index = 2;
    s->structapp.count = 3;
    snprintf(s->structapp.id, sizeof s->structapp.id, "%s", id);
    ASSERT_LT(ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>("Second of three"), 15), ZINT_ERROR);
    Grid g;
    g.size = s->rows;
    for (int r = 0; r < g.size; ++r)
      for (int c = 0; c < g.size; ++c) g.dark.push_back((s->encoded_data[r][c >> 3] >> (c & 7)) & 1);
    AztecContent c;
    ASSERT_TRUE(ReadAztecGrid(g.dark, g.size, &c));
    EXPECT_EQ(c.bytes, "Second of three");
    EXPECT_EQ(c.sequence, 2);
    EXPECT_EQ(c.count, 3);
    EXPECT_EQ(c.message_id, id);
  }
  for (int rune : {0, 1, 37, 128, 255}) {
    const Grid g = Make(std::to_string(rune), {0, 0, DATA_MODE, BARCODE_AZRUNE});
    ASSERT_EQ(g.size, 11);
    AztecContent c;
    ASSERT_TRUE(ReadAztecGrid(g.dark, g.size, &c));
    EXPECT_EQ(c.rune, rune);
    EXPECT_EQ(c.bytes, std::to_string(rune));
    EXPECT_EQ(c.layers, 0);
  }
}

// Flips every module of codeword `w` (0 data first) of the layers.
void Spoil(Grid* g, const AztecMode& mode, int w, bool erase) {
  const std::vector<int> modules = AztecLayerModules(mode.compact, mode.layers);
  const int cw = AztecCodewordBits(mode.layers);
  const size_t skip = modules.size() % static_cast<size_t>(cw);
  for (int b = 0; b < cw; ++b) {
    uint8_t& m = g->dark[static_cast<size_t>(modules[skip + static_cast<size_t>(w * cw + b)])];
    m = erase ? 0 : m ^ 1;
  }
}

// The check words correct as many wrong codewords as half their count, and
// twice as many erased ones (a codeword of all 0s reads as erased); one
// more is refused. The mode message's likewise.
TEST(Aztec, ErrorCorrectionAtItsLimit) {
  struct Case {
    int size, ecc;
  };
  for (const Case& k : {Case{2, 1}, Case{4, 2}, Case{6, 1}, Case{12, 3}, Case{26, 1}}) {
    SCOPED_TRACE("size " + std::to_string(k.size));
    const std::string payload(k.size * 9, 'Q');
    const Grid good = Make(payload, {k.size, k.ecc});
    ASSERT_GT(good.size, 0);
    AztecMode mode;
    ASSERT_TRUE(AztecGridMode(good.dark, good.size, &mode));
    const int total = AztecLayerBits(mode.compact, mode.layers) / AztecCodewordBits(mode.layers);
    const int checks = total - mode.data_words;
    AztecContent c;
    int corrected = 0;
    // Wrong codewords spread over data and checks.
    Grid g = good;
    const int t = checks / 2;
    for (int i = 0; i < t; ++i) Spoil(&g, mode, (i * 7) % total, false);
    ASSERT_TRUE(ReadAztecGrid(g.dark, g.size, &c, &corrected));
    EXPECT_EQ(c.bytes, payload);
    EXPECT_EQ(corrected, t);
    for (int i = t; i < checks; ++i) Spoil(&g, mode, (i * 7) % total, false);
    EXPECT_FALSE(ReadAztecGrid(g.dark, g.size, &c));
    if (mode.data_words > checks) {
      g = good;
      for (int i = 0; i < checks; ++i) Spoil(&g, mode, i, true);
      ASSERT_TRUE(ReadAztecGrid(g.dark, g.size, &c, &corrected));
      EXPECT_EQ(c.bytes, payload);
      Spoil(&g, mode, checks, true);
      EXPECT_FALSE(ReadAztecGrid(g.dark, g.size, &c));
    }
    // The mode message: 2 of 7 words (compact), 3 of 10 (full range).
    g = good;
    std::vector<int> xs, ys;
    AztecModeModules(mode.compact, g.size / 2, g.size / 2, &xs, &ys);
    const int fixable = mode.compact ? 2 : 3;
    for (int i = 0; i < fixable; ++i) g.dark[static_cast<size_t>(ys[4 * i]) * g.size + xs[4 * i]] ^= 1;
    ASSERT_TRUE(ReadAztecGrid(g.dark, g.size, &c));
    EXPECT_EQ(c.bytes, payload);
    for (int i = fixable; i < (mode.compact ? 7 : 10); ++i)
      g.dark[static_cast<size_t>(ys[4 * i]) * g.size + xs[4 * i]] ^= 1;
    EXPECT_FALSE(ReadAztecGrid(g.dark, g.size, &c));
  }
}

// Bits that break the rules are refused; a code cut short by padding ends
// the data.
TEST(Aztec, MalformedBits) {
  const auto bits = [](const std::vector<std::pair<uint32_t, int>>& codes) {
    BitStream b;
    for (const auto& c : codes) b.Append(c.first, c.second);
    return b;
  };
  AztecContent c;
  // P/S FLG(7): reserved.
  EXPECT_FALSE(DecodeAztec(bits({{0, 5}, {0, 5}, {7, 3}}), &c));
  // FLG(2) with a digit code that is no digit.
  EXPECT_FALSE(DecodeAztec(bits({{0, 5}, {0, 5}, {2, 3}, {3, 4}, {14, 4}}), &c));
  // B/S of 20 bytes with two there.
  EXPECT_FALSE(DecodeAztec(bits({{31, 5}, {20, 5}, {'h', 8}, {'i', 8}, {0, 4}}), &c));
  // A structured append header without its letters.
  EXPECT_FALSE(DecodeAztec(bits({{29, 5}, {29, 5}, {1, 5}, {4, 5}}), &c));
  // "AB", then padding that begins a B/S.
  ASSERT_TRUE(DecodeAztec(bits({{2, 5}, {3, 5}, {0x7f, 7}}), &c));
  EXPECT_EQ(c.bytes, "AB");
  // D/L "12" U/S "C" (back to digits) P/S FLG(0) as a separator, B/S 0x00.
  ASSERT_TRUE(DecodeAztec(
      bits({{30, 5}, {3, 4}, {4, 4}, {15, 4}, {4, 5}, {0, 4}, {0, 5}, {0, 3}, {14, 4}, {31, 5}, {1, 5}, {0, 8}}), &c));
  EXPECT_EQ(c.bytes, std::string("12C\x1d\0", 5));
  EXPECT_FALSE(c.gs1);
  // B/S with an 11-bit length: 40 bytes.
  BitStream b = bits({{31, 5}, {0, 5}, {9, 11}});
  for (int i = 0; i < 40; ++i) b.Append(static_cast<uint32_t>(200 + i), 8);
  ASSERT_TRUE(DecodeAztec(b, &c));
  ASSERT_EQ(c.bytes.size(), 40u);
  EXPECT_EQ(static_cast<uint8_t>(c.bytes[39]), 239);
  // Grids of no size, or none of their kind.
  EXPECT_FALSE(ReadAztecGrid(std::vector<uint8_t>(15 * 15, 0), 15, &c));
  EXPECT_FALSE(ReadAztecGrid(std::vector<uint8_t>(16 * 16, 0), 16, &c));
  EXPECT_FALSE(ReadAztecGrid(std::vector<uint8_t>(10), 15, &c));
}

// `g` drawn into a w x h picture through the homography that takes its
// corners to `quad` (top-left, top-right, bottom-right, bottom-left; pixel
// edges at integers): dark 40 on light 210, a quiet zone of `quiet`
// modules, `ground` beyond it, each pixel the mean of 4 x 4 points, then
// (when `blur`) a 3 x 3 box blur, and noise.
std::vector<uint8_t> Draw(const Grid& g, int w, int h, const Point quad[4], unsigned seed, bool blur = false,
                          int quiet = 3, int ground = 200) {
  const Homography back = Homography::FromUnitSquare(quad).Inverse();
  std::vector<double> grey(static_cast<size_t>(w) * h);
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0, 8);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double sum = 0;
      for (int k = 0; k < 16; ++k) {
        const Point uv = back.Map(x + (k % 4 + 0.5) / 4, y + (k / 4 + 0.5) / 4);
        const double u = uv.x * g.size, v = uv.y * g.size;
        const bool in = u >= -quiet && v >= -quiet && u < g.size + quiet && v < g.size + quiet;
        const bool dark = u >= 0 && v >= 0 && u < g.size && v < g.size &&
                          g.dark[static_cast<size_t>(static_cast<int>(v)) * g.size + static_cast<int>(u)];
        sum += !in ? ground : dark ? 40 : 210;
      }
      grey[static_cast<size_t>(y) * w + x] = sum / 16;
    }
  }
  std::vector<uint8_t> p(grey.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double v = 0;
      int n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if ((blur || (dx == 0 && dy == 0)) && x + dx >= 0 && y + dy >= 0 && x + dx < w && y + dy < h)
            v += grey[static_cast<size_t>(y + dy) * w + x + dx], ++n;
      p[static_cast<size_t>(y) * w + x] =
          static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, v / n + noise(rng)))));
    }
  }
  return p;
}

// The quad of `g` at `scale` pixels a module turned by `degrees` about the
// middle of a side x side picture, corners as the grid reads.
void Turned(const Grid& g, int side, double scale, double degrees, Point quad[4]) {
  const double a = degrees * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
  const double m = side / 2.0, half = g.size / 2.0;
  const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    const double x = (uv[i][0] * g.size - half) * scale, y = (uv[i][1] * g.size - half) * scale;
    quad[i] = {m + c * x - s * y, m + s * x + c * y};
  }
}

void ExpectCorners(const Point got[4], const Point quad[4], double module) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(got[i].x, quad[i].x - 0.5, 1.5 * module) << i;
    EXPECT_NEAR(got[i].y, quad[i].y - 0.5, 1.5 * module) << i;
  }
}

// Found and read in crops: compact and full range to the largest, 3 to 6
// pixels a module, turned to any angle, sharp and blurred; the corners come
// back as the symbol reads.
TEST(Aztec, FoundAndReadInCrops) {
  struct Case {
    int size;  // zint's
    double scale;
  };
  const Case cases[] = {{1, 5}, {2, 4}, {4, 3}, {5, 4}, {9, 3.5}, {16, 3}, {36, 3}};
  unsigned seed = 1;
  for (const Case& k : cases) {
    const std::string payload =
        k.size <= 5 ? "Crop " + std::to_string(k.size) : "Aztec in a crop, size " + std::to_string(k.size);
    const Grid g = Make(payload, {k.size});
    ASSERT_GT(g.size, 0);
    for (double degrees : {0.0, 17.0, 90.0, 135.0, 200.0, 300.0}) {
      SCOPED_TRACE(std::to_string(g.size) + " modules, " + std::to_string(degrees) + " degrees");
      const int side = static_cast<int>((g.size + 8) * k.scale * 1.42);
      Point quad[4];
      Turned(g, side, k.scale, degrees, quad);
      // Blurred at every other angle.
      const std::vector<uint8_t> picture = Draw(g, side, side, quad, seed, seed % 2 == 0);
      ++seed;
      AztecContent c;
      Point corners[4];
      bool inverted = true;
      ASSERT_TRUE(ReadAztec({picture.data(), side, side}, &c, corners, &inverted));
      EXPECT_EQ(c.bytes, payload);
      EXPECT_FALSE(inverted);
      ExpectCorners(corners, quad, k.scale);
    }
  }
}

// At a slant (the far side up to a quarter shorter; large symbols too),
// light on dark, a rune; nothing in a flat crop or in noise.
TEST(Aztec, SlantInvertedRuneAndNothing) {
  const std::string payload = "Slanted Aztec 0123456789";
  const Grid g = Make(payload, {6});
  ASSERT_GT(g.size, 0);
  const Point quads[][4] = {
      {{70, 40}, {170, 40}, {190, 170}, {50, 170}},
      {{40, 50}, {170, 30}, {170, 190}, {40, 170}},
      {{130, 30}, {200, 120}, {110, 200}, {40, 100}},
  };
  unsigned seed = 50;
  for (const auto& quad : quads) {
    SCOPED_TRACE(seed);
    const std::vector<uint8_t> picture = Draw(g, 240, 240, quad, seed++);
    AztecContent c;
    Point corners[4];
    ASSERT_TRUE(ReadAztec({picture.data(), 240, 240}, &c, corners));
    EXPECT_EQ(c.bytes, payload);
    ExpectCorners(corners, quad, 4.3);  // pixels a module along the short side
  }
  // Large symbols, where the bullseye alone puts the far corners modules
  // off.
  for (int size : {20, 36}) {
    const Grid big = Make("Large and slanted", {size});
    ASSERT_GT(big.size, 0);
    const double s = big.size * 3.2;
    const int side = static_cast<int>(s + 100);
    const Point slants[][4] = {
        {{60, 40}, {60 + s * 0.8, 40 + s * 0.1}, {60 + s, 40 + s}, {40, 40 + s * 0.9}},
        {{40 + s * 0.1, 40}, {40 + s * 0.9, 40}, {40 + s, 40 + s}, {40, 40 + s}},
    };
    for (const auto& quad : slants) {
      SCOPED_TRACE(big.size);
      const std::vector<uint8_t> picture = Draw(big, side, side, quad, seed, seed % 2 == 0);
      ++seed;
      AztecContent c;
      Point corners[4];
      ASSERT_TRUE(ReadAztec({picture.data(), side, side}, &c, corners));
      EXPECT_EQ(c.bytes, "Large and slanted");
      ExpectCorners(corners, quad, 2.5);
    }
  }
  {
    Point quad[4];
    Turned(g, 200, 4, 37, quad);
    std::vector<uint8_t> picture = Draw(g, 200, 200, quad, 77);
    for (uint8_t& v : picture) v = static_cast<uint8_t>(255 - v);
    AztecContent c;
    Point corners[4];
    bool inverted = false;
    ASSERT_TRUE(ReadAztec({picture.data(), 200, 200}, &c, corners, &inverted));
    EXPECT_EQ(c.bytes, payload);
    EXPECT_TRUE(inverted);
    ExpectCorners(corners, quad, 4);
  }
  {
    const Grid rune = Make("173", {0, 0, DATA_MODE, BARCODE_AZRUNE});
    Point quad[4];
    Turned(rune, 100, 5, 250, quad);
    const std::vector<uint8_t> picture = Draw(rune, 100, 100, quad, 78);
    AztecContent c;
    Point corners[4];
    ASSERT_TRUE(ReadAztec({picture.data(), 100, 100}, &c, corners));
    EXPECT_EQ(c.rune, 173);
    EXPECT_EQ(c.bytes, "173");
    ExpectCorners(corners, quad, 5);
  }
  std::vector<uint8_t> flat(120 * 120, 200);
  AztecContent c;
  Point corners[4];
  EXPECT_FALSE(ReadAztec({flat.data(), 120, 120}, &c, corners));
  std::mt19937 rng(3);
  for (uint8_t& v : flat) v = static_cast<uint8_t>(rng() & 255);
  EXPECT_FALSE(ReadAztec({flat.data(), 120, 120}, &c, corners));
  EXPECT_FALSE(ReadAztec({nullptr, 0, 0}, &c, corners));
}

}  // namespace
}  // namespace reader
}  // namespace TavoCamImgSDK
