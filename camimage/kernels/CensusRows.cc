// Plain loops, with NEON beside them on ARM: the tensor row sums two cells
// per 16-byte load with widening multiplies, and the runs row skips 16
// pixels at a time where a block holds no edge.
#include "kernels/CensusRows.h"

#include "kernels/KernelClones.h"
#include "kernels/NeonCursor.h"

namespace TavoCamImgSDK {
namespace kernels {

namespace {

inline void TensorCell(const uint8_t* r, const uint8_t* d, uint32_t* xx, uint32_t* yy, int32_t* xy, uint32_t* sum) {
  uint32_t sxx = 0, syy = 0, s = 0;
  int32_t sxy = 0;
  for (size_t k = 0; k < kCensusCell; ++k) {
    const int32_t gx = r[k + 1] - r[k] + d[k + 1] - d[k], gy = d[k] - r[k] + d[k + 1] - r[k + 1];
    sxx += static_cast<uint32_t>(gx * gx);
    syy += static_cast<uint32_t>(gy * gy);
    sxy += gx * gy;
    s += r[k];
  }
  *xx += sxx;
  *yy += syy;
  *xy += sxy;
  *sum += s;
}

#if TAVO_HAVE_NEON
// The sums of the 8 lanes of a and of b, as {sum a, sum b}.
inline __attribute__((always_inline)) int32x2_t SumPair(int32x4_t a, int32x4_t b) {
  return vpadd_s32(vpadd_s32(vget_low_s32(a), vget_high_s32(a)), vpadd_s32(vget_low_s32(b), vget_high_s32(b)));
}

inline __attribute__((always_inline)) void Square(int16x8_t a, int16x8_t b, int32x4_t* out) {
  *out = vmlal_s16(vmull_s16(vget_low_s16(a), vget_low_s16(b)), vget_high_s16(a), vget_high_s16(b));
}
#endif

}  // namespace

TAVO_KERNEL void CensusTensorRow(const uint8_t* row, const uint8_t* next, uint32_t* xx, uint32_t* yy, int32_t* xy,
                                 uint32_t* sum, size_t n) {
  size_t c = 0;
#if TAVO_HAVE_NEON
  for (; c + 2 <= n; c += 2) {
    const uint8_t* r = row + c * kCensusCell;
    const uint8_t* d = next + c * kCensusCell;
    const uint8x16_t a = vld1q_u8(r), b = vld1q_u8(r + 1), e = vld1q_u8(d), f = vld1q_u8(d + 1);
    // (b + d) - (a + c) and (c + d) - (a + b), as 16-bit sums of widened bytes.
    const uint16x8_t bd0 = vaddl_u8(vget_low_u8(b), vget_low_u8(f)), bd1 = vaddl_u8(vget_high_u8(b), vget_high_u8(f));
    const uint16x8_t ac0 = vaddl_u8(vget_low_u8(a), vget_low_u8(e)), ac1 = vaddl_u8(vget_high_u8(a), vget_high_u8(e));
    const uint16x8_t cd0 = vaddl_u8(vget_low_u8(e), vget_low_u8(f)), cd1 = vaddl_u8(vget_high_u8(e), vget_high_u8(f));
    const uint16x8_t ab0 = vaddl_u8(vget_low_u8(a), vget_low_u8(b)), ab1 = vaddl_u8(vget_high_u8(a), vget_high_u8(b));
    const int16x8_t gx0 = vreinterpretq_s16_u16(vsubq_u16(bd0, ac0));
    const int16x8_t gx1 = vreinterpretq_s16_u16(vsubq_u16(bd1, ac1));
    const int16x8_t gy0 = vreinterpretq_s16_u16(vsubq_u16(cd0, ab0));
    const int16x8_t gy1 = vreinterpretq_s16_u16(vsubq_u16(cd1, ab1));
    int32x4_t xx0, xx1, yy0, yy1, xy0, xy1;
    Square(gx0, gx0, &xx0);
    Square(gx1, gx1, &xx1);
    Square(gy0, gy0, &yy0);
    Square(gy1, gy1, &yy1);
    Square(gx0, gy0, &xy0);
    Square(gx1, gy1, &xy1);
    const uint32x4_t s4 = vpaddlq_u16(vpaddlq_u8(a));
    const uint32x2_t s = vpadd_u32(vget_low_u32(s4), vget_high_u32(s4));
    vst1_u32(xx + c, vadd_u32(vld1_u32(xx + c), vreinterpret_u32_s32(SumPair(xx0, xx1))));
    vst1_u32(yy + c, vadd_u32(vld1_u32(yy + c), vreinterpret_u32_s32(SumPair(yy0, yy1))));
    vst1_s32(xy + c, vadd_s32(vld1_s32(xy + c), SumPair(xy0, xy1)));
    vst1_u32(sum + c, vadd_u32(vld1_u32(sum + c), s));
  }
#endif
  for (; c < n; ++c) TensorCell(row + c * kCensusCell, next + c * kCensusCell, xx + c, yy + c, xy + c, sum + c);
}

TAVO_KERNEL size_t RunsRow(const uint8_t* p, const uint8_t* level, uint16_t* runs, size_t n, bool* first_dark) {
  *first_dark = false;
  if (n == 0) return 0;
  bool cur = p[0] < level[0];
  *first_dark = cur;
  size_t count = 0, start = 0, x = 0;
#if TAVO_HAVE_NEON
  // Blocks of 16 that are all of the current colour hold no edge.
  for (; x + 16 <= n; x += 16) {
    const uint8x16_t dark = vcltq_u8(vld1q_u8(p + x), vdupq_n_u8(level[x >> 4]));
    const uint8x16_t diff = veorq_u8(dark, vdupq_n_u8(cur ? 0xFF : 0));
    const uint64x2_t w = vreinterpretq_u64_u8(diff);
    if ((vgetq_lane_u64(w, 0) | vgetq_lane_u64(w, 1)) == 0) continue;
    for (size_t k = x; k < x + 16; ++k) {
      const bool d = p[k] < level[k >> 4];
      if (d != cur) {
        runs[count++] = static_cast<uint16_t>(k - start);
        start = k;
        cur = d;
      }
    }
  }
#endif
  for (; x < n; ++x) {
    const bool d = p[x] < level[x >> 4];
    if (d != cur) {
      runs[count++] = static_cast<uint16_t>(x - start);
      start = x;
      cur = d;
    }
  }
  runs[count++] = static_cast<uint16_t>(n - start);
  return count;
}

}  // namespace kernels
}  // namespace TavoCamImgSDK
