// The reader's own 2D decoders and the GS1 flag through the public reader,
// on symbols that zint makes: names, payloads and corners in reading order at
// every effort.
#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CodeReader.h"
#include "reader_test_util.h"

namespace TavoCamImgSDK {
namespace {

using readertest::Grey;
using readertest::Pt;

// zint's symbol at one pixel per module (0 dark), its rows repeated `row`
// times (1D and stacked codes); an empty picture when zint refuses.
Grey Symbol(int symbology, const std::string& text, int input_mode = DATA_MODE, int row = 1) {
  struct Delete {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
  };
  std::unique_ptr<zint_symbol, Delete> s(ZBarcode_Create());
  s->symbology = symbology;
  s->input_mode = input_mode;
  if (ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())) >=
      ZINT_ERROR)
    return Grey();
  Grey g(s->width, s->rows * row, 255);
  for (int r = 0; r < s->rows * row; ++r)
    for (int c = 0; c < s->width; ++c)
      if ((s->encoded_data[r / row][c >> 3] >> (c & 7)) & 1) g.at(c, r) = 0;
  return g;
}

struct Got {
  std::string symbology, payload;
  bool gs1 = false;
  CodePoint corners[4];
};

std::vector<Got> ReadAll(const Grey& g, eCodeReaderEffort effort) {
  CodeReader r;
  r.SetEffort(effort);
  EXPECT_EQ(r.ReadLuma(g.p.data(), g.w, g.h, g.w, g.p.size()), CodeReader_Ok);
  std::vector<Got> out;
  for (int i = 0; i < r.GetCount(); ++i) {
    Got got;
    got.symbology = r.GetSymbology(i);
    got.payload.assign(reinterpret_cast<const char*>(r.GetData(i)), static_cast<size_t>(r.GetDataLength(i)));
    got.gs1 = r.IsGs1(i);
    r.GetCorners(i, got.corners);
    out.push_back(got);
  }
  return out;
}

struct Case {
  const char* name;
  int symbology;
  std::string text;  // as zint takes it
  int input_mode;
  const char* reported;  // the name read
  std::string payload;  // the bytes read
  bool gs1;
  double module;  // pixels
};

// Each symbol upright and turned, in every effort (PDF417: the still ones);
// its corners within a module and a half of where it was drawn, in its own
// reading order.
TEST(CodeReaderFormats, ReadWithNameCornersAndGs1) {
  const Case cases[] = {
      {"Data Matrix", BARCODE_DATAMATRIX, "Tavo 1.3 Data Matrix", DATA_MODE, "DataMatrix", "Tavo 1.3 Data Matrix",
       false, 4},
      {"Data Matrix, bytes", BARCODE_DATAMATRIX, std::string("\x00\x01\xfe\xff z", 6), DATA_MODE, "DataMatrix",
       std::string("\x00\x01\xfe\xff z", 6), false, 5},
      {"GS1 Data Matrix", BARCODE_DATAMATRIX, "[01]09501101530003[17]140704[10]AB-123", GS1_MODE, "DataMatrix",
       "010950110153000317140704"
       "10AB-123",
       true, 4},
      {"Aztec", BARCODE_AZTEC, "M1DOE/JOHN            EABC123 LHRJFKBA 0117 123Y012A0045 100", DATA_MODE, "Aztec",
       "M1DOE/JOHN            EABC123 LHRJFKBA 0117 123Y012A0045 100", false, 4},
      {"Aztec, bytes", BARCODE_AZTEC, std::string("\x00\xff\x10 tickets", 10), DATA_MODE, "Aztec",
       std::string("\x00\xff\x10 tickets", 10), false, 5},
      {"PDF417", BARCODE_PDF417, "M1DOE/JOHN            EABC123 LHRJFKBA 0117 123Y012A0045 100", DATA_MODE, "PDF417",
       "M1DOE/JOHN            EABC123 LHRJFKBA 0117 123Y012A0045 100", false, 3},
      {"PDF417, numbers and bytes", BARCODE_PDF417, std::string("0123456789012345678901\x00\xe9", 24), DATA_MODE,
       "PDF417", std::string("0123456789012345678901\x00\xe9", 24), false, 3},
      {"GS1 Data Matrix, separator", BARCODE_DATAMATRIX, "[10]AB-123[17]140704", GS1_MODE, "DataMatrix",
       "10AB-123\x1d"
       "17140704",
       true, 4},
  };
  for (const Case& c : cases) {
    const Grey code = Symbol(c.symbology, c.text, c.input_mode, c.symbology == BARCODE_PDF417 ? 3 : 1);
    ASSERT_GT(code.w, 0) << c.name;
    for (double degrees : {0.0, 90.0, 180.0, 270.0, 25.0}) {
      Grey g = readertest::Scene(800, 600, 7);
      const std::vector<Pt> q = readertest::Draw(&g, code, c.module, degrees, 400, 300, 20, 235, 4);
      for (eCodeReaderEffort effort : {CodeReader_Fast, CodeReader_Thorough, CodeReader_Preview}) {
        // The preview reads no stacked blocks yet.
        if (effort == CodeReader_Preview && c.symbology == BARCODE_PDF417) continue;
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(degrees) + " degrees, effort " +
                     std::to_string(effort));
        const std::vector<Got> got = ReadAll(g, effort);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].symbology, c.reported);
        EXPECT_EQ(got[0].payload, c.payload);
        EXPECT_EQ(got[0].gs1, c.gs1);
        for (int k = 0; k < 4; ++k)
          EXPECT_LE(readertest::Distance(q[k], got[0].corners[k].x + 0.5, got[0].corners[k].y + 0.5), 1.5 * c.module)
              << "corner " << k;
      }
    }
  }
}

