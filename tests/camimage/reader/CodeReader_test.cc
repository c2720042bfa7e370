// The still-picture code reader: what it reads (and where), what each of its
// passes adds over zbar alone, the input forms and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "CodeReader.h"
#include "reader_test_util.h"

namespace TavoCamImgSDK {
namespace {

using readertest::Grey;
using readertest::Pt;

struct Read {
  int32_t status = -1;
  std::vector<std::string> symbols, payloads;
  std::vector<std::vector<CodePoint>> corners;
};

Read ReadAll(CodeReader& r, const Grey& g) {
  Read out;
  out.status = r.ReadLuma(g.p.data(), g.w, g.h, g.w, g.p.size());
  for (int i = 0; i < r.GetCount(); ++i) {
    out.symbols.push_back(r.GetSymbology(i));
    out.payloads.emplace_back(reinterpret_cast<const char*>(r.GetData(i)), static_cast<size_t>(r.GetDataLength(i)));
    std::vector<CodePoint> c(4);
    EXPECT_TRUE(r.GetCorners(i, c.data()));
    out.corners.push_back(c);
  }
  return out;
}

Read ReadAll(const Grey& g, eCodeReaderEffort effort = CodeReader_Thorough) {
  CodeReader r;
  r.SetEffort(effort);
  return ReadAll(r, g);
}

// What zbar alone reads of the same plane (every symbology on).
std::vector<std::string> ZbarAlone(const Grey& g) { return qrtest::Decode(g.p.data(), g.w, 0, 0, g.w, g.h); }

// The truth is in pixel-edge coordinates; results in pixel-centre ones.
void ExpectCorners(const std::vector<CodePoint>& got, const std::vector<Pt>& truth, double tolerance) {
  ASSERT_EQ(got.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_LE(readertest::Distance(truth[k], got[k].x + 0.5, got[k].y + 0.5), tolerance)
        << "corner " << k << " at (" << got[k].x << ", " << got[k].y << "), truth (" << truth[k].x << ", " << truth[k].y
        << ")";
  }
}

// QR corners in the code's own order, within a module, at any angle.
TEST(CodeReader, QrCornersWithinAModuleInReadingOrder) {
  const double module = 4;
  for (double degrees : {0.0, 90.0, 180.0, 270.0, 30.0, -20.0}) {
    SCOPED_TRACE(degrees);
    Grey f = readertest::Scene(640, 480, 3);
    const auto truth = readertest::Draw(&f, readertest::QrModules("https://example.com/x"), module, degrees, 320, 240);
    const Read r = ReadAll(f, CodeReader_Fast);
    ASSERT_EQ(r.status, CodeReader_Ok);
    ASSERT_EQ(r.payloads.size(), 1u);
    EXPECT_EQ(r.symbols[0], "QR-Code");
    EXPECT_EQ(r.payloads[0], "https://example.com/x");
    ExpectCorners(r.corners[0], truth, module);
  }
}

// 1D: the bars' box without quiet zones at full bar height, at any angle;
// corners as the code reads. Bars of 3 pixels per module.
TEST(CodeReader, BarBoxIsTheBarsAtFullHeight) {
  const double module = 3;
  struct Case {
    const char* symbol;
    std::string payload;
    Grey code;
  };
  const Case cases[] = {
      {"EAN-13", "4006381333931", readertest::Ean13("4006381333931", 60)},
      {"CODE-39", "TAVO-42", readertest::Code39("TAVO-42", 40)},
  };
  for (const Case& c : cases) {
    for (double degrees : {0.0, 90.0, 180.0, 270.0, 20.0, 45.0, 160.0}) {
      SCOPED_TRACE(std::string(c.symbol) + " at " + std::to_string(degrees));
      Grey f(900, 700, 210);
      const auto truth = readertest::Draw(&f, c.code, module, degrees, 450, 350);
      const Read r = ReadAll(f);
      ASSERT_EQ(r.payloads.size(), 1u);
      EXPECT_EQ(r.symbols[0], c.symbol);
      EXPECT_EQ(r.payloads[0], c.payload);
      ExpectCorners(r.corners[0], truth, 1.5 * module);
    }
  }
}

// A light code on a dark ground: zbar alone reads nothing.
TEST(CodeReader, InvertedPassReadsLightOnDark) {
  Grey f(640, 480, 30);
  readertest::Draw(&f, readertest::QrModules("inverted"), 4, 0, 320, 240, 230, 20);
  ASSERT_TRUE(ZbarAlone(f).empty());
  for (eCodeReaderEffort effort : {CodeReader_Fast, CodeReader_Thorough}) {
    const Read r = ReadAll(f, effort);
    ASSERT_EQ(r.payloads.size(), 1u);
    EXPECT_EQ(r.payloads[0], "inverted");
  }
}

// Fast stops after the first pass that finds something; thorough reports
// every code.
// Below 5 MP Fast reads the census's candidates, each in its crop, dark and
// light alike (ReaderPasses covers its passes over the whole picture).
TEST(CodeReader, FastReadsEveryCandidate) {
  Grey f(900, 480, 200);
  readertest::Draw(&f, readertest::QrModules("dark"), 4, 0, 220, 240);
  readertest::Draw(&f, readertest::QrModules("light"), 4, 0, 680, 240, 230, 20);
  for (eCodeReaderEffort effort : {CodeReader_Fast, CodeReader_Thorough}) {
    Read r = ReadAll(f, effort);
    std::sort(r.payloads.begin(), r.payloads.end());
    EXPECT_EQ(r.payloads, (std::vector<std::string>{"dark", "light"})) << "effort " << effort;
  }
}

// One code that several passes read is reported once; a sheet of identical
// labels keeps each label.
TEST(CodeReader, SameCodeOnceEachLabelKept) {
  Grey one(640, 480, 200);
  readertest::Draw(&one, readertest::QrModules("label"), 4, 0, 320, 240);
  EXPECT_EQ(ReadAll(one).payloads.size(), 1u);

  Grey sheet(1000, 700, 200);
  const Grey ean = readertest::Ean13("4006381333931", 50);
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 2; ++col) readertest::Draw(&sheet, ean, 2, 0, 250 + 500 * col, 175 + 350 * row);
  const Read r = ReadAll(sheet);
  EXPECT_EQ(r.payloads, std::vector<std::string>(4, "4006381333931"));
}

// Identical labels in a grid (shelves, pallets, sheets of stickers): each
// label is one result with its own box, whatever the gaps between them.
struct LabelsCase {
  const char* name;
  int cols, rows;
  int gapX, gapY;  // modules of paper between neighbouring labels' bars
  int w, h;  // 0: just large enough
};

void ExpectEachLabelOnce(const std::vector<LabelsCase>& cases) {
  using Case = LabelsCase;
  struct Symbol {
    const char* name;
    Grey code;
    std::string payload;
  };
  const Symbol symbols[] = {
      {"EAN-13", readertest::Ean13("4006381333931", 40), "4006381333931"},
      {"CODE-128", readertest::Code128("SHELF-0042", 40), "SHELF-0042"},
  };
  constexpr double kScale = 2;  // pixels per module; the bars 80 pixels high
  for (const Symbol& sym : symbols) {
    for (const Case& c : cases) {
      const double lw = sym.code.w * kScale, lh = sym.code.h * kScale;
      // A sheet spreads its labels evenly; otherwise the gaps are as given.
      int w = c.w, h = c.h;
      double px = lw + c.gapX * kScale, py = lh + c.gapY * kScale;
      if (w == 0) w = static_cast<int>(c.cols * px - c.gapX * kScale + 120);
      if (h == 0) h = static_cast<int>(c.rows * py - c.gapY * kScale + 120);
      if (c.w) px = (w - 40.0) / c.cols;
      if (c.h) py = (h - 40.0) / c.rows;
      Grey g(w, h, 225);
      std::vector<std::vector<Pt>> truths;
      const int quiet =
          std::min(10, static_cast<int>(std::min((px - lw) / kScale, c.rows > 1 ? (py - lh) / kScale : 99)) / 2);
      const double x0 = (w - (c.cols * px - (px - lw))) / 2 + lw / 2, y0 = (h - (c.rows * py - (py - lh))) / 2 + lh / 2;
      for (int row = 0; row < c.rows; ++row)
        for (int col = 0; col < c.cols; ++col)
          truths.push_back(readertest::Draw(&g, sym.code, kScale, 0, x0 + col * px, y0 + row * py, 0, 255, quiet));
      for (eCodeReaderEffort effort : {CodeReader_Fast, CodeReader_Thorough}) {
        SCOPED_TRACE(std::string(sym.name) + ", " + c.name + (effort == CodeReader_Fast ? ", fast" : ", thorough"));
        const Read r = ReadAll(g, effort);
        EXPECT_EQ(r.payloads.size(), truths.size());
        // Each label: exactly one result whose box lies on it.
        std::vector<int> used(r.payloads.size(), 0);
        for (const std::vector<Pt>& t : truths) {
          const double tx = (t[0].x + t[2].x) / 2, ty = (t[0].y + t[2].y) / 2;
          int hits = 0;
          for (size_t i = 0; i < r.payloads.size(); ++i) {
            const std::vector<CodePoint>& q = r.corners[i];
            const double cx = (q[0].x + q[2].x) / 2.0 + 0.5, cy = (q[0].y + q[2].y) / 2.0 + 0.5;
            if (std::fabs(cx - tx) > lw / 2 || std::fabs(cy - ty) > lh / 2) continue;
            ++hits;
            ++used[i];
            EXPECT_EQ(r.payloads[i], sym.payload);
            ExpectCorners(q, t, 2 * kScale);
          }
          EXPECT_EQ(hits, 1) << "label at (" << tx << ", " << ty << ")";
        }
        for (size_t i = 0; i < used.size(); ++i)
          EXPECT_EQ(used[i], 1) << "result " << i << " at (" << r.corners[i][0].x << ", " << r.corners[i][0].y
                                << ") - (" << r.corners[i][2].x << ", " << r.corners[i][2].y << ")";
      }
    }
  }
}

TEST(CodeReader, IdenticalLabelsEachOnceWithTheirOwnBox) {
  ExpectEachLabelOnce({
      {"pair, gap 20", 2, 1, 20, 0, 0, 0},
      {"pair, gap 50", 2, 1, 50, 0, 0, 0},
      {"pair, gap 130", 2, 1, 130, 0, 0, 0},
      {"pair, gap 160", 2, 1, 160, 0, 0, 0},
      {"stacked, gap 15", 1, 2, 0, 15, 0, 0},
      {"stacked, gap 40", 1, 2, 0, 40, 0, 0},
      {"row of 5, gap 25", 5, 1, 25, 0, 0, 0},
      {"row of 5, gap 200", 5, 1, 200, 0, 0, 0},
      {"sheet of 42", 7, 6, 0, 0, 4000, 1200},
  });
}

#ifndef TAVO_SMALL_TESTS
// At 12 MP `Fast` first reads a halved copy, where 2-pixel modules are thin.
TEST(CodeReader, IdenticalLabelsInA12MpSheet) {
  ExpectEachLabelOnce({{"12 MP sheet of 105", 7, 15, 0, 0, 4000, 3000}});
}
#endif

// Twenty labels turned past what zbar's scan lines cross whole, each its own
// bar region: none is dropped for their number.
TEST(CodeReader, ManyTurnedLabelsEachRead) {
  const Grey ean = readertest::Ean13("4006381333931", 40);
  Grey g = readertest::Scene(2000, 1600, 3);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 5; ++col)
      readertest::Draw(&g, ean, 2, 35 + 7 * ((row * 5 + col) % 3), 400 * (col + 0.5), 400 * (row + 0.5));
  EXPECT_EQ(ReadAll(g, CodeReader_Thorough).payloads, std::vector<std::string>(20, "4006381333931"));
}

