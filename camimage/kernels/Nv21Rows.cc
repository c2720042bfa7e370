// Plain loops for the compiler to vectorise. On x86-64 each also gets AVX-512
// and AVX2 clones picked at load time; on ARM the RGBA to NV21 kernels carry
// NEON intrinsics beside the plain loops, which stay the reference.
#include "kernels/Nv21Rows.h"

#include <cstring>

#include "kernels/KernelClones.h"

#if TAVO_HAVE_NEON
#include <arm_neon.h>
#endif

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

#if TAVO_HAVE_NEON
// Luma of 16 pixels: (306 R + 601 G + 117 B) >> 10 = (T + E) >> 8 with
// T = 76 R + 150 G + 29 B and E = floor((2 R + G + B) / 4), which two
// halving adds give exactly (floor((R + floor((G + B) / 2)) / 2)); T + E is
// at most 65280.
inline __attribute__((always_inline)) uint8x16_t Luma16(uint8x16_t r, uint8x16_t g, uint8x16_t b) {
  const uint8x16_t e = vhaddq_u8(r, vhaddq_u8(g, b));
  uint16x8_t lo = vmull_u8(vget_low_u8(r), vdup_n_u8(76));
  lo = vmlal_u8(lo, vget_low_u8(g), vdup_n_u8(150));
  lo = vmlal_u8(lo, vget_low_u8(b), vdup_n_u8(29));
  lo = vaddw_u8(lo, vget_low_u8(e));
#if defined(__aarch64__)
  // The upper halves in place (umull2, umlal2): no moves out of them.
  uint16x8_t hi = vmull_high_u8(r, vdupq_n_u8(76));
  hi = vmlal_high_u8(hi, g, vdupq_n_u8(150));
  hi = vmlal_high_u8(hi, b, vdupq_n_u8(29));
  hi = vaddw_high_u8(hi, e);
#else
  uint16x8_t hi = vmull_u8(vget_high_u8(r), vdup_n_u8(76));
  hi = vmlal_u8(hi, vget_high_u8(g), vdup_n_u8(150));
  hi = vmlal_u8(hi, vget_high_u8(b), vdup_n_u8(29));
  hi = vaddw_u8(hi, vget_high_u8(e));
#endif
  // The high bytes of the 16 sums, in order.
  return vuzpq_u8(vreinterpretq_u8_u16(lo), vreinterpretq_u8_u16(hi)).val[1];
}

// One chroma of 8 pixels as the 16-bit split of the big-endian helpers above:
// (4 P - Q) >> 10 = (P - ceil(Q / 4)) >> 8 with P = 128 p - kq q - ks s + 32768
// and ceil(Q / 4) given as c. Returned less 32768 (mod 2^16), before the
// shift: the 32768 only flips the top bit of the result byte, which the
// caller does for U and V at once.
inline __attribute__((always_inline)) uint16x8_t ChromaLess32768(uint8x8_t p, uint8x8_t q, uint8x8_t s, uint8_t kq,
                                                                 uint8_t ks, uint8x8_t c) {
  uint16x8_t t = vshll_n_u8(p, 7);
  t = vmlsl_u8(t, q, vdup_n_u8(kq));
  t = vmlsl_u8(t, s, vdup_n_u8(ks));
  return vsubw_u8(t, c);
}

