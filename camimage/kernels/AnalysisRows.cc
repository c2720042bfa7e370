// Plain loops for the compiler to vectorise. On x86-64 each also gets AVX-512
// and AVX2 clones picked at load time; elsewhere the baseline build is used as
// is.
#include "kernels/AnalysisRows.h"

#include <algorithm>
#include <cstring>

#include "kernels/KernelClones.h"

namespace TavoCamImgSDK {
namespace kernels {

TAVO_KERNEL uint32_t LaplaceRow(const uint8_t* up, const uint8_t* mid, const uint8_t* down, size_t n) {
  const uint8_t* left = mid - 1;
  const uint8_t* right = mid + 1;
  // The response lies in -1020..1020 and its contribution in 0..1020, so
  // both fit 16-bit lanes (twice the lanes of 32-bit ones): 64 lanes take up
  // to 64 contributions each before they are added up.
  constexpr size_t kLanes = 64;
  constexpr size_t kChunk = kLanes * 64;
  uint32_t s = 0;
  size_t i = 0;
  while (n - i >= kLanes) {
    const size_t end = i + std::min(n - i, kChunk) / kLanes * kLanes;
    uint16_t acc[kLanes] = {};
    for (; i < end; i += kLanes) {
      for (size_t k = 0; k < kLanes; ++k) {
        const size_t x = i + k;
        const int16_t v = static_cast<int16_t>(left[x] + right[x] + up[x] + down[x] - 4 * mid[x]);
        const int16_t c = v < 0 ? static_cast<int16_t>(-v) : (v > 255 ? static_cast<int16_t>(255) : v);
        acc[k] = static_cast<uint16_t>(acc[k] + c);
      }
    }
    for (size_t k = 0; k < kLanes; ++k) s += acc[k];
  }
  for (; i < n; ++i) {
    const int v = left[i] + right[i] + up[i] + down[i] - 4 * mid[i];
    s += static_cast<uint32_t>(v < 0 ? -v : (v > 255 ? 255 : v));
  }
  return s;
}

TAVO_KERNEL uint32_t SobelRow(const uint8_t* a, const uint8_t* b, const uint8_t* c, size_t n) {
  // Column -1 through pointers of their own: unsigned i - 1 would wrap.
  const uint8_t* al = a - 1;
  const uint8_t* bl = b - 1;
  const uint8_t* cl = c - 1;
  uint32_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    const int gx = (a[i + 1] + 2 * b[i + 1] + c[i + 1]) - (al[i] + 2 * bl[i] + cl[i]);
    const int gy = (al[i] + 2 * a[i] + a[i + 1]) - (cl[i] + 2 * c[i] + c[i + 1]);
    const int m = (gx < 0 ? -gx : gx) + (gy < 0 ? -gy : gy);
    count += m > 220 ? 1u : 0u;
  }
  return count;
}

TAVO_KERNEL uint64_t SumBytes(const uint8_t* p, size_t n) {
  // 16-bit lanes take 256 rounds of bytes without wrapping.
  constexpr size_t kLanes = 32;
  constexpr size_t kRounds = 256;
  uint64_t total = 0;
  while (n >= kLanes) {
    const size_t rounds = n / kLanes < kRounds ? n / kLanes : kRounds;
    uint16_t acc[kLanes] = {};
    for (size_t r = 0; r < rounds; ++r, p += kLanes) {
      for (size_t j = 0; j < kLanes; ++j) acc[j] = static_cast<uint16_t>(acc[j] + p[j]);
    }
    for (size_t j = 0; j < kLanes; ++j) total += acc[j];
    n -= rounds * kLanes;
  }
  for (size_t i = 0; i < n; ++i) total += p[i];
  return total;
}

TAVO_KERNEL uint64_t SumLumaRgba(const uint8_t* p, size_t n) {
  // Blocks whose 32-bit sums of lumas (255 at most) cannot wrap.
  constexpr size_t kBlock = size_t{1} << 16;
  uint64_t total = 0;
  while (n > 0) {
    const size_t m = n < kBlock ? n : kBlock;
    uint32_t s = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // One 32-bit word per pixel: R and B sit 16 bits apart, so a single
    // multiply by 28 + 77 << 16 leaves 77 R + 28 B (at most 26775) in the
    // upper half. This shape vectorises far better than four separate bytes.
    for (size_t i = 0; i < m; ++i) {
      uint32_t w;
      std::memcpy(&w, p + 4 * i, 4);
      const uint32_t rb = ((w & 0x00FF00FFu) * (28u + (77u << 16))) >> 16;
      s += (rb + 151u * ((w >> 8) & 255u)) >> 8;
    }
#else
    for (size_t i = 0; i < m; ++i) {
      const uint8_t* q = p + 4 * i;
      s += static_cast<uint16_t>(77 * q[0] + 151 * q[1] + 28 * q[2]) >> 8;
    }
#endif
    total += s;
    p += 4 * m;
    n -= m;
  }
  return total;
}

TAVO_KERNEL void Gain(uint8_t* p, size_t n, uint8_t g, uint8_t round) {
  for (size_t i = 0; i < n; ++i) {
    const unsigned t = static_cast<uint16_t>(p[i] * g + round) >> 7;
    p[i] = static_cast<uint8_t>(t > 255 ? 255 : t);
  }
}

TAVO_KERNEL void GainRgba(uint8_t* p, size_t n, uint8_t g, uint8_t round) {
  // Sixteen bytes (four pixels) at a time with a repeating gain pattern, in
  // which alpha gets a gain of exactly 1; a fixed-width inner loop is what
  // the vectoriser handles well here.
  uint8_t gains[16];
  uint8_t rounds[16];
  for (int j = 0; j < 16; ++j) {
    gains[j] = (j & 3) == 3 ? 128 : g;
    rounds[j] = (j & 3) == 3 ? 0 : round;
  }
  const size_t bytes = n * 4;
  size_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    for (int j = 0; j < 16; ++j) {
      const unsigned t = static_cast<uint16_t>(p[i + j] * gains[j] + rounds[j]) >> 7;
      p[i + j] = static_cast<uint8_t>(t > 255 ? 255 : t);
    }
  }
  for (; i < bytes; ++i) {
    const unsigned t = static_cast<uint16_t>(p[i] * gains[i & 15] + rounds[i & 15]) >> 7;
    p[i] = static_cast<uint8_t>(t > 255 ? 255 : t);
  }
}

TAVO_KERNEL void MapBytes(uint8_t* p, size_t n, const uint8_t table[256]) {
  for (size_t i = 0; i < n; ++i) p[i] = table[p[i]];
}

TAVO_KERNEL void MapRgb(uint8_t* p, size_t n, const uint8_t table[256]) {
  for (size_t i = 0; i < n; ++i, p += 4) {
    p[0] = table[p[0]];
    p[1] = table[p[1]];
    p[2] = table[p[2]];
  }
}

}  // namespace kernels
}  // namespace TavoCamImgSDK