// Light modules on a dark ground (marks etched into metal): the still
// efforts read it at once, the preview, which reads one way a frame, by its
// second frame, and then in every frame.
TEST(CodeReaderFormats, LightOnDarkDataMatrix) {
  const Grey code = Symbol(BARCODE_DATAMATRIX, "SN 4471-AX-09");
  ASSERT_GT(code.w, 0);
  Grey g = readertest::Scene(640, 480, 11);
  readertest::Draw(&g, code, 5, 12, 320, 240, 225, 40, 3);
  for (eCodeReaderEffort effort : {CodeReader_Fast, CodeReader_Thorough}) {
    const std::vector<Got> got = ReadAll(g, effort);
    ASSERT_EQ(got.size(), 1u) << "effort " << effort;
    EXPECT_EQ(got[0].payload, "SN 4471-AX-09");
  }
  CodeReader r;
  r.SetEffort(CodeReader_Preview);
  int read = 0;
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_EQ(r.ReadLuma(g.p.data(), g.w, g.h, g.w, g.p.size()), CodeReader_Ok);
    read += r.GetCount();
  }
  EXPECT_EQ(read, 1);
  // Once read, a code held in view keeps its way and reads every frame.
  ASSERT_EQ(r.ReadLuma(g.p.data(), g.w, g.h, g.w, g.p.size()), CodeReader_Ok);
  EXPECT_EQ(r.GetCount(), 1);
}

// In dim light (a code of 30 grey levels on a dark scene) a symbol's cells
// stay below the busy texture the census's blocks are made of: the still
// efforts read it from the cells busy at a quarter of that.
TEST(CodeReaderFormats, DimDataMatrixAndAztec) {
  const struct {
    int symbology;
    const char* reported;
  } cases[] = {{BARCODE_DATAMATRIX, "DataMatrix"}, {BARCODE_AZTEC, "Aztec"}};
  for (const auto& c : cases) {
    const Grey code = Symbol(c.symbology, "LOT 20270105 dim shelf");
    ASSERT_GT(code.w, 0);
    Grey g = readertest::Scene(800, 600, 5);
    for (uint8_t& v : g.p) v = static_cast<uint8_t>(v / 6);
    readertest::Draw(&g, code, 5, 15, 400, 300, 8, 38, 4);
    readertest::AddNoise(&g, 1.5, 2);
    for (eCodeReaderEffort effort : {CodeReader_Fast, CodeReader_Thorough}) {
      SCOPED_TRACE(std::string(c.reported) + ", effort " + std::to_string(effort));
      const std::vector<Got> got = ReadAll(g, effort);
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].symbology, c.reported);
      EXPECT_EQ(got[0].payload, "LOT 20270105 dim shelf");
    }
  }
}