// Three-character Code 128 and Code 39 (bin and shelf labels): wherever
// zbar's own scan of the picture reads one, so does the reader, clean, soft
// or noisy, at both efforts.
TEST(CodeReader, ShortCodesThatZbarReads) {
  struct Case {
    const char* name;
    Grey code;
    const char* payload;
    double scale, degrees;
    double blur, noise;
    unsigned seed = 0;  // of the scene and the noise
  };
  const Case cases[] = {
      {"CODE-128 clean", readertest::Code128("Ab9", 30), "Ab9", 3, 0, 0, 0},
      {"CODE-128 noisy", readertest::Code128("x7Q", 30), "x7Q", 3, 0, 0, 12},
      {"CODE-128 soft", readertest::Code128("B12", 30), "B12", 3, 0, 1, 0},
      {"CODE-128 upright", readertest::Code128("K2z", 30), "K2z", 3, 90, 0, 0},
      {"CODE-39 clean", readertest::Code39("A1B", 30), "A1B", 2, 0, 0, 0},
      {"CODE-39 noisy", readertest::Code39("7-X", 30), "7-X", 2, 0, 0, 12},
      // Noise that, in a crop, cuts a small code into few lines or hides its
      // quiet zones: the preview reads it once more thresholded.
      {"CODE-128 small, very noisy", readertest::Code128("mIa", 30), "mIa", 2.5, 0, 0, 18, 2},
      {"CODE-128 small, soft, noisy", readertest::Code128("x7Q", 30), "x7Q", 2.5, 0, 1, 14, 1},
      {"CODE-128 small, noisier", readertest::Code128("Ab9", 30), "Ab9", 2.5, 0, 0, 22, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grey g = readertest::Scene(480, 360, 5 + c.seed);
    readertest::Draw(&g, c.code, c.scale, c.degrees, 240, 180);
    if (c.blur > 0) {
      Grey b = g;
      for (int y = 1; y < g.h - 1; ++y)
        for (int x = 1; x < g.w - 1; ++x) {
          int sum = 0;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) sum += g.at(x + dx, y + dy);
          b.at(x, y) = static_cast<uint8_t>(sum / 9);
        }
      g = b;
    }
    if (c.noise > 0) readertest::AddNoise(&g, c.noise, c.seed ? c.seed : 3);
    const std::vector<std::string> zbar = ZbarAlone(g);
    ASSERT_EQ(zbar.size(), 1u);
    EXPECT_NE(zbar[0].find(c.payload), std::string::npos) << zbar[0];
    for (eCodeReaderEffort effort : {CodeReader_Fast, CodeReader_Thorough, CodeReader_Preview}) {
      const Read r = ReadAll(g, effort);
      EXPECT_EQ(r.payloads, std::vector<std::string>{c.payload}) << "effort " << effort;
    }
  }
}