// Lumas of 16 pixels of each row and the 8 chroma pairs of their blocks. U
// reads top's even pixels and V bottom's odd ones: the low and the high bytes
// of each colour seen as 16-bit lanes.
inline __attribute__((always_inline)) void Nv21Block16(const uint8_t* top, const uint8_t* bottom, uint8_t* y_top,
                                                       uint8_t* y_bottom, uint8_t* vu) {
  // U: 4 (128 B - 84 G - 43 R + 32768) - (3 G + R), ceil((R + 3 G) / 4) from two
  // rounding halving adds; V: 4 (128 R - 107 G - 20 B + 32768) - (G + 3 B).
  const uint8x16x4_t t = vld4q_u8(top);
  vst1q_u8(y_top, Luma16(t.val[0], t.val[1], t.val[2]));
  const uint8x8_t tr = vmovn_u16(vreinterpretq_u16_u8(t.val[0]));
  const uint8x8_t tg = vmovn_u16(vreinterpretq_u16_u8(t.val[1]));
  const uint8x8_t tb = vmovn_u16(vreinterpretq_u16_u8(t.val[2]));
  const uint16x8_t u = ChromaLess32768(tb, tg, tr, 84, 43, vrhadd_u8(vrhadd_u8(tr, tg), tg));
  const uint8x16x4_t b = vld4q_u8(bottom);
  vst1q_u8(y_bottom, Luma16(b.val[0], b.val[1], b.val[2]));
  const uint8x8_t br = vshrn_n_u16(vreinterpretq_u16_u8(b.val[0]), 8);
  const uint8x8_t bg = vshrn_n_u16(vreinterpretq_u16_u8(b.val[1]), 8);
  const uint8x8_t bb = vshrn_n_u16(vreinterpretq_u16_u8(b.val[2]), 8);
  const uint16x8_t v = ChromaLess32768(br, bg, bb, 107, 20, vrhadd_u8(vrhadd_u8(bg, bb), bb));
  // Pair i as one 16-bit lane: V (v's high byte) low, U (u's high byte) high.
  const uint16x8_t pairs = veorq_u16(vsriq_n_u16(u, v, 8), vdupq_n_u16(0x8080));
  vst1q_u8(vu, vreinterpretq_u8_u16(pairs));
}
#endif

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
  size_t x = 0;
#if TAVO_HAVE_NEON
  for (; x + 16 <= n; x += 16) {
    const uint8x16x4_t p = vld4q_u8(rgba + 4 * x);
    vst1q_u8(y + x, Luma16(p.val[0], p.val[1], p.val[2]));
  }
#endif
  for (; x < n; ++x) {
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

void RgbaToNv21Rows(const uint8_t* top, const uint8_t* bottom, uint8_t* y_top, uint8_t* y_bottom, uint8_t* vu,
                    size_t n) {
#if TAVO_HAVE_NEON
  if (n >= 16) {
    // Blocks of 16 pixels at even starts, the last one moved back to end at
    // n (or n - 1 for an odd n): it redoes a few pixels, giving the same bytes.
    const size_t last = (n - 16) & ~size_t{1};
    const uint8_t* t = top;
    const uint8_t* b = bottom;
    uint8_t* yt = y_top;
    uint8_t* yb = y_bottom;
    uint8_t* c = vu;
    for (; t < top + 4 * last; t += 64, b += 64, yt += 16, yb += 16, c += 16) Nv21Block16(t, b, yt, yb, c);
    Nv21Block16(top + 4 * last, bottom + 4 * last, y_top + last, y_bottom + last, vu + last);
    if (n & 1) {
      RgbaToYRow(top + 4 * (n - 1), y_top + n - 1, 1);
      RgbaToYRow(bottom + 4 * (n - 1), y_bottom + n - 1, 1);
    }
    return;
  }
#endif
  RgbaToYRow(top, y_top, n);
  RgbaToYRow(bottom, y_bottom, n);
  RgbaToVuRow(top, bottom, vu, n / 2);
}

TAVO_KERNEL void Nv21ToRgbaRow(const uint8_t* y, const uint8_t* vu, uint8_t* rgba, size_t n) {
  SemiPlanarToRgba<1, 0>(y, vu, rgba, n);
}

TAVO_KERNEL void Nv12ToRgbaRow(const uint8_t* y, const uint8_t* uv, uint8_t* rgba, size_t n) {
  SemiPlanarToRgba<0, 1>(y, uv, rgba, n);
}

}  // namespace kernels
}  // namespace TavoCamImgSDK
