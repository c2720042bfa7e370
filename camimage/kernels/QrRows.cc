// Plain loops for the compiler to vectorise. On x86-64 each also gets AVX-512
// and AVX2 clones picked at load time; on ARM the cross filter carries NEON
// intrinsics beside the plain loop, which stays the reference.
#include "kernels/QrRows.h"

#include <cstring>

#include "kernels/KernelClones.h"
#include "kernels/NeonCursor.h"

namespace TavoCamImgSDK {
namespace kernels {

namespace {

constexpr size_t kCrossBlock = 64;  // pixels per block: one AVX-512 vector of bytes

inline uint16_t LoadPair(const uint8_t* p) {
  uint16_t w;
  std::memcpy(&w, p, 2);
  return w;
}

// out[x] for x in [0, 64) of the block, two pixels per 16-bit word: the even
// pixel's five bytes summed in one word and the odd pixel's in another, with
// masks and shifts only, so no lane shuffles are needed. The word order
// within a pair does not matter: the same split is applied on the way back.
// x / 5 == (x * 13108) >> 16 for every x below 3276 (sums are at most 1275).
inline __attribute__((always_inline)) void CrossFilterBlock(const uint8_t* __restrict up, const uint8_t* __restrict mid,
                                                            const uint8_t* __restrict down, uint8_t* __restrict out) {
  for (size_t i = 0; i < kCrossBlock / 2; ++i) {
    const uint16_t u = LoadPair(up + 2 * i);
    const uint16_t d = LoadPair(down + 2 * i);
    const uint16_t m = LoadPair(mid + 2 * i);
    const uint16_t l = LoadPair(mid + 2 * i - 1);
    const uint16_t r = LoadPair(mid + 2 * i + 1);
    const uint16_t pair = static_cast<uint16_t>((m & 255) + (m >> 8));
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Low byte: pixel 2i (left neighbour in l's low byte); high byte: pixel
    // 2i + 1 (right neighbour in r's high byte).
    const uint16_t lo = static_cast<uint16_t>((u & 255) + (d & 255) + pair + (l & 255));
    const uint16_t hi = static_cast<uint16_t>((u >> 8) + (d >> 8) + pair + (r >> 8));
#else
    const uint16_t lo = static_cast<uint16_t>((u & 255) + (d & 255) + pair + (r & 255));
    const uint16_t hi = static_cast<uint16_t>((u >> 8) + (d >> 8) + pair + (l >> 8));
#endif
    const uint16_t qlo = static_cast<uint16_t>((uint32_t{lo} * 13108u) >> 16);
    const uint16_t qhi = static_cast<uint16_t>((uint32_t{hi} * 13108u) >> 16);
    const uint16_t w = static_cast<uint16_t>(qlo | (qhi << 8));
    std::memcpy(out + 2 * i, &w, 2);
  }
}

#if TAVO_HAVE_NEON
// Sum of the five bytes of 8 pixels, divided by 5 as (2 x 6554 s) >> 16
// (vqdmulh), which is (s * 13108) >> 16 and never saturates here.
inline __attribute__((always_inline)) int16x8_t CrossHalf(uint8x8_t u, uint8x8_t d, uint8x8_t l, uint8x8_t m,
                                                          uint8x8_t r) {
  const uint16x8_t s = vaddw_u8(vaddw_u8(vaddw_u8(vaddl_u8(u, d), l), m), r);
  return vqdmulhq_s16(vreinterpretq_s16_u16(s), vdupq_n_s16(6554));
}

// 16 outputs; the quotients' low bytes, in order.
inline __attribute__((always_inline)) uint8x16_t Cross16(uint8x16_t u, uint8x16_t d, uint8x16_t l, uint8x16_t m,
                                                         uint8x16_t r) {
  const int16x8_t lo = CrossHalf(vget_low_u8(u), vget_low_u8(d), vget_low_u8(l), vget_low_u8(m), vget_low_u8(r));
#if defined(__aarch64__)
  // The upper halves in place (uaddl2, uaddw2): no moves out of them.
  const uint16x8_t s = vaddw_high_u8(vaddw_high_u8(vaddw_high_u8(vaddl_high_u8(u, d), l), m), r);
  const int16x8_t hi = vqdmulhq_s16(vreinterpretq_s16_u16(s), vdupq_n_s16(6554));
#else
  const int16x8_t hi = CrossHalf(vget_high_u8(u), vget_high_u8(d), vget_high_u8(l), vget_high_u8(m), vget_high_u8(r));
#endif
  return vuzpq_u8(vreinterpretq_u8_s16(lo), vreinterpretq_u8_s16(hi)).val[0];
}
#endif

}  // namespace

TAVO_KERNEL
void CrossFilterRow(const uint8_t* __restrict up, const uint8_t* __restrict mid, const uint8_t* __restrict down,
                    uint8_t* __restrict out, size_t n) {
#if TAVO_HAVE_NEON
  if (n >= 16) {
    // Blocks of 16, the last one moved back to end at n (same bytes again).
    Cursor<const uint8_t> u{up}, d{down}, l{mid - 1}, m{mid}, r{mid + 1};
    Cursor<uint8_t> o{out};
    for (size_t i = 0; i + 16 <= n; i += 16) o.Put(Cross16(u.Next(), d.Next(), l.Next(), m.Next(), r.Next()));
    if (n % 16) {
      const size_t x = n - 16;
      vst1q_u8(out + x, Cross16(vld1q_u8(up + x), vld1q_u8(down + x), vld1q_u8(mid + x - 1), vld1q_u8(mid + x),
                                vld1q_u8(mid + x + 1)));
    }
    return;
  }
#endif
  if (n >= kCrossBlock) {
    // Whole blocks, the last one moved back to end at n: it redoes a few
    // pixels from the same sources, which gives the same bytes.
    size_t x = 0;
    for (; x + kCrossBlock <= n; x += kCrossBlock) CrossFilterBlock(up + x, mid + x, down + x, out + x);
    if (x < n) {
      x = n - kCrossBlock;
      CrossFilterBlock(up + x, mid + x, down + x, out + x);
    }
    return;
  }
  // Column -1 through a pointer of its own: unsigned x - 1 would wrap.
  const uint8_t* left = mid - 1;
  const uint8_t* right = mid + 1;
  // 16-bit sums (at most 1275) let the division by 5 vectorise as a multiply.
  for (size_t x = 0; x < n; ++x) {
    const uint16_t sum = static_cast<uint16_t>(up[x] + down[x] + left[x] + mid[x] + right[x]);
    out[x] = static_cast<uint8_t>(sum / 5);
  }
}

TAVO_KERNEL
void CrossFilterRowKeep(const uint8_t* __restrict up, const uint8_t* __restrict mid, const uint8_t* __restrict down,
                        uint8_t* __restrict out, uint8_t* __restrict keep, size_t n) {
#if TAVO_HAVE_NEON && defined(__aarch64__)
  if (n >= 32) {
    // 32 a step: A64 loads and stores two registers in one instruction that
    // also steps its pointer (ld1 {v0.16b, v1.16b}, [x0], #32). The last 32
    // are moved back to end at n, as the 16-byte blocks below are.
    const uint8_t *u = up, *l = mid - 1, *m = mid, *r = mid + 1, *d = down;
    uint8_t *o = out, *k = keep;
    auto step = [&] {
      const uint8x16x2_t below = vld1q_u8_x2(d), above = vld1q_u8_x2(u);
      const uint8x16x2_t left = vld1q_u8_x2(l), centre = vld1q_u8_x2(m), right = vld1q_u8_x2(r);
      vst1q_u8_x2(k, below);
      uint8x16x2_t res;
      res.val[0] = Cross16(above.val[0], below.val[0], left.val[0], centre.val[0], right.val[0]);
      res.val[1] = Cross16(above.val[1], below.val[1], left.val[1], centre.val[1], right.val[1]);
      vst1q_u8_x2(o, res);
    };
    for (size_t steps = n / 32; steps > 0; --steps) {
      step();
      u += 32, l += 32, m += 32, r += 32, d += 32, o += 32, k += 32;
    }
    if (n % 32) {
      const size_t x = n - 32;
      u = up + x, l = mid + x - 1, m = mid + x, r = mid + x + 1, d = down + x, o = out + x, k = keep + x;
      step();
    }
    return;
  }
#endif
#if TAVO_HAVE_NEON
  if (n >= 16) {
    Cursor<const uint8_t> u{up}, d{down}, l{mid - 1}, m{mid}, r{mid + 1};
    Cursor<uint8_t> o{out}, k{keep};
    for (size_t i = 0; i + 16 <= n; i += 16) {
      const uint8x16_t below = d.Next();
      k.Put(below);
      o.Put(Cross16(u.Next(), below, l.Next(), m.Next(), r.Next()));
    }
    if (n % 16) {
      const size_t x = n - 16;
      const uint8x16_t below = vld1q_u8(down + x);
      vst1q_u8(keep + x, below);
      vst1q_u8(out + x,
               Cross16(vld1q_u8(up + x), below, vld1q_u8(mid + x - 1), vld1q_u8(mid + x), vld1q_u8(mid + x + 1)));
    }
    return;
  }
#endif
  CrossFilterRow(up, mid, down, out, n);
  std::memcpy(keep, down, n);
}

TAVO_KERNEL
void BinariseRow(uint8_t* p, size_t n, int mean) {
  // A byte threshold lets the comparison run on whole vectors of bytes; a
  // mean outside 1..255 puts every byte on one side.
  if (mean <= 0 || mean > 255) {
    std::memset(p, mean <= 0 ? 255 : 0, n);
    return;
  }
  const uint8_t t = static_cast<uint8_t>(mean);
  for (size_t i = 0; i < n; ++i) p[i] = p[i] >= t ? 255 : 0;
}

}  // namespace kernels
}  // namespace TavoCamImgSDK