// Interleaved 2 of 5, Codabar and UPC-E are read by default, each under
// its own rules: what zbar alone reads and the rules refuse stays unread.
TEST(CodeReader, ItfCodabarAndUpcE) {
  struct Case {
    const char* name;
    Grey code;
    const char* symbology;  // null: refused
    const char* payload;  // as zbar alone reads it (upright)
    double degrees;
    bool clutter = false;  // dark blocks seven modules past both ends
  };
  const Case cases[] = {
      {"ITF-14", readertest::Itf("12345678901231", 40), "I2/5", "12345678901231", 0},
      {"ITF turned", readertest::Itf("00012345", 40), "I2/5", "00012345", 33},
      {"ITF of 6 digits", readertest::Itf("907152", 40), "I2/5", "907152", 0},
      {"Codabar", readertest::Codabar("A40156B", 40), "Codabar", "A40156B", 0},
      {"Codabar, library book", readertest::Codabar("C3100012345678D", 40), "Codabar", "C3100012345678D", 180},
      {"UPC-E", readertest::UpcE("01234565", 40), "UPC-E", "01234565", 0},
      {"UPC-E turned", readertest::UpcE("04252614", 40), "UPC-E", "04252614", 200},
      {"ITF-14, wrong check digit", readertest::Itf("12345678901234", 40), nullptr, "12345678901234", 0},
      {"ITF without quiet zones", readertest::Itf("90715238", 40), nullptr, "90715238", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Large enough for a turned code's crop to fit a frame's work bound.
    Grey g = readertest::Scene(1280, 720, 9);
    const double scale = 3;
    const std::vector<readertest::Pt> q = readertest::Draw(&g, c.code, scale, c.degrees, 640, 360);
    if (c.clutter) {
      for (int y = static_cast<int>(q[0].y) - 10; y < static_cast<int>(q[3].y) + 10; ++y)
        for (int k = 0; k < 6; ++k) {
          g.at(static_cast<int>(q[0].x - 7 * scale) - k, y) = 0;
          g.at(static_cast<int>(q[1].x + 7 * scale) + k, y) = 0;
        }
    }
    if (c.symbology == nullptr || c.degrees == 0) {
      const std::vector<std::string> zbar = ZbarAlone(g);
      ASSERT_EQ(zbar.size(), 1u);
      EXPECT_NE(zbar[0].find(c.payload), std::string::npos) << zbar[0];
    }
    for (eCodeReaderEffort effort : {CodeReader_Fast, CodeReader_Thorough, CodeReader_Preview}) {
      const Read r = ReadAll(g, effort);
      if (c.symbology == nullptr) {
        EXPECT_TRUE(r.payloads.empty()) << "effort " << effort << ": " << (r.payloads.empty() ? "" : r.payloads[0]);
        continue;
      }
      EXPECT_EQ(r.payloads.size(), 1u) << "effort " << effort;
      if (r.payloads.size() != 1u) continue;
      EXPECT_EQ(r.symbols[0], c.symbology);
      EXPECT_EQ(r.payloads[0], c.payload);
      ExpectCorners(r.corners[0], q, 2 * scale);
    }
  }
}

// Codes at the picture's edges: bars running off the top or bottom, a quiet
// zone that ends at the left or right edge, a QR code in each corner. Every
// corner reported lies in the picture.
TEST(CodeReader, CornersAtTheEdgesStayInThePicture) {
  const Grey ean = readertest::Ean13("4006381333931", 60);
  const Grey qr = readertest::QrModules("edge");
  struct Case {
    const char* name;
    const Grey* code;
    double scale, degrees, cx, cy;
    int quiet;
  };
  const Case cases[] = {
      {"bars off the top", &ean, 2, 0, 160, 40, 10},
      {"bars off the top, turned", &ean, 2, 4, 160, 40, 10},
      {"bars off the bottom, turned", &ean, 2, -4, 160, 200, 10},
      {"quiet zone to the left edge", &ean, 2, 0, 115, 120, 10},
      {"quiet zone to the right edge", &ean, 2, 0, 205, 120, 10},
      {"bars off the left, turned", &ean, 2, 93, 40, 120, 10},
      {"bars off the right, turned", &ean, 2, 87, 280, 120, 10},
      {"QR top left", &qr, 3, 0, 43.5, 43.5, 4},
      {"QR bottom right, turned", &qr, 3, 10, 280, 200, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grey g(320, 240, 255);
    readertest::Draw(&g, *c.code, c.scale, c.degrees, c.cx, c.cy, 0, 255, c.quiet);
    for (eCodeReaderEffort effort : {CodeReader_Fast, CodeReader_Thorough}) {
      const Read r = ReadAll(g, effort);
      ASSERT_EQ(r.payloads.size(), 1u);
      for (const CodePoint& p : r.corners[0]) {
        EXPECT_TRUE(p.x >= 0 && p.x < g.w && p.y >= 0 && p.y < g.h) << "(" << p.x << ", " << p.y << ")";
      }
    }
  }
}

// Strided planes: the padding never reaches the decoder, and the last row
// may stop at the width.
TEST(CodeReader, StridedPlaneAndShortLastRow) {
  Grey f = readertest::Scene(320, 240, 9);
  const auto truth = readertest::Draw(&f, readertest::QrModules("stride"), 3, 0, 160, 120);
  for (int32_t stride : {320, 321, 384, 1000}) {
    SCOPED_TRACE(stride);
    // Padding holds a second code's rows, which must not be read.
    std::vector<uint8_t> plane(static_cast<size_t>(stride) * 239 + 320, 0);
    for (int y = 0; y < 240; ++y) std::memcpy(&plane[static_cast<size_t>(y) * stride], &f.p[size_t(y) * 320], 320);
    CodeReader r;
    EXPECT_EQ(r.ReadLuma(plane.data(), 320, 240, stride, plane.size() - 1), CodeReader_BadArgument);
    ASSERT_EQ(r.ReadLuma(plane.data(), 320, 240, stride, plane.size()), CodeReader_Ok);
    ASSERT_EQ(r.GetCount(), 1);
    EXPECT_STREQ(r.GetText(0), "stride");
    CodePoint c[4];
    ASSERT_TRUE(r.GetCorners(0, c));
    ExpectCorners(std::vector<CodePoint>(c, c + 4), truth, 3);
  }
}

TEST(CodeReader, RgbaAndGreyBitmapsReadAlike) {
  Grey f(400, 300, 220);
  readertest::Draw(&f, readertest::QrModules("bitmap"), 3, 10, 200, 150);
  Bitmap grey(400, 300, ClrFmt_Gray, f.p.data());
  std::vector<uint8_t> rgba(f.p.size() * 4);
  for (size_t i = 0; i < f.p.size(); ++i) {
    rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = f.p[i];
    rgba[4 * i + 3] = 255;
  }
  Bitmap colour(400, 300, ClrFmt_RGBA, rgba.data());
  CodeReader a, b;
  ASSERT_EQ(a.Read(&grey), CodeReader_Ok);
  ASSERT_EQ(b.Read(&colour), CodeReader_Ok);
  ASSERT_EQ(a.GetCount(), 1);
  ASSERT_EQ(b.GetCount(), 1);
  CodePoint ca[4], cb[4];
  a.GetCorners(0, ca);
  b.GetCorners(0, cb);
  EXPECT_EQ(std::memcmp(ca, cb, sizeof ca), 0);
  EXPECT_STREQ(b.GetText(0), "bitmap");
}

// The payload's own bytes: NULs kept, and no text unless they are UTF-8.
TEST(CodeReader, PayloadBytesAndText) {
  struct Case {
    std::string bytes;
    bool text;
  };
  const Case cases[] = {
      {std::string("a\0b", 3), false}, {"caf\xc3\xa9", true}, {"caf\xe9", false}, {"\xc0\xaf", false},  // overlong
  };
  for (const Case& c : cases) {
    Grey f(400, 400, 220);
    readertest::Draw(&f, readertest::QrModules(c.bytes), 4, 0, 200, 200);
    CodeReader r;
    ASSERT_EQ(r.ReadLuma(f.p.data(), f.w, f.h, f.w, f.p.size()), CodeReader_Ok);
    ASSERT_EQ(r.GetCount(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.GetData(0)), size_t(r.GetDataLength(0))), c.bytes);
    EXPECT_EQ(r.GetText(0) != nullptr, c.text);
  }
}

// No result on code-free pictures, at either effort: smooth scenes, noise,
// stripes and text-like strokes.
TEST(CodeReader, NothingInCodeFreePictures) {
  std::vector<Grey> pictures;
  for (unsigned seed = 1; seed <= 3; ++seed) pictures.push_back(readertest::Scene(640, 480, seed));
  Grey noise(640, 480, 128);
  readertest::AddNoise(&noise, 60, 4);
  pictures.push_back(noise);
  Grey stripes(640, 480, 0);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) stripes.at(x, y) = ((x * 7 + y * 3) / 11 + (x % 13 == 0)) % 2 ? 40 : 220;
  pictures.push_back(stripes);
  Grey strokes(640, 480, 230);
  std::mt19937 rng(8);
  for (int k = 0; k < 4000; ++k) {
    const int x = static_cast<int>(rng() % 630), y = static_cast<int>(rng() % 470),
              len = 2 + static_cast<int>(rng() % 8);
    for (int i = 0; i < len; ++i) strokes.at(x + (k % 2 ? i : 0), y + (k % 2 ? 0 : i)) = 20;
  }
  pictures.push_back(strokes);
  for (size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(i);
    for (eCodeReaderEffort effort : {CodeReader_Fast, CodeReader_Preview, CodeReader_Thorough}) {
      const Read r = ReadAll(pictures[i], effort);
      EXPECT_EQ(r.status, CodeReader_Ok);
      EXPECT_TRUE(r.payloads.empty()) << r.symbols[0] << ":" << r.payloads[0];
    }
  }
}