// Under a spotlight one grey level does not split a symbol's modules: the
// still efforts read its block again thresholded against each pixel's
// neighbourhood.
TEST(CodeReaderFormats, DataMatrixUnderASpotlight) {
  const Grey code = Symbol(BARCODE_DATAMATRIX, "SPOT 7731-QX lot 0105");
  ASSERT_GT(code.w, 0);
  Grey g = readertest::Scene(800, 600, 9);
  readertest::Draw(&g, code, 5, 10, 400, 300, 90, 160, 4);
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x)
      g.at(x, y) =
          static_cast<uint8_t>(std::min(255.0, g.at(x, y) * std::max(0.05, 1.5 - std::hypot(x - 330, y - 250) / 150)));
  for (eCodeReaderEffort effort : {CodeReader_Fast, CodeReader_Thorough}) {
    const std::vector<Got> got = ReadAll(g, effort);
    ASSERT_EQ(got.size(), 1u) << "effort " << effort;
    EXPECT_EQ(got[0].payload, "SPOT 7731-QX lot 0105");
  }
}

// A PDF417 on busy texture (seeds, gravel) closes no block: its rows of
// codewords read as bar regions, which the still efforts join and read.
TEST(CodeReaderFormats, Pdf417OnBusyTexture) {
  const std::string text = "SHIP TO: 14 Quay Road, BOX 7 of 12";
  const Grey code = Symbol(BARCODE_PDF417, text, DATA_MODE, 3);
  ASSERT_GT(code.w, 0);
  Grey g(900, 500, 0);
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x) g.at(x, y) = ((x / 5 + 3 * (y / 5)) * 2654435761u >> 13) % 3 ? 200 : 60;
  readertest::Draw(&g, code, 3, 0, 450, 250, 20, 235, 3);
  for (eCodeReaderEffort effort : {CodeReader_Fast, CodeReader_Thorough}) {
    const std::vector<Got> got = ReadAll(g, effort);
    ASSERT_EQ(got.size(), 1u) << "effort " << effort;
    EXPECT_EQ(got[0].symbology, "PDF417");
    EXPECT_EQ(got[0].payload, text);
  }
}

// zbar's GS1 Code 128: the flag, the leading FNC1 left out, the later one a
// separator.
TEST(CodeReaderFormats, Gs1Code128) {
  const Grey code = Symbol(BARCODE_GS1_128, "[01]12345678901231[10]AB12[21]X", GS1_MODE, 40);
  ASSERT_GT(code.w, 0);
  Grey g = readertest::Scene(900, 300, 3);
  readertest::Draw(&g, code, 2, 0, 450, 150);
  for (eCodeReaderEffort effort : {CodeReader_Fast, CodeReader_Thorough, CodeReader_Preview}) {
    const std::vector<Got> got = ReadAll(g, effort);
    ASSERT_EQ(got.size(), 1u) << "effort " << effort;
    EXPECT_EQ(got[0].symbology, "CODE-128");
    EXPECT_EQ(got[0].payload,
              "011234567890123110AB12\x1d"
              "21X");
    EXPECT_TRUE(got[0].gs1);
  }
  const Grey plain = Symbol(BARCODE_CODE128, "AB12-X", DATA_MODE, 40);
  Grey h = readertest::Scene(600, 300, 3);
  readertest::Draw(&h, plain, 2, 0, 300, 150);
  const std::vector<Got> got = ReadAll(h, CodeReader_Thorough);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0].gs1);
}

}  // namespace
}  // namespace TavoCamImgSDK
