// Row kernels of the still-picture code reader: grey from RGBA, the inverted
// copy, the halved copy, the local threshold and an affine
// resampling row. Internal: hidden like everything not marked TAVO_API.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TavoCamImgSDK {
namespace kernels {

// out[i] = (77 R + 150 G + 29 B + 128) >> 8 of the RGBA pixel rgba[4i..4i+3].
void RgbaToGreyRow(const uint8_t* rgba, uint8_t* out, size_t n);

// out[i] = 255 - in[i]; `out` may be `in`.
void InvertRow(const uint8_t* in, uint8_t* out, size_t n);

// out[i] = the rounded mean of a[2i], a[2i+1], b[2i], b[2i+1]: one row of a
// picture halved in both directions (a and b are two source rows).
void HalveRow(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n);

// Unsharp masking: out[i] = mid[i] + (mid[i] - the mean of the 3x3
// neighbourhood), clamped to 0..255; up[-1..n] and down[-1..n] and mid[-1]
// and mid[n] are read.
void SharpenRow(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out, size_t n);

// Column sums of a sliding window of rows: sum[i] += add[i] - sub[i] and
// sq[i] += add[i]^2 - sub[i]^2. Pass `sub` = null to only add.
void SlideColumnsRow(const uint8_t* add, const uint8_t* sub, uint32_t* sum, uint32_t* sq, size_t n);

// Window sums along a row from prefix sums: out[i] = pre[i + w] - pre[i].
void WindowFromPrefixRow(const uint64_t* pre, uint32_t* out, size_t n, size_t w);

// Local threshold: with `s` the sum of the `count` pixels of each pixel's
// window, out[i] = 0 where p[i] + offset is below the window's mean, else
// 255 (exact: compared as (p[i] + offset) x count < s[i]).
void ThresholdRow(const uint8_t* p, const uint32_t* s, uint8_t* out, size_t n, uint32_t count, uint32_t offset);

// out[i] = the bilinear sample of the w x h plane `src` (rows `stride` bytes
// apart) at (x0 + i dx, y0 + i dy); points outside the plane give `fill`.
void AffineSampleRow(const uint8_t* src, int w, int h, size_t stride, uint8_t* out, size_t n, float x0, float y0,
                     float dx, float dy, uint8_t fill);

}  // namespace kernels
}  // namespace TavoCamImgSDK
