// The codeword patterns as zint draws them: symbols of random bytes (all
// high, so zint takes byte compaction with 924 and the codewords follow
// from the bytes), their check words and row indicators worked out here,
// each codeword's 17 modules read off zint's rows at its place.
#pragma once

#include <zint.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "reader/common/ReedSolomon.h"

namespace TavoCamImgSDK {
namespace reader {
namespace zintpdf {

struct Symbol {
  int rows = 0, cols = 0;  // PDF417 rows and data columns
  int width = 0;  // modules
  std::vector<uint8_t> dark;  // rows * width, one byte per module
};

struct DeleteSymbol {
  void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

// zint's symbol (ec: EC level or -1 for zint's choice; cols, rows 0 for
// zint's choice). Empty rows when zint refuses.
inline Symbol Make(const std::string& data, int ec = -1, int cols = 0, int rows = 0, int mode = DATA_MODE,
                   zint_structapp* structapp = nullptr, int eci = 0) {
  std::unique_ptr<zint_symbol, DeleteSymbol> s(ZBarcode_Create());
  s->symbology = BARCODE_PDF417;
  s->option_1 = ec;
  s->option_2 = cols;
  s->option_3 = rows;
  s->input_mode = mode;
  s->eci = eci;
  if (structapp != nullptr) s->structapp = *structapp;
  Symbol g;
  if (ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) >=
      ZINT_ERROR)
    return g;
  g.rows = s->rows;
  g.width = s->width;
  g.cols = (s->width - 69) / 17;
  g.dark.resize(static_cast<size_t>(g.rows) * g.width);
  for (int r = 0; r < g.rows; ++r)
    for (int c = 0; c < g.width; ++c)
      g.dark[static_cast<size_t>(r) * g.width + c] = (s->encoded_data[r][c >> 3] >> (c & 7)) & 1;
  return g;
}

// The 17 modules of column j (-1 the left row indicator, cols the right)
// in row r.
inline uint32_t PatternAt(const Symbol& g, int r, int j) {
  uint32_t p = 0;
  const int at = 34 + 17 * j;
  for (int m = 0; m < 17; ++m) p = p << 1 | g.dark[static_cast<size_t>(r) * g.width + at + m];
  return p;
}

// Every codeword of a symbol, row indicators included: [r][j + 1].
inline std::vector<std::vector<int>> Expected(const std::vector<int>& words, int rows, int cols, int ec) {
  std::vector<std::vector<int>> out(static_cast<size_t>(rows), std::vector<int>(static_cast<size_t>(cols + 2)));
  for (int r = 0; r < rows; ++r) {
    const int base = 30 * (r / 3), k = r % 3;
    const int a = (rows - 1) / 3, b = ec * 3 + (rows - 1) % 3, c = cols - 1;
    out[r][0] = base + (k == 0 ? a : k == 1 ? b : c);
    out[r][cols + 1] = base + (k == 0 ? c : k == 1 ? a : b);
    for (int j = 0; j < cols; ++j) out[r][j + 1] = words[static_cast<size_t>(r * cols + j)];
  }
  return out;
}

// pattern -> cluster << 10 | value, from symbols of random high bytes until
// every value of every cluster was met (or a symbol disagreed: *ok false).
inline std::map<uint32_t, int> Collect(bool* ok) {
  std::map<uint32_t, int> table;
  std::map<int, uint32_t> seen;  // cluster << 10 | value -> pattern
  std::mt19937 rng(417);
  *ok = true;
  for (int n = 0; n < 400 && seen.size() < 3 * 929u; ++n) {
    // At most 928 codewords and 90 rows in all.
    const int cols = 10 + n % 21, ec = n % 9;
    const int room = std::min(900, 90 * cols) - (2 << ec) - 2;
    const int groups = 1 + static_cast<int>(rng() % static_cast<unsigned>(room / 5));
    std::string bytes;
    std::vector<int> data = {0, 924};
    for (int g = 0; g < groups; ++g) {
      uint64_t v = 0;
      for (int i = 0; i < 6; ++i) {
        const int b = 0x80 + static_cast<int>(rng() % 128);
        bytes.push_back(static_cast<char>(b));
        v = v << 8 | static_cast<uint64_t>(b);
      }
      int cw[5];
      for (int i = 4; i >= 0; --i) {
        cw[i] = static_cast<int>(v % 900);
        v /= 900;
      }
      data.insert(data.end(), cw, cw + 5);
    }
    const Symbol g = Make(bytes, ec, cols);
    if (g.rows == 0 || g.cols != cols) continue;  // over zint's limits
    const int checks = 2 << ec, total = g.rows * cols;
    if (static_cast<int>(data.size()) > total - checks) {
      *ok = false;
      return table;
    }
    data.resize(static_cast<size_t>(total - checks), 900);
    data[0] = total - checks;
    std::vector<int> words = data;
    const std::vector<int> rs = ReedSolomonChecks(GaloisField::Pdf417(), data, checks);
    words.insert(words.end(), rs.begin(), rs.end());
    const auto expected = Expected(words, g.rows, cols, ec);
    for (int r = 0; r < g.rows; ++r)
      for (int j = -1; j <= cols; ++j) {
        const uint32_t p = PatternAt(g, r, j);
        const int key = (r % 3) << 10 | expected[r][j + 1];
        auto t = table.emplace(p, key);
        auto s = seen.emplace(key, p);
        if (t.first->second != key || s.first->second != p) *ok = false;
      }
    if (!*ok) return table;
  }
  if (seen.size() != 3 * 929u) *ok = false;
  return table;
}

}  // namespace zintpdf
}  // namespace reader
}  // namespace TavoCamImgSDK
