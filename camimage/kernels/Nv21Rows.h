// Row kernels of the NV21 (and NV12) conversions: RGBA rows to luma and chroma
// rows, and luma plus chroma rows back to RGBA. RGBA pixels are the bytes
// R, G, B, A; a chroma pair serves a 2 x 2 block of pixels. Internal: hidden
// like everything not marked TAVO_API.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TavoCamImgSDK {
namespace kernels {

// y[i] = (306 R + 601 G + 117 B) >> 10 of the RGBA pixel i, for n pixels.
void RgbaToYRow(const uint8_t* rgba, uint8_t* y, size_t n);

// n NV21 chroma pairs (V, U) of one block row: V of bottom's pixel 2i + 1 and
// U of top's pixel 2i (not averaged), with
//   U = min((512 B - 339 G - 173 R + 131072) >> 10, 255),
//   V = min((512 R - 429 G - 83 B + 131072) >> 10, 255).
// Reads top's pixels up to 2n - 2 and bottom's up to 2n - 1.
void RgbaToVuRow(const uint8_t* top, const uint8_t* bottom, uint8_t* vu, size_t n);

// Both at once for a row pair: the lumas of n pixels of top and of bottom,
// and the n / 2 chroma pairs of their blocks, from one read of the two rows.
// Identical to RgbaToYRow on each row and RgbaToVuRow(top, bottom, vu, n / 2).
void RgbaToNv21Rows(const uint8_t* top, const uint8_t* bottom, uint8_t* y_top, uint8_t* y_bottom, uint8_t* vu,
                    size_t n);

// n RGBA pixels (alpha 255) from n lumas and their chroma row, pair i serving
// pixels 2i and 2i + 1: V, U pairs (NV21) or U, V pairs (NV12). With
// c(t) = 0 below 0, 255 above 261120, else t >> 10:
//   R = c(1024 Y + 1436 (V-128)), G = c(1024 Y - 731 (V-128) - 352 (U-128)),
//   B = c(1024 Y + 1815 (U-128)).
// For an odd n the last pixel uses pair n / 2, so the chroma row holds n + 1
// bytes.
void Nv21ToRgbaRow(const uint8_t* y, const uint8_t* vu, uint8_t* rgba, size_t n);
void Nv12ToRgbaRow(const uint8_t* y, const uint8_t* uv, uint8_t* rgba, size_t n);

}  // namespace kernels
}  // namespace TavoCamImgSDK
