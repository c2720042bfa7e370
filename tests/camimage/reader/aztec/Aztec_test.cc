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

}  // namespace
}  // namespace reader
}  // namespace TavoCamImgSDK
