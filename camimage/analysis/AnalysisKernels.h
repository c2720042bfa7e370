// Pixel kernels and grid arithmetic shared by the blur and motion detectors.
// Internal: not installed, hidden like everything not marked TAVO_API.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "Bitmap.h"

namespace TavoCamImgSDK {
namespace analysis {

// Cells of a column x row grid; 0 for a count that is not positive or a
// product beyond int.
inline int GridCells(int column, int row) {
  if (column <= 0 || row <= 0) return 0;
  const int64_t n = int64_t{column} * row;
  return n > INT_MAX ? 0 : static_cast<int>(n);
}

// The pixel bytes when they cover at least width x height bytes (one grey
// plane), or null when there is nothing to read (zero area,
// storage lost in a failed Scale, a size beyond int).
inline const uint8_t* FirstPlaneBytes(const Bitmap* b) {
  if (b->GetSize() <= 0 || b->GetSize() < b->GetWidth() * int64_t{b->GetHeight()}) return nullptr;
  return b->GetDataAddrReadOnly();
}

// Longest span handed to a row kernel at once, so that its 32-bit sum cannot
// wrap (1020 per pixel at most).
constexpr size_t kMaxSpan = size_t{1} << 20;

// Sum over mid[0..n) of the 4-neighbour Laplacian contribution: -v for a
// negative response v, min(v, 255) otherwise. up and down are the rows
// above and below; mid[-1] and mid[n] are read.
inline uint32_t LaplaceRow(const uint8_t* up, const uint8_t* mid, const uint8_t* down, size_t n) {
  uint32_t s = 0;
  for (size_t i = 0; i < n; ++i) {
    const int v = mid[i - 1] + mid[i + 1] + up[i] + down[i] - 4 * mid[i];
    s += static_cast<uint32_t>(v < 0 ? -v : (v > 255 ? 255 : v));
  }
  return s;
}

// Pixels of b[0..n) whose Sobel magnitude |Gx| + |Gy| exceeds 220; a and c
// are the rows above and below, columns -1 and n are read.
inline uint32_t SobelRow(const uint8_t* a, const uint8_t* b, const uint8_t* c, size_t n) {
  uint32_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    const int gx = (a[i + 1] + 2 * b[i + 1] + c[i + 1]) - (a[i - 1] + 2 * b[i - 1] + c[i - 1]);
    const int gy = (a[i - 1] + 2 * a[i] + a[i + 1]) - (c[i - 1] + 2 * c[i] + c[i + 1]);
    const int m = (gx < 0 ? -gx : gx) + (gy < 0 ? -gy : gy);
    count += m > 220 ? 1u : 0u;
  }
  return count;
}

// Plain byte sum, in blocks whose 32-bit partial sums cannot wrap.
inline uint64_t SumBytes(const uint8_t* p, size_t n) {
  uint64_t total = 0;
  while (n > 0) {
    const size_t m = n < (size_t{1} << 16) ? n : (size_t{1} << 16);
    uint32_t s = 0;
    for (size_t i = 0; i < m; ++i) s += p[i];
    total += s;
    p += m;
    n -= m;
  }
  return total;
}

}  // namespace analysis
}  // namespace TavoCamImgSDK
