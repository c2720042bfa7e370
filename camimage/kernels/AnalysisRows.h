// Row kernels of the analysis classes: sharpness, edge points, brightness.
// Internal: not installed, hidden like everything not marked TAVO_API.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TavoCamImgSDK {
namespace kernels {

// Longest span handed to a row kernel at once, so that its 32-bit sum cannot
// wrap (1020 per pixel at most).
constexpr size_t kMaxSpan = size_t{1} << 20;

// Sum over mid[0..n) of the 4-neighbour Laplacian contribution: -v for a
// negative response v, min(v, 255) otherwise. up and down are the rows above
// and below; mid[-1] and mid[n] are read. n <= kMaxSpan.
uint32_t LaplaceRow(const uint8_t* up, const uint8_t* mid, const uint8_t* down, size_t n);

// Pixels of b[0..n) whose Sobel magnitude |Gx| + |Gy| exceeds 220; a and c are
// the rows above and below; columns -1 and n of all three are read.
// n <= kMaxSpan.
uint32_t SobelRow(const uint8_t* a, const uint8_t* b, const uint8_t* c, size_t n);

// SobelRow summed over `rows` rows of n pixels, the first starting at `first`
// and each `stride` bytes after the one before; the one-pixel ring around them
// is read. Walks strips of columns down the rows where that saves work.
uint64_t SobelArea(const uint8_t* first, size_t stride, size_t n, size_t rows);

// Sum of n bytes.
uint64_t SumBytes(const uint8_t* p, size_t n);

// Sum over n RGBA pixels of (77 R + 151 G + 28 B) >> 8.
uint64_t SumLumaRgba(const uint8_t* p, size_t n);

// Every byte (Gain) or every R, G and B of n RGBA pixels (GainRgba, alpha
// kept) becomes
// min((v * g + round) >> 7, 255), with g and round small enough for 16 bits.
void Gain(uint8_t* p, size_t n, uint8_t g, uint8_t round);
void GainRgba(uint8_t* p, size_t n, uint8_t g, uint8_t round);

// The same for gains of 2 and more: every byte (GainWide) or every R, G and B
// of n RGBA pixels (GainRgbaWide, alpha kept) becomes min((v * g) >> 7, 255).
void GainWide(uint8_t* p, size_t n, uint16_t g);
void GainRgbaWide(uint8_t* p, size_t n, uint16_t g);

// Every one of n bytes (MapBytes) or the R, G and B of n RGBA pixels (MapRgb)
// through a 256-entry table.
void MapBytes(uint8_t* p, size_t n, const uint8_t table[256]);
void MapRgb(uint8_t* p, size_t n, const uint8_t table[256]);

}  // namespace kernels
}  // namespace TavoCamImgSDK
