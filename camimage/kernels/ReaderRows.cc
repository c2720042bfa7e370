// Plain loops for the compiler to vectorise (see KernelClones.h); the
// halving row carries NEON beside its plain loop.
#include "kernels/ReaderRows.h"

#include <cmath>

#include "kernels/KernelClones.h"
#include "kernels/NeonCursor.h"

namespace TavoCamImgSDK {
namespace kernels {

// The weights add up to 256, so white gives (255 * 256 + 128) >> 8 = 255 and the result always
// fits a byte; the 128 rounds to nearest. Alpha is skipped.
TAVO_KERNEL
void RgbaToGreyRow(const uint8_t* __restrict rgba, uint8_t* __restrict out, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2];
    out[i] = static_cast<uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
  }
}

// The pointers carry no __restrict because a row may be inverted in place.
TAVO_KERNEL
void InvertRow(const uint8_t* in, uint8_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(255 - in[i]);
}

// Reads 2n bytes of each source row.
TAVO_KERNEL
void HalveRow(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict out, size_t n) {
  size_t i = 0;
#if TAVO_HAVE_NEON
  // The preview halves every frame: pairs summed across (vpaddl), the two
  // rows added, then (s + 2) >> 2 (vrshrn).
  for (; i + 16 <= n; i += 16) {
    const uint16x8_t lo = vaddq_u16(vpaddlq_u8(vld1q_u8(a + 2 * i)), vpaddlq_u8(vld1q_u8(b + 2 * i)));
    const uint16x8_t hi = vaddq_u16(vpaddlq_u8(vld1q_u8(a + 2 * i + 16)), vpaddlq_u8(vld1q_u8(b + 2 * i + 16)));
    vst1q_u8(out + i, vcombine_u8(vrshrn_n_u16(lo, 2), vrshrn_n_u16(hi, 2)));
  }
#endif
  // Takes the pixels left after the last block of 16, or the whole row without NEON, with the same
  // rounding: bytes 1, 2, 2, 2 sum to 7 and give (7 + 2) >> 2 = 2.
  for (; i < n; ++i) {
    const uint32_t s = a[2 * i] + a[2 * i + 1] + b[2 * i] + b[2 * i + 1];
    out[i] = static_cast<uint8_t>((s + 2) >> 2);
  }
}

TAVO_KERNEL
void SharpenRow(const uint8_t* __restrict up, const uint8_t* __restrict mid, const uint8_t* __restrict down,
                uint8_t* __restrict out, size_t n) {
  const uint8_t* left = mid - 1;
  const uint8_t* right = mid + 1;
  const uint8_t* ul = up - 1;
  const uint8_t* ur = up + 1;
  const uint8_t* dl = down - 1;
  const uint8_t* dr = down + 1;
  for (size_t i = 0; i < n; ++i) {
    const int sum = ul[i] + up[i] + ur[i] + left[i] + mid[i] + right[i] + dl[i] + down[i] + dr[i];
    // The product stays within int, as sum is at most 2295. A 200 amid eight 100s has sum 1000 and
    // mean 111, so r = 400 - 111 = 289, clamped to 255.
    const int r = 2 * mid[i] - (sum * 7282 + 32768) / 65536;  // sum / 9, rounded
    out[i] = static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
  }
}

TAVO_KERNEL
void SlideColumnsRow(const uint8_t* __restrict add, const uint8_t* __restrict sub, uint32_t* __restrict sum,
                     uint32_t* __restrict sq, size_t n) {
  if (sub == nullptr) {
    for (size_t i = 0; i < n; ++i) {
      const uint32_t a = add[i];
      sum[i] += a;
      sq[i] += a * a;
    }
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    const uint32_t a = add[i], s = sub[i];
    // a - s may wrap below zero, but the addition wraps back: sum 50, a 10, s 30 gives 30. This
    // holds only if the row subtracted was added before.
    sum[i] += a - s;
    sq[i] += a * a - s * s;
  }
}

// Reads n + w prefixes. With pre = 0, 3, 7, 12 and w = 2, out is 7, 9.
TAVO_KERNEL
void WindowFromPrefixRow(const uint64_t* __restrict pre, uint32_t* __restrict out, size_t n, size_t w) {
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint32_t>(pre[i + w] - pre[i]);
}

TAVO_KERNEL
void ThresholdRow(const uint8_t* __restrict p, const uint32_t* __restrict s, uint8_t* __restrict out, size_t n,
                  uint32_t count, uint32_t offset) {
  // Multiplying avoids a division, but the product must fit 32 bits. With count 9, offset 5 and s
  // 950, a pixel of 100 gives 945 and turns 0, while 101 gives 954 and turns 255.
  for (size_t i = 0; i < n; ++i) out[i] = (p[i] + offset) * count < s[i] ? 0 : 255;
}

TAVO_KERNEL
void AffineSampleRow(const uint8_t* src, int w, int h, size_t stride, uint8_t* out, size_t n, float x0, float y0,
                     float dx, float dy, uint8_t fill) {
  for (size_t i = 0; i < n; ++i) {
    // Computed from i rather than by repeated adding, so rounding errors do not build up along the
    // row.
    const float x = x0 + static_cast<float>(i) * dx;
    const float y = y0 + static_cast<float>(i) * dy;
    // Outside also catches NaN; the last column and row need a neighbour.
    if (!(x >= 0.0f && y >= 0.0f && x < static_cast<float>(w - 1) && y < static_cast<float>(h - 1))) {
      out[i] = fill;
      continue;
    }
    // Neither coordinate is negative here, so the cast rounds down.
    const int xi = static_cast<int>(x), yi = static_cast<int>(y);
    const float fx = x - static_cast<float>(xi), fy = y - static_cast<float>(yi);
    const uint8_t* r0 = src + static_cast<size_t>(yi) * stride + xi;
    const uint8_t* r1 = r0 + stride;
    const float top = static_cast<float>(r0[0]) + fx * static_cast<float>(r0[1] - r0[0]);
    const float bottom = static_cast<float>(r1[0]) + fx * static_cast<float>(r1[1] - r1[0]);
    // Adding 0.5 before the truncating cast rounds to nearest.
    out[i] = static_cast<uint8_t>(top + fy * (bottom - top) + 0.5f);
  }
}

}  // namespace kernels
}  // namespace TavoCamImgSDK
