// Writes the Aztec fuzz target's seed corpus from zint's symbols: module
// grids of several sizes, their data bits, and a few small rendered crops.
//   camimage_aztec_seeds DIR
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "reader/aztec/Codewords.h"

using namespace TavoCamImgSDK::reader;

namespace {

struct Grid {
  int size = 0;
  std::vector<uint8_t> dark;
};

Grid Make(const std::string& text, int size, int symbology = BARCODE_AZTEC) {
  zint_symbol* s = ZBarcode_Create();
  s->symbology = symbology;
  s->option_2 = size;
  Grid g;
  if (ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size())) <
          ZINT_ERROR &&
      s->rows == s->width) {
    g.size = s->rows;
    for (int r = 0; r < g.size; ++r)
      for (int c = 0; c < g.size; ++c) g.dark.push_back((s->encoded_data[r][c >> 3] >> (c & 7)) & 1);
  }
  ZBarcode_Delete(s);
  return g;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// The grid at `scale` pixels a module turned by `degrees`, with a quiet
// zone, on a side x side crop (pixel centres sampled).
std::vector<uint8_t> Crop(const Grid& g, int side, double scale, double degrees) {
  const double a = degrees * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
  std::vector<uint8_t> out{static_cast<uint8_t>(side - 11), static_cast<uint8_t>(side - 11)};
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double dx = x + 0.5 - side / 2.0, dy = y + 0.5 - side / 2.0;
      const double u = (c * dx + s * dy) / scale + g.size / 2.0, v = (-s * dx + c * dy) / scale + g.size / 2.0;
      const bool dark = u >= 0 && v >= 0 && u < g.size && v < g.size &&
                        g.dark[static_cast<size_t>(static_cast<int>(v)) * g.size + static_cast<int>(u)];
      out.push_back(dark ? 40 : 210);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  const struct {
    int number;  // the target's size number: 0 a rune, 1-4 compact, 5-36 full range
    const char* text;
  } grids[] = {{0, "200"},
               {1, "A1"},
               {2, "lower Mixed!"},
               {3, "12345 67890, 3.14"},
               {4, "\x01\x80\xff binary"},
               {5, "FULL"},
               {6, "Full range, six"},
               {8, "[]{}<>=?;:"},
               {12, "reference lines cross these layers"}};
  for (const auto& k : grids) {
    const Grid g = Make(k.text, k.number, k.number == 0 ? BARCODE_AZRUNE : BARCODE_AZTEC);
    if (g.size == 0) return 1;
    std::vector<uint8_t> bytes{static_cast<uint8_t>(k.number)};
    for (size_t i = 0; i < g.dark.size(); i += 8) {
      uint8_t b = 0;
      for (size_t j = 0; j < 8; ++j) b = static_cast<uint8_t>(b << 1 | (i + j < g.dark.size() ? g.dark[i + j] : 0));
      bytes.push_back(b);
    }
    ok = ok && Write(dir + "/grid-" + std::to_string(k.number), bytes);
    AztecMode mode;
    BitStream bits;
    int corrected = 0;
    if (k.number == 0 || !AztecGridMode(g.dark, g.size, &mode) || !AztecDataBits(g.dark, mode, &bits, &corrected))
      continue;
    std::vector<uint8_t> data{0x80};
    uint32_t b = 0;
    while (bits.Left() >= 8 && bits.Read(8, &b)) data.push_back(static_cast<uint8_t>(b));
    // The last byte's spare bits as the last codeword's padding.
    const int left = static_cast<int>(bits.Left());
    if (left > 0 && bits.Read(left, &b)) data.push_back(static_cast<uint8_t>(b << (8 - left) | (0xffu >> left)));
    ok = ok && Write(dir + "/bits-" + std::to_string(k.number), data);
  }
  const struct {
    int number;
    double scale, degrees;
  } crops[] = {{1, 3, 0}, {2, 3, 30}, {0, 4, 200}, {5, 3, 100}};
  for (const auto& k : crops) {
    const Grid g = Make(k.number == 0 ? "99" : "Crop", k.number, k.number == 0 ? BARCODE_AZRUNE : BARCODE_AZTEC);
    if (g.size == 0) return 1;
    const int side = std::min(138, static_cast<int>((g.size + 6) * k.scale * 1.45));  // the target takes 138 at most
    std::vector<uint8_t> bytes{0x40};
    for (uint8_t v : Crop(g, side, k.scale, k.degrees)) bytes.push_back(v);
    ok = ok &&
         Write(dir + "/crop-" + std::to_string(k.number) + "-" + std::to_string(static_cast<int>(k.degrees)), bytes);
  }
  return ok ? 0 : 1;
}