// One preview reader over a stream: no code, a code appearing, moving and
// leaving, a frame without a code after it, another code, a frame of
// another size. Each frame reads as it would on its own.
TEST(CodeReader, PreviewFollowsAStream) {
  const Grey qr = readertest::QrModules("https://example.com/tavo/preview");
  const Grey ean = readertest::Ean13("4006381333931", 50);
  struct Frame {
    const char* name;
    int w, h;
    const Grey* code;
    double scale, degrees, cx, cy;
    const char* payload;  // null: no code
  };
  const Frame frames[] = {
      {"empty first", 1280, 720, nullptr, 0, 0, 0, 0, nullptr},
      {"qr appears", 1280, 720, &qr, 3, 0, 300, 300, "https://example.com/tavo/preview"},
      {"qr held", 1280, 720, &qr, 3, 0, 300, 300, "https://example.com/tavo/preview"},
      {"qr moved", 1280, 720, &qr, 3, 10, 420, 330, "https://example.com/tavo/preview"},
      {"qr moved far", 1280, 720, &qr, 4, -15, 1000, 450, "https://example.com/tavo/preview"},
      {"qr gone", 1280, 720, nullptr, 0, 0, 0, 0, nullptr},
      {"ean appears", 1280, 720, &ean, 2, 0, 640, 360, "4006381333931"},
      {"ean gone", 1280, 720, nullptr, 0, 0, 0, 0, nullptr},
      {"other size", 640, 480, &qr, 3, 0, 320, 240, "https://example.com/tavo/preview"},
  };
  CodeReader stream;
  stream.SetEffort(CodeReader_Preview);
  EXPECT_EQ(stream.GetEffort(), CodeReader_Preview);
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.name);
    Grey g = readertest::Scene(f.w, f.h, 21);
    std::vector<Pt> truth;
    if (f.code != nullptr) truth = readertest::Draw(&g, *f.code, f.scale, f.degrees, f.cx, f.cy);
    readertest::AddNoise(&g, 3, 22);
    const Read r = ReadAll(stream, g);
    const Read alone = ReadAll(g, CodeReader_Preview);
    ASSERT_EQ(r.status, CodeReader_Ok);
    EXPECT_EQ(r.payloads, alone.payloads);
    if (f.payload == nullptr) {
      EXPECT_TRUE(r.payloads.empty());
      continue;
    }
    ASSERT_EQ(r.payloads.size(), 1u);
    EXPECT_EQ(r.payloads[0], f.payload);
    ExpectCorners(r.corners[0], truth, f.code == &qr ? f.scale * 1.5 : 3);
  }
}

