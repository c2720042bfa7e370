// Plain loops for the compiler to vectorise. On x86-64 each also gets AVX-512
// and AVX2 clones picked at load time; elsewhere (ARM) the baseline is
// already NEON.
#include "kernels/Nv21Rows.h"

#include <cstring>

#include "kernels/KernelClones.h"

namespace TavoCamImgSDK {
namespace kernels {

namespace {

// The kernels below work in 16-bit lanes (twice the lanes of 32-bit ones)
// where they can, with results identical, for every input byte, to the
// 10-bit formulas in Nv21Rows.h (for bytes 0-255 the chroma sums stay within
// 512 .. 255 x 1024 + 512, so the cap at 255 for sums above 261120 never
// changes a value). Each is split as 4k + e (or 8k + e) so that every
// intermediate fits 16 bits and floor(floor(x) / 2^n) = floor(x / 2^n) puts
// the pieces back together.

#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
// Y: 306 = 4*76 + 2, 601 = 4*150 + 1, 117 = 4*29 + 1; 76R + 150G + 29B <= 65025.
inline uint16_t LumaOf(uint16_t r, uint16_t g, uint16_t b) {
  const uint16_t t = static_cast<uint16_t>(76 * r + 150 * g + 29 * b);
  const uint16_t e = static_cast<uint16_t>(2 * r + g + b);
  return static_cast<uint16_t>(static_cast<uint16_t>(t + (e >> 2)) >> 8);
}
// u = 4 (128B - 84G - 43R + 32768) - (3G + R); the bracket lies in 383..65408.
inline uint16_t UOf(uint16_t r, uint16_t g, uint16_t b) {
  const uint16_t p = static_cast<uint16_t>(128 * b - 84 * g - 43 * r + 32768);
  const uint16_t q = static_cast<uint16_t>((3 * g + r + 3) >> 2);
  return static_cast<uint16_t>(static_cast<uint16_t>(p - q) >> 8);
}
// v = 4 (128R - 107G - 20B + 32768) - (G + 3B).
inline uint16_t VOf(uint16_t r, uint16_t g, uint16_t b) {
  const uint16_t p = static_cast<uint16_t>(128 * r - 107 * g - 20 * b + 32768);
  const uint16_t q = static_cast<uint16_t>((g + 3 * b + 3) >> 2);
  return static_cast<uint16_t>(static_cast<uint16_t>(p - q) >> 8);
}
#else
// Little-endian rows: one 32-bit word per pixel (R in the low byte) and the
// formulas in 32-bit lanes; loading whole pixels vectorises far better than
// picking R, G and B out of every fourth byte. Both chroma sums stay within
// 512 .. 261632, so unsigned lanes hold them.
inline uint32_t PixelWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}
#endif

inline uint8_t Saturate(int16_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Bytes R, G, B, 255 as one 32-bit store: the compiler vectorises whole-word
// stores, not four interleaved byte stores.
inline uint32_t PackOpaque(uint8_t r, uint8_t g, uint8_t b) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return uint32_t{r} << 24 | uint32_t{g} << 16 | uint32_t{b} << 8 | 0xFFu;
#else
  return r | uint32_t{g} << 8 | uint32_t{b} << 16 | 0xFF000000u;
#endif
}

// (1024 Y + c) >> 10 = Y + (c >> 10), so the chroma terms are worked out once
// per pair:
//   1436 v >> 10 = v + (103 v >> 8)
//   (-731 v - 352 u) >> 10 = (-92 v - 44 u + (5 v >> 3)) >> 7
//   1815 u >> 10 = 2 u + (-233 u >> 10)
struct ChromaTerms {
  int16_t dr, dg, db;
};

inline __attribute__((always_inline)) ChromaTerms TermsOf(uint8_t u8, uint8_t v8) {
  const int16_t u = static_cast<int16_t>(u8 - 128);
  const int16_t v = static_cast<int16_t>(v8 - 128);
  return {static_cast<int16_t>(v + (static_cast<int16_t>(103 * v) >> 8)),
          static_cast<int16_t>(static_cast<int16_t>(-92 * v - 44 * u + (static_cast<int16_t>(5 * v) >> 3)) >> 7),
          static_cast<int16_t>(2 * u + (static_cast<int16_t>(-233 * u) >> 10))};
}

inline __attribute__((always_inline)) uint32_t PixelOf(int16_t l, const ChromaTerms& c) {
  return PackOpaque(Saturate(static_cast<int16_t>(l + c.dr)), Saturate(static_cast<int16_t>(l + c.dg)),
                    Saturate(static_cast<int16_t>(l + c.db)));
}

// Both chroma orders from one body, inlined into each kernel (and each of
// its CPU copies); U at byte kU and V at byte kV of each pair.
template <int kU, int kV>
inline __attribute__((always_inline)) void SemiPlanarToRgba(const uint8_t* y, const uint8_t* chroma, uint8_t* rgba,
                                                            size_t n) {
  const size_t pairs = n / 2;
  for (size_t i = 0; i < pairs; ++i) {
    const ChromaTerms c = TermsOf(chroma[2 * i + kU], chroma[2 * i + kV]);
    const uint32_t p0 = PixelOf(y[2 * i], c);
    const uint32_t p1 = PixelOf(y[2 * i + 1], c);
    std::memcpy(rgba + 8 * i, &p0, 4);
    std::memcpy(rgba + 8 * i + 4, &p1, 4);
  }
  if (n & 1) {
    const uint32_t p = PixelOf(y[n - 1], TermsOf(chroma[2 * pairs + kU], chroma[2 * pairs + kV]));
    std::memcpy(rgba + 4 * (n - 1), &p, 4);
  }
}

}  // namespace

#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
TAVO_KERNEL void RgbaToYRow(const uint8_t* rgba, uint8_t* y, size_t n) {
  for (size_t x = 0; x < n; ++x) {
    const uint8_t* p = rgba + 4 * x;
    y[x] = static_cast<uint8_t>(LumaOf(p[0], p[1], p[2]));
  }
}

TAVO_KERNEL void RgbaToVuRow(const uint8_t* top, const uint8_t* bottom, uint8_t* vu, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* t = top + 8 * i;
    const uint8_t* b = bottom + 8 * i + 4;
    vu[2 * i] = static_cast<uint8_t>(VOf(b[0], b[1], b[2]));
    vu[2 * i + 1] = static_cast<uint8_t>(UOf(t[0], t[1], t[2]));
  }
}
#else
TAVO_KERNEL void RgbaToYRow(const uint8_t* rgba, uint8_t* y, size_t n) {
  for (size_t x = 0; x < n; ++x) {
    const uint32_t w = PixelWord(rgba + 4 * x);
    y[x] = static_cast<uint8_t>(((w & 255) * 306 + ((w >> 8) & 255) * 601 + ((w >> 16) & 255) * 117) >> 10);
  }
}

