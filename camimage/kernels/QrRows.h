// Row kernels of the QR worker's filters: the five-point cross filter and the
// binarisation at a threshold. Internal: hidden like everything not marked
// TAVO_API.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TavoCamImgSDK {
namespace kernels {

// out[x] = (up[x] + down[x] + mid[x-1] + mid[x] + mid[x+1]) / 5 for x in
// [0, n); mid[-1] and mid[n] are read. `out` must not overlap the three
// source rows.
void CrossFilterRow(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out, size_t n);

// CrossFilterRow that also copies down[0, n) to keep[0, n) as it reads it,
// sparing an in-place caller its copy of the row it overwrites next. `keep`
// must not overlap the other rows.
void CrossFilterRowKeep(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out, uint8_t* keep,
                        size_t n);

// p[i] = p[i] < mean ? 0 : 255 (a pixel at the mean becomes white).
void BinariseRow(uint8_t* p, size_t n, int mean);

}  // namespace kernels
}  // namespace TavoCamImgSDK