TEST(CodeReader, ArgumentErrors) {
  std::vector<uint8_t> bytes(64 * 64, 255);
  const uint8_t* p = bytes.data();
  struct Case {
    const uint8_t* plane;
    int32_t w, h, stride;
    size_t n;
    int32_t status;
  };
  const Case cases[] = {
      {nullptr, 8, 8, 8, 64, CodeReader_BadArgument},
      {p, 0, 8, 8, 64, CodeReader_BadArgument},
      {p, 8, -1, 8, 64, CodeReader_BadArgument},
      {p, 8, 8, 7, 64, CodeReader_StrideTooSmall},
      {p, 8, 8, -8, 64, CodeReader_StrideTooSmall},
      {p, 8, 8, 8, 63, CodeReader_BadArgument},
      {p, 8, 8, 16, 7 * 16 + 8, CodeReader_Ok},
      {p, 8, 8, 16, 7 * 16 + 7, CodeReader_BadArgument},
      {p, CodeReader_MaxSide + 1, 1, CodeReader_MaxSide + 1, 64, CodeReader_TooLarge},
      {p, 1, CodeReader_MaxSide + 1, 1, 64, CodeReader_TooLarge},
      // Sizes whose byte count overflows 32 bits are refused by the count.
      {p, CodeReader_MaxSide, CodeReader_MaxSide, INT32_MAX, 4096, CodeReader_BadArgument},
      {p, 1, 1, 1, 1, CodeReader_Ok},
  };
  for (const Case& c : cases) {
    CodeReader r;
    EXPECT_EQ(r.ReadLuma(c.plane, c.w, c.h, c.stride, c.n), c.status) << c.w << "x" << c.h << " stride " << c.stride;
    EXPECT_EQ(r.GetCount(), 0);
  }
  CodeReader r;
  EXPECT_EQ(r.Read(nullptr), CodeReader_BadArgument);
  Bitmap empty(0, 0, ClrFmt_Gray);
  EXPECT_EQ(r.Read(&empty), CodeReader_BadArgument);
  // Out-of-range results.
  CodePoint c[4];
  EXPECT_EQ(r.GetSymbology(0), nullptr);
  EXPECT_EQ(r.GetData(-1), nullptr);
  EXPECT_EQ(r.GetDataLength(5), 0);
  EXPECT_EQ(r.GetText(0), nullptr);
  EXPECT_FALSE(r.GetCorners(0, c));
  r.SetEffort(static_cast<eCodeReaderEffort>(7));
  EXPECT_EQ(r.GetEffort(), CodeReader_Fast);
}

}  // namespace
}  // namespace TavoCamImgSDK