TAVO_KERNEL void RgbaToVuRow(const uint8_t* top, const uint8_t* bottom, uint8_t* vu, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t t = PixelWord(top + 8 * i);
    const uint32_t b = PixelWord(bottom + 8 * i + 4);
    const uint32_t v = (512 * (b & 255) - 429 * ((b >> 8) & 255) - 83 * ((b >> 16) & 255) + 131072) >> 10;
    const uint32_t u = (512 * ((t >> 16) & 255) - 339 * ((t >> 8) & 255) - 173 * (t & 255) + 131072) >> 10;
    const uint16_t pair = static_cast<uint16_t>(v | (u << 8));  // bytes V, U
    std::memcpy(vu + 2 * i, &pair, 2);
  }
}
#endif

TAVO_KERNEL void Nv21ToRgbaRow(const uint8_t* y, const uint8_t* vu, uint8_t* rgba, size_t n) {
  SemiPlanarToRgba<1, 0>(y, vu, rgba, n);
}

TAVO_KERNEL void Nv12ToRgbaRow(const uint8_t* y, const uint8_t* uv, uint8_t* rgba, size_t n) {
  SemiPlanarToRgba<0, 1>(y, uv, rgba, n);
}

}  // namespace kernels
}  // namespace TavoCamImgSDK
