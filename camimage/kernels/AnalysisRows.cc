// Plain loops for the compiler to vectorise. On x86-64 each also gets AVX-512
// and AVX2 clones picked at load time; on ARM most carry NEON intrinsics
// beside the plain loop, which stays the reference.
#include "kernels/AnalysisRows.h"

#include <algorithm>
#include <cstring>

#include "kernels/KernelClones.h"
#include "kernels/NeonCursor.h"

namespace TavoCamImgSDK {
namespace kernels {

#if TAVO_HAVE_NEON
namespace {

// 16-bit lane masks for the last block of a row, moved back to end at n:
// loaded from kTailMask + 16 - done, they clear the first `done` lanes,
// which the block before has counted already.
alignas(16) const uint16_t kTailMask[32] = {0,      0,      0,      0,      0,      0,      0,      0,
                                            0,      0,      0,      0,      0,      0,      0,      0,
                                            0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                            0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

struct Lanes16 {
  uint16x8_t lo, hi;
};

inline __attribute__((always_inline)) Lanes16 Masked(Lanes16 v, size_t done) {
  return {vandq_u16(v.lo, vld1q_u16(kTailMask + 16 - done)), vandq_u16(v.hi, vld1q_u16(kTailMask + 24 - done))};
}

inline uint32_t Total(uint32x4_t acc) {
#if defined(__aarch64__)
  return vaddvq_u32(acc);
#else
  const uint32x2_t s = vadd_u32(vget_low_u32(acc), vget_high_u32(acc));
  return vget_lane_u32(vpadd_u32(s, s), 0);
#endif
}

// Laplacian contribution of one 8-pixel half: v = sum - 4 mid in 16 bits,
// then max(min(v, 255), -v), which is -v below 0 and min(v, 255) otherwise.
inline __attribute__((always_inline)) uint16x8_t LaplaceHalf(uint8x8_t l, uint8x8_t r, uint8x8_t u, uint8x8_t d,
                                                             uint8x8_t m) {
  const uint16x8_t s = vaddw_u8(vaddw_u8(vaddl_u8(l, r), u), d);
  const int16x8_t v = vreinterpretq_s16_u16(vmlsl_u8(s, m, vdup_n_u8(4)));
  return vreinterpretq_u16_s16(vmaxq_s16(vminq_s16(v, vdupq_n_s16(255)), vnegq_s16(v)));
}

inline __attribute__((always_inline)) Lanes16 Laplace16(uint8x16_t l, uint8x16_t r, uint8x16_t u, uint8x16_t d,
                                                        uint8x16_t m) {
#if defined(__aarch64__)
  // The upper halves in place (uaddl2, umlsl2): no moves out of them.
  const uint16x8_t s = vaddw_high_u8(vaddw_high_u8(vaddl_high_u8(l, r), u), d);
  const int16x8_t v = vreinterpretq_s16_u16(vmlsl_high_u8(s, m, vdupq_n_u8(4)));
  return {LaplaceHalf(vget_low_u8(l), vget_low_u8(r), vget_low_u8(u), vget_low_u8(d), vget_low_u8(m)),
          vreinterpretq_u16_s16(vmaxq_s16(vminq_s16(v, vdupq_n_s16(255)), vnegq_s16(v)))};
#endif
  return {LaplaceHalf(vget_low_u8(l), vget_low_u8(r), vget_low_u8(u), vget_low_u8(d), vget_low_u8(m)),
          LaplaceHalf(vget_high_u8(l), vget_high_u8(r), vget_high_u8(u), vget_high_u8(d), vget_high_u8(m))};
}

inline __attribute__((always_inline)) Lanes16 Laplace16(const uint8_t* up, const uint8_t* mid, const uint8_t* down) {
  return Laplace16(vld1q_u8(mid - 1), vld1q_u8(mid + 1), vld1q_u8(up), vld1q_u8(down), vld1q_u8(mid));
}

// 1 + 2 + 1 smoothing of three rows or columns, in 16 bits.
inline __attribute__((always_inline)) uint16x8_t Smooth(uint8x8_t a, uint8x8_t b, uint8x8_t c) {
  return vmlal_u8(vaddl_u8(a, c), b, vdup_n_u8(2));
}

// |Gx| + |Gy| > 220 of one 8-pixel half, as all-ones lanes.
inline __attribute__((always_inline)) uint16x8_t SobelHalf(uint8x8_t al, uint8x8_t a0, uint8x8_t a1, uint8x8_t bl,
                                                           uint8x8_t b1, uint8x8_t cl, uint8x8_t c0, uint8x8_t c1) {
  const uint16x8_t m =
      vabaq_u16(vabdq_u16(Smooth(al, a0, a1), Smooth(cl, c0, c1)), Smooth(a1, b1, c1), Smooth(al, bl, cl));
  return vcgtq_u16(m, vdupq_n_u16(220));
}

#if defined(__aarch64__)
inline __attribute__((always_inline)) uint16x8_t SmoothHigh(uint8x16_t a, uint8x16_t b, uint8x16_t c) {
  return vmlal_high_u8(vaddl_high_u8(a, c), b, vdupq_n_u8(2));
}
#endif

inline __attribute__((always_inline)) Lanes16 Sobel16(uint8x16_t al, uint8x16_t a0, uint8x16_t a1, uint8x16_t bl,
                                                      uint8x16_t b1, uint8x16_t cl, uint8x16_t c0, uint8x16_t c1) {
#if defined(__aarch64__)
  const uint16x8_t m = vabaq_u16(vabdq_u16(SmoothHigh(al, a0, a1), SmoothHigh(cl, c0, c1)), SmoothHigh(a1, b1, c1),
                                 SmoothHigh(al, bl, cl));
  return {SobelHalf(vget_low_u8(al), vget_low_u8(a0), vget_low_u8(a1), vget_low_u8(bl), vget_low_u8(b1),
                    vget_low_u8(cl), vget_low_u8(c0), vget_low_u8(c1)),
          vcgtq_u16(m, vdupq_n_u16(220))};
#endif
  return {SobelHalf(vget_low_u8(al), vget_low_u8(a0), vget_low_u8(a1), vget_low_u8(bl), vget_low_u8(b1),
                    vget_low_u8(cl), vget_low_u8(c0), vget_low_u8(c1)),
          SobelHalf(vget_high_u8(al), vget_high_u8(a0), vget_high_u8(a1), vget_high_u8(bl), vget_high_u8(b1),
                    vget_high_u8(cl), vget_high_u8(c0), vget_high_u8(c1))};
}

inline __attribute__((always_inline)) Lanes16 Sobel16(const uint8_t* a, const uint8_t* b, const uint8_t* c) {
  return Sobel16(vld1q_u8(a - 1), vld1q_u8(a), vld1q_u8(a + 1), vld1q_u8(b - 1), vld1q_u8(b + 1), vld1q_u8(c - 1),
                 vld1q_u8(c), vld1q_u8(c + 1));
}

// min((v g + round) >> 7, 255) of 8 bytes; v g + round fits 16 bits.
template <bool kRound>
inline __attribute__((always_inline)) uint8x8_t Gain8(uint8x8_t v, uint8x8_t g, uint16x8_t round) {
  uint16x8_t t = vmull_u8(v, g);
  if (kRound) t = vaddq_u16(t, round);
  return vqshrn_n_u16(t, 7);
}

// f (on 8 bytes) on every byte of p[0, n) in place, n >= 16; the last 16 are
// moved back to end at n and read before the blocks overlapping them are
// written, so every byte is mapped once. Functions of 8 bytes and two
// 8-byte stores let the compiler narrow straight into the stored registers.
template <typename F>
inline __attribute__((always_inline)) void BytesInPlace(uint8_t* p, size_t n, F f) {
  uint8_t* last = p + n - 16;
  const uint8x16_t tail = vld1q_u8(last);
  for (uint8_t* q = p; q < last; q += 16) {
    const uint8x16_t v = vld1q_u8(q);
    vst1_u8(q, f(vget_low_u8(v)));
    vst1_u8(q + 8, f(vget_high_u8(v)));
  }
  vst1_u8(last, f(vget_low_u8(tail)));
  vst1_u8(last + 8, f(vget_high_u8(tail)));
}

// f on the R, G and B of every pixel of p[0, n) in place (alpha kept), n >= 16,
// 16 pixels a step as two 8-pixel structures, the last 16 as in BytesInPlace.
template <typename F>
inline __attribute__((always_inline)) void RgbInPlace(uint8_t* p, size_t n, F f) {
  uint8_t* last = p + 4 * (n - 16);
  uint8x8x4_t ta = vld4_u8(last), tb = vld4_u8(last + 32);
  for (uint8_t* q = p; q < last; q += 64) {
    uint8x8x4_t a = vld4_u8(q), b = vld4_u8(q + 32);
    a.val[0] = f(a.val[0]);
    a.val[1] = f(a.val[1]);
    a.val[2] = f(a.val[2]);
    b.val[0] = f(b.val[0]);
    b.val[1] = f(b.val[1]);
    b.val[2] = f(b.val[2]);
    vst4_u8(q, a);
    vst4_u8(q + 32, b);
  }
  ta.val[0] = f(ta.val[0]);
  ta.val[1] = f(ta.val[1]);
  ta.val[2] = f(ta.val[2]);
  tb.val[0] = f(tb.val[0]);
  tb.val[1] = f(tb.val[1]);
  tb.val[2] = f(tb.val[2]);
  vst4_u8(last, ta);
  vst4_u8(last + 32, tb);
}

#if defined(__aarch64__)
// A64 has twice the vector registers and narrows into the upper half of a
// register (uqshrn2), so its functions take 16 bytes: f (on 16 bytes) on
// every byte of p[0, n), n >= 16, the last 16 as in BytesInPlace.
template <typename F>
inline __attribute__((always_inline)) void BytesInPlace16(uint8_t* p, size_t n, F f) {
  uint8_t* last = p + n - 16;
  const uint8x16_t tail = vld1q_u8(last);
  for (uint8_t* q = p; q < last; q += 16) vst1q_u8(q, f(vld1q_u8(q)));
  vst1q_u8(last, f(tail));
}

// f (on 16 bytes) on the R, G and B of 16 pixels a step, one ld4/st4 each.
template <typename F>
inline __attribute__((always_inline)) void RgbInPlace16(uint8_t* p, size_t n, F f) {
  uint8_t* last = p + 4 * (n - 16);
  uint8x16x4_t tail = vld4q_u8(last);
  for (uint8_t* q = p; q < last; q += 64) {
    uint8x16x4_t a = vld4q_u8(q);
    a.val[0] = f(a.val[0]);
    a.val[1] = f(a.val[1]);
    a.val[2] = f(a.val[2]);
    vst4q_u8(q, a);
  }
  tail.val[0] = f(tail.val[0]);
  tail.val[1] = f(tail.val[1]);
  tail.val[2] = f(tail.val[2]);
  vst4q_u8(last, tail);
}

// Gain8 on 16 bytes: the rounding constant is the multiply-add's start, and
// min(t >> 7, 255) is the high byte of t << 1 saturated (t < 65536), picked
// from both halves by one uzp2: a narrowing pair (uqshrn, uqshrn2) ties its
// registers and costs the compiler a copy per vector around ld4/st4.
template <bool kRound>
inline __attribute__((always_inline)) uint8x16_t Gain16(uint8x16_t v, uint8x16_t g, uint16x8_t round) {
  const uint16x8_t lo =
      kRound ? vmlal_u8(round, vget_low_u8(v), vget_low_u8(g)) : vmull_u8(vget_low_u8(v), vget_low_u8(g));
  const uint16x8_t hi = kRound ? vmlal_high_u8(round, v, g) : vmull_high_u8(v, g);
  return vuzp2q_u8(vreinterpretq_u8_u16(vqshlq_n_u16(lo, 1)), vreinterpretq_u8_u16(vqshlq_n_u16(hi, 1)));
}
#endif

}  // namespace
#endif

TAVO_KERNEL uint32_t LaplaceRow(const uint8_t* up, const uint8_t* mid, const uint8_t* down, size_t n) {
#if TAVO_HAVE_NEON && defined(__aarch64__)
  if (n >= 16) {
    // 32 pixels a step, each row's 32 bytes in one load that also steps its
    // pointer (ld1 {v0.16b, v1.16b}, [x0], #32); then a block of 16 and the
    // masked tail as below. 32-bit lanes: at most 4 x 1020 per lane and step.
    uint32x4_t acc_lo = vdupq_n_u32(0), acc_hi = vdupq_n_u32(0);
    const uint8_t *u = up, *l = mid - 1, *m = mid, *r = mid + 1, *d = down;
    for (size_t steps = n / 32; steps > 0; --steps) {
      const uint8x16x2_t vl = vld1q_u8_x2(l), vr = vld1q_u8_x2(r), vu = vld1q_u8_x2(u), vd = vld1q_u8_x2(d),
                         vm = vld1q_u8_x2(m);
      const Lanes16 c0 = Laplace16(vl.val[0], vr.val[0], vu.val[0], vd.val[0], vm.val[0]);
      const Lanes16 c1 = Laplace16(vl.val[1], vr.val[1], vu.val[1], vd.val[1], vm.val[1]);
      acc_lo = vpadalq_u16(acc_lo, vaddq_u16(c0.lo, c1.lo));
      acc_hi = vpadalq_u16(acc_hi, vaddq_u16(c0.hi, c1.hi));
      u += 32, l += 32, m += 32, r += 32, d += 32;
    }
    size_t i = n / 32 * 32;
    if (i + 16 <= n) {
      const Lanes16 c = Laplace16(up + i, mid + i, down + i);
      acc_lo = vpadalq_u16(acc_lo, c.lo);
      acc_hi = vpadalq_u16(acc_hi, c.hi);
      i += 16;
    }
    if (i < n) {
      const size_t x = n - 16;
      const Lanes16 c = Masked(Laplace16(up + x, mid + x, down + x), i - x);
      acc_lo = vpadalq_u16(acc_lo, c.lo);
      acc_hi = vpadalq_u16(acc_hi, c.hi);
    }
    return Total(vaddq_u32(acc_lo, acc_hi));
  }
#elif TAVO_HAVE_NEON
  if (n >= 16) {
    // 32-bit lanes: at most 2 x 1020 per lane and block, over n / 16 blocks.
    uint32x4_t acc_lo = vdupq_n_u32(0), acc_hi = vdupq_n_u32(0);
    Cursor<const uint8_t> l{mid - 1}, r{mid + 1}, u{up}, d{down}, m{mid};
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
      const Lanes16 c = Laplace16(l.Next(), r.Next(), u.Next(), d.Next(), m.Next());
      acc_lo = vpadalq_u16(acc_lo, c.lo);
      acc_hi = vpadalq_u16(acc_hi, c.hi);
    }
    if (i < n) {
      const size_t x = n - 16;
      const Lanes16 c = Masked(Laplace16(up + x, mid + x, down + x), i - x);
      acc_lo = vpadalq_u16(acc_lo, c.lo);
      acc_hi = vpadalq_u16(acc_hi, c.hi);
    }
    return Total(vaddq_u32(acc_lo, acc_hi));
  }
#endif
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
#if TAVO_HAVE_NEON
  if (n >= 16) {
    // Counts in 16-bit lanes (one per block at most), added up every 4096
    // blocks; a passing lane is all ones, so subtracting it counts one.
    uint32x4_t total = vdupq_n_u32(0);
    size_t i = 0;
    while (i + 16 <= n) {
      uint16x8_t acc = vdupq_n_u16(0);
      const size_t end = i + std::min((n - i) / 16, size_t{4096}) * 16;
      Cursor<const uint8_t> al{a + i - 1}, a0{a + i}, a1{a + i + 1}, bl{b + i - 1}, b1{b + i + 1}, cl{c + i - 1},
          c0{c + i}, c1{c + i + 1};
      for (; i < end; i += 16) {
        const Lanes16 hit =
            Sobel16(al.Next(), a0.Next(), a1.Next(), bl.Next(), b1.Next(), cl.Next(), c0.Next(), c1.Next());
        acc = vsubq_u16(vsubq_u16(acc, hit.lo), hit.hi);
      }
      total = vpadalq_u16(total, acc);
    }
    if (i < n) {
      const size_t x = n - 16;
      const Lanes16 hit = Masked(Sobel16(a + x, b + x, c + x), i - x);
      total = vpadalq_u16(total, vsubq_u16(vsubq_u16(vdupq_n_u16(0), hit.lo), hit.hi));
    }
    return Total(total);
  }
#endif
  uint32_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    const int gx = (a[i + 1] + 2 * b[i + 1] + c[i + 1]) - (al[i] + 2 * bl[i] + cl[i]);
    const int gy = (al[i] + 2 * a[i] + a[i + 1]) - (cl[i] + 2 * c[i] + c[i + 1]);
    const int m = (gx < 0 ? -gx : gx) + (gy < 0 ? -gy : gy);
    count += m > 220 ? 1u : 0u;
  }
  return count;
}

#if TAVO_HAVE_NEON
namespace {

// SobelArea over one strip of 16 columns: every row one step down. Lane
// counts stay in 16 bits for up to 65535 rows; the first `done` lanes, which
// the strip before has counted, are left out.
uint64_t SobelStrip(const uint8_t* p, size_t stride, size_t rows, size_t done) {
#if defined(__aarch64__)
  // Two rows a step: the four rows they read load 12 vectors, not 16, and
  // A64 reaches each from one stepped pointer with a register offset.
  uint32x4_t total = vdupq_n_u32(0);
  const uint8_t* a = p - stride;
  for (size_t r = 0; r < rows;) {
    const size_t end = r + std::min(rows - r, size_t{65535});
    Lanes16 count = {vdupq_n_u16(0), vdupq_n_u16(0)};
    for (; r + 2 <= end; r += 2, a += 2 * stride) {
      const uint8_t* b = a + stride;
      const uint8_t* c = b + stride;
      const uint8_t* d = c + stride;
      const uint8x16_t al = vld1q_u8(a - 1), a0 = vld1q_u8(a), a1 = vld1q_u8(a + 1);
      const uint8x16_t bl = vld1q_u8(b - 1), b0 = vld1q_u8(b), b1 = vld1q_u8(b + 1);
      const uint8x16_t cl = vld1q_u8(c - 1), c0 = vld1q_u8(c), c1 = vld1q_u8(c + 1);
      const uint8x16_t dl = vld1q_u8(d - 1), d0 = vld1q_u8(d), d1 = vld1q_u8(d + 1);
      const Lanes16 first = Sobel16(al, a0, a1, bl, b1, cl, c0, c1);
      const Lanes16 second = Sobel16(bl, b0, b1, cl, c1, dl, d0, d1);
      count.lo = vsubq_u16(vsubq_u16(count.lo, first.lo), second.lo);
      count.hi = vsubq_u16(vsubq_u16(count.hi, first.hi), second.hi);
    }
    if (r < end) {
      const Lanes16 hit = Sobel16(a, a + stride, a + 2 * stride);
      count.lo = vsubq_u16(count.lo, hit.lo);
      count.hi = vsubq_u16(count.hi, hit.hi);
      ++r;
      a += stride;
    }
    if (done) count = Masked(count, done);
    total = vpadalq_u16(vpadalq_u16(total, count.lo), count.hi);
  }
  return Total(total);
#else
  Cursor<const uint8_t, true> al{p - stride - 1, stride}, a0{p - stride, stride}, a1{p - stride + 1, stride},
      bl{p - 1, stride}, b1{p + 1, stride}, cl{p + stride - 1, stride}, c0{p + stride, stride},
      c1{p + stride + 1, stride};
  uint32x4_t total = vdupq_n_u32(0);
  for (size_t r = 0; r < rows;) {
    const size_t end = r + std::min(rows - r, size_t{65535});
    Lanes16 count = {vdupq_n_u16(0), vdupq_n_u16(0)};
    for (; r < end; ++r) {
      const Lanes16 hit =
          Sobel16(al.Next(), a0.Next(), a1.Next(), bl.Next(), b1.Next(), cl.Next(), c0.Next(), c1.Next());
      count.lo = vsubq_u16(count.lo, hit.lo);
      count.hi = vsubq_u16(count.hi, hit.hi);
    }
    if (done) count = Masked(count, done);
    total = vpadalq_u16(vpadalq_u16(total, count.lo), count.hi);
  }
  return Total(total);
#endif
}

}  // namespace
#endif

TAVO_KERNEL uint64_t SobelArea(const uint8_t* first, size_t stride, size_t n, size_t rows) {
  uint64_t sum = 0;
#if TAVO_HAVE_NEON
  if (n >= 16) {
    // Down strips of 16 columns: no call, tail or sum per row. The last strip
    // is moved back to end at n.
    for (size_t x = 0; x < n; x += 16) {
      const size_t at = std::min(x, n - 16);
      sum += SobelStrip(first + at, stride, rows, x - at);
    }
    return sum;
  }
#endif
  for (size_t r = 0; r < rows; ++r) {
    const uint8_t* mid = first + r * stride;
    for (size_t x = 0; x < n;) {
      const size_t m = std::min(n - x, kMaxSpan);
      sum += SobelRow(mid - stride + x, mid + x, mid + stride + x, m);
      x += m;
    }
  }
  return sum;
}

TAVO_KERNEL uint64_t SumBytes(const uint8_t* p, size_t n) {
#if TAVO_HAVE_NEON
  if (n >= 32) {
    // Pairs of bytes into 16-bit lanes (510 a step) for up to 128 steps of
    // 32 bytes, then into 64-bit lanes.
    uint64x2_t acc = vdupq_n_u64(0);
    while (n >= 32) {
      const size_t steps = std::min(n / 32, size_t{128});
      uint16x8_t s0 = vdupq_n_u16(0), s1 = vdupq_n_u16(0);
      Cursor<const uint8_t> q0{p}, q1{p + 16};
      for (size_t k = 0; k < steps; ++k) {
        s0 = vpadalq_u8(s0, q0.Next());
        s1 = vpadalq_u8(s1, q1.Next());
        q0.p += 16;
        q1.p += 16;
      }
      acc = vpadalq_u32(acc, vpadalq_u16(vpaddlq_u16(s0), s1));
      p += steps * 32;
      n -= steps * 32;
    }
    uint64_t total = vgetq_lane_u64(acc, 0) + vgetq_lane_u64(acc, 1);
    for (size_t i = 0; i < n; ++i) total += p[i];
    return total;
  }
#endif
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
#if TAVO_HAVE_NEON && defined(__aarch64__)
  if (n >= 16) {
    // As below, with one ld4 of 16 pixels, the upper halves multiplied in
    // place (umull2) and each block's lanes summed across (uaddlv).
    uint64_t total = 0;
    const uint8x16_t kr = vdupq_n_u8(77), kg = vdupq_n_u8(151), kb = vdupq_n_u8(28);
    while (n >= 16) {
      const size_t steps = std::min(n / 16, size_t{256});
      uint16x8_t s0 = vdupq_n_u16(0), s1 = vdupq_n_u16(0);
      for (const uint8_t* end = p + 64 * steps; p < end; p += 64) {
        const uint8x16x4_t q = vld4q_u8(p);
        uint16x8_t lo = vmull_u8(vget_low_u8(q.val[0]), vget_low_u8(kr));
        uint16x8_t hi = vmull_high_u8(q.val[0], kr);
        lo = vmlal_u8(lo, vget_low_u8(q.val[1]), vget_low_u8(kg));
        hi = vmlal_high_u8(hi, q.val[1], kg);
        lo = vmlal_u8(lo, vget_low_u8(q.val[2]), vget_low_u8(kb));
        hi = vmlal_high_u8(hi, q.val[2], kb);
        s0 = vsraq_n_u16(s0, lo, 8);
        s1 = vsraq_n_u16(s1, hi, 8);
      }
      total += vaddlvq_u16(s0) + uint64_t{vaddlvq_u16(s1)};
      n -= steps * 16;
    }
    for (size_t i = 0; i < n; ++i, p += 4) total += static_cast<uint16_t>(77 * p[0] + 151 * p[1] + 28 * p[2]) >> 8;
    return total;
  }
#elif TAVO_HAVE_NEON
  if (n >= 16) {
    // Lumas of 16 pixels a step (77 R + 151 G + 28 B is at most 65280) added
    // into 16-bit lanes for up to 256 steps, then into 64-bit lanes.
    uint64x2_t acc = vdupq_n_u64(0);
    const uint8x8_t kr = vdup_n_u8(77), kg = vdup_n_u8(151), kb = vdup_n_u8(28);
    while (n >= 16) {
      const size_t steps = std::min(n / 16, size_t{256});
      uint16x8_t s0 = vdupq_n_u16(0), s1 = vdupq_n_u16(0);
      for (size_t k = 0; k < steps; ++k, p += 64) {
        const uint8x16x4_t q = vld4q_u8(p);
        uint16x8_t lo = vmull_u8(vget_low_u8(q.val[0]), kr);
        uint16x8_t hi = vmull_u8(vget_high_u8(q.val[0]), kr);
        lo = vmlal_u8(lo, vget_low_u8(q.val[1]), kg);
        hi = vmlal_u8(hi, vget_high_u8(q.val[1]), kg);
        lo = vmlal_u8(lo, vget_low_u8(q.val[2]), kb);
        hi = vmlal_u8(hi, vget_high_u8(q.val[2]), kb);
        s0 = vsraq_n_u16(s0, lo, 8);
        s1 = vsraq_n_u16(s1, hi, 8);
      }
      acc = vpadalq_u32(acc, vpadalq_u16(vpaddlq_u16(s0), s1));
      n -= steps * 16;
    }
    uint64_t total = vgetq_lane_u64(acc, 0) + vgetq_lane_u64(acc, 1);
    for (size_t i = 0; i < n; ++i, p += 4) total += static_cast<uint16_t>(77 * p[0] + 151 * p[1] + 28 * p[2]) >> 8;
    return total;
  }
#endif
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
#if TAVO_HAVE_NEON && defined(__aarch64__)
  if (n >= 16) {
    const uint8x16_t gv = vdupq_n_u8(g);
    const uint16x8_t rv = vdupq_n_u16(round);
    if (round) {
      BytesInPlace16(p, n, [&](uint8x16_t v) { return Gain16<true>(v, gv, rv); });
    } else {
      BytesInPlace16(p, n, [&](uint8x16_t v) { return Gain16<false>(v, gv, rv); });
    }
    return;
  }
#elif TAVO_HAVE_NEON
  if (n >= 16) {
    const uint8x8_t gv = vdup_n_u8(g);
    const uint16x8_t rv = vdupq_n_u16(round);
    if (round) {
      BytesInPlace(p, n, [&](uint8x8_t v) { return Gain8<true>(v, gv, rv); });
    } else {
      BytesInPlace(p, n, [&](uint8x8_t v) { return Gain8<false>(v, gv, rv); });
    }
    return;
  }
#endif
  for (size_t i = 0; i < n; ++i) {
    const unsigned t = static_cast<uint16_t>(p[i] * g + round) >> 7;
    p[i] = static_cast<uint8_t>(t > 255 ? 255 : t);
  }
}

TAVO_KERNEL void GainRgba(uint8_t* p, size_t n, uint8_t g, uint8_t round) {
#if TAVO_HAVE_NEON && defined(__aarch64__)
  if (n >= 16) {
    const uint8x16_t gv = vdupq_n_u8(g);
    const uint16x8_t rv = vdupq_n_u16(round);
    if (round) {
      RgbInPlace16(p, n, [&](uint8x16_t v) { return Gain16<true>(v, gv, rv); });
    } else {
      RgbInPlace16(p, n, [&](uint8x16_t v) { return Gain16<false>(v, gv, rv); });
    }
    return;
  }
#elif TAVO_HAVE_NEON
  if (n >= 16) {
    const uint8x8_t gv = vdup_n_u8(g);
    const uint16x8_t rv = vdupq_n_u16(round);
    if (round) {
      RgbInPlace(p, n, [&](uint8x8_t v) { return Gain8<true>(v, gv, rv); });
    } else {
      RgbInPlace(p, n, [&](uint8x8_t v) { return Gain8<false>(v, gv, rv); });
    }
    return;
  }
#endif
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

#if TAVO_HAVE_NEON
namespace {

// GainWide and GainRgbaWide: the factor of a byte's whole part, 2 (g >> 8),
// as a saturating shift where it is a power of two, else a saturating
// multiply by min(2 (g >> 8), 255) (which saturates just the same).
#if defined(__aarch64__)
// The same on 16 bytes.
template <typename Apply>
inline __attribute__((always_inline)) void WithWideGain16(uint16_t g, Apply apply) {
  const unsigned whole = g >> 8;
  const uint8x16_t part = vdupq_n_u8(static_cast<uint8_t>(g & 255));
  const auto fraction = [=](uint8x16_t v) {
    return vqshrn_high_n_u16(vqshrn_n_u16(vmull_u8(vget_low_u8(v), vget_low_u8(part)), 7), vmull_high_u8(v, part), 7);
  };
  if ((whole & (whole - 1)) == 0 && whole <= 64) {
    const int8x16_t shift = vdupq_n_s8(static_cast<int8_t>(1 + __builtin_ctz(whole)));
    apply([=](uint8x16_t v) { return vqaddq_u8(vqshlq_u8(v, shift), fraction(v)); });
  } else {
    const uint8x16_t c = vdupq_n_u8(static_cast<uint8_t>(whole >= 128 ? 255 : 2 * whole));
    apply([=](uint8x16_t v) {
      const uint8x16_t t = vqmovn_high_u16(vqmovn_u16(vmull_u8(vget_low_u8(v), vget_low_u8(c))), vmull_high_u8(v, c));
      return vqaddq_u8(t, fraction(v));
    });
  }
}
#endif

template <typename Apply>
inline __attribute__((always_inline)) void WithWideGain(uint16_t g, Apply apply) {
  const unsigned whole = g >> 8;
  const uint8x8_t part = vdup_n_u8(static_cast<uint8_t>(g & 255));
  if ((whole & (whole - 1)) == 0 && whole <= 64) {
    const int8x8_t shift = vdup_n_s8(static_cast<int8_t>(1 + __builtin_ctz(whole)));
    apply([=](uint8x8_t v) { return vqadd_u8(vqshl_u8(v, shift), vqshrn_n_u16(vmull_u8(v, part), 7)); });
  } else {
    const uint8x8_t c = vdup_n_u8(static_cast<uint8_t>(whole >= 128 ? 255 : 2 * whole));
    apply([=](uint8x8_t v) { return vqadd_u8(vqmovn_u16(vmull_u8(v, c)), vqshrn_n_u16(vmull_u8(v, part), 7)); });
  }
}

}  // namespace
#endif

TAVO_KERNEL void GainWide(uint8_t* p, size_t n, uint16_t g) {
#if TAVO_HAVE_NEON
  if (n >= 16 && g >= 256) {
#if defined(__aarch64__)
    WithWideGain16(g, [&](auto f) { BytesInPlace16(p, n, f); });
#else
    WithWideGain(g, [&](auto f) { BytesInPlace(p, n, f); });
#endif
    return;
  }
#endif
  for (size_t i = 0; i < n; ++i) {
    const uint32_t t = (p[i] * uint32_t{g}) >> 7;
    p[i] = static_cast<uint8_t>(t > 255 ? 255 : t);
  }
}

TAVO_KERNEL void GainRgbaWide(uint8_t* p, size_t n, uint16_t g) {
#if TAVO_HAVE_NEON
  if (n >= 16 && g >= 256) {
#if defined(__aarch64__)
    WithWideGain16(g, [&](auto f) { RgbInPlace16(p, n, f); });
#else
    WithWideGain(g, [&](auto f) { RgbInPlace(p, n, f); });
#endif
    return;
  }
#endif
  for (size_t i = 0; i < n; ++i, p += 4) {
    for (int c = 0; c < 3; ++c) {
      const uint32_t t = (p[c] * uint32_t{g}) >> 7;
      p[c] = static_cast<uint8_t>(t > 255 ? 255 : t);
    }
  }
}

#if TAVO_HAVE_NEON && defined(__aarch64__)
namespace {

// A 256-entry table in 16 registers: A64 looks up 16 bytes in 64 at once
// (tbl), and leaves the bytes whose index lies outside alone (tbx), so four
// lookups with the index moved down by 64 each time cover the table.
struct Table256 {
  uint8x16x4_t part[4];
};

inline __attribute__((always_inline)) Table256 LoadTable(const uint8_t* table) {
  return {{vld1q_u8_x4(table), vld1q_u8_x4(table + 64), vld1q_u8_x4(table + 128), vld1q_u8_x4(table + 192)}};
}

inline __attribute__((always_inline)) uint8x16_t Lookup(const Table256& t, uint8x16_t i) {
  uint8x16_t r = vqtbl4q_u8(t.part[0], i);
  r = vqtbx4q_u8(r, t.part[1], vsubq_u8(i, vdupq_n_u8(64)));
  r = vqtbx4q_u8(r, t.part[2], vsubq_u8(i, vdupq_n_u8(128)));
  return vqtbx4q_u8(r, t.part[3], vsubq_u8(i, vdupq_n_u8(192)));
}

}  // namespace
#endif

TAVO_KERNEL void MapBytes(uint8_t* p, size_t n, const uint8_t table[256]) {
#if TAVO_HAVE_NEON && defined(__aarch64__)
  if (n >= 16) {
    const Table256 t = LoadTable(table);
    BytesInPlace16(p, n, [&](uint8x16_t v) { return Lookup(t, v); });
    return;
  }
#endif
  for (size_t i = 0; i < n; ++i) p[i] = table[p[i]];
}

TAVO_KERNEL void MapRgb(uint8_t* p, size_t n, const uint8_t table[256]) {
#if TAVO_HAVE_NEON && defined(__aarch64__)
  if (n >= 16) {
    const Table256 t = LoadTable(table);
    RgbInPlace16(p, n, [&](uint8x16_t v) { return Lookup(t, v); });
    return;
  }
#endif
  for (size_t i = 0; i < n; ++i, p += 4) {
    p[0] = table[p[0]];
    p[1] = table[p[1]];
    p[2] = table[p[2]];
  }
}

}  // namespace kernels
}  // namespace TavoCamImgSDK
